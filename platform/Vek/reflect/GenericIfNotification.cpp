// The road of a change from an entity's wrapper to its listener, at once or through an activity.
#include "platform/Vek/reflect/GenericIfNotification.h"

#include <Vek/ScopeExit.h>

#include <limits>

namespace Vek {
namespace {

AttributeId merged(AttributeId pending, AttributeId id) {
  if (pending == 0 || pending == id) {
    return id;
  }
  return pending == GenericIfEntity::replayWhole ? pending : GenericIfEntity::replayAll;
}

}  // namespace

GenericIfEntity::Notification& GenericIfEntity::notification() {
  if (!notification_) {
    auto created = std::make_unique<Notification>();
    created->observer = newObserver();
    notification_ = std::move(created);
  }
  return *notification_;
}

Entity::NotifieeConst* GenericIfEntity::genericIfAdapter() const {
  return notification_ ? notification_->observer.ptr() : nullptr;
}

bool GenericIfEntity::isHearing() {
  observe();
  return genericIfAdapter() && genericIfAdapter()->hasNotificationActive();
}

void GenericIfEntity::hasNotificationActiveIs(bool active) {
  if (active == hasNotificationActive()) {
    return;
  }
  observe();
  GenericIf::hasNotificationActiveIs(active);
  if (genericIfAdapter()) {
    genericIfAdapter()->hasNotificationActiveIs(active);
  }
}

void GenericIfEntity::vekDoZombieReactors(bool zombie) {
  if (zombie == vekMarkedForDeletion()) {
    return;
  }
  observe();
  if (genericIfAdapter()) {
    genericIfAdapter()->vekDoZombieReactors(zombie);
  }
  vekMarkedForDeletionIs(zombie);
}

void GenericIfEntity::listenerIs(Listener listener) {
  auto shared = listener ? std::make_shared<const Listener>(std::move(listener)) : nullptr;
  notification().listener.swap(shared);  // the old one goes last: it may hold this wrapper
}

void GenericIfEntity::onAttribute(AttributeId id, const Key& key) {
  const Ptr<GenericIfEntity> hold(this);
  if (const std::shared_ptr<const Listener> listener = notification().listener) {
    (*listener)(*this, id, key);
  }
}

GenericIfEntity::Report GenericIfEntity::reportOf(AttributeId id) const {
  const U32 index = static_cast<U32>(id) - AttributeIds::firstEntityAttribute;
  return index < reports_.size() ? reports_[index] : Report::none;
}

void GenericIfEntity::changed(AttributeId id) {
  const Report report = reportOf(id);
  if (report == Report::none || (report != Report::collection && vekOnAttribute(id, nullptr))) {
    return;
  }
  if (report != Report::hidden) {
    onAttribute(id);
  }
}

void GenericIfEntity::memberChanged(AttributeId id, const Key& key) {
  Notification::PendingMembers& pending = notification().pendingMembers[id];
  const Key previous = std::exchange(pending.lastKey, key);  // may be an entity's last reference
  if (!vekOnAttribute(id, &pending.count)) {
    onAttribute(id, key);
  }
}

bool GenericIfEntity::vekOnAttribute(AttributeId id, U8* count) {
  const Notification& state = notification();
  const bool defers = state.activity && !state.isDelivering;
  // A change that is reported at once still counts if it has overwritten a key that was waiting.
  if (count && (defers || *count != 0) && *count != std::numeric_limits<U8>::max()) {
    ++*count;
  }
  if (defers) {
    pendingAttrIdIs(merged(state.pendingId, id));
  }
  return defers;
}

AttributeId GenericIfEntity::pendingAttrId() const {
  return notification_ ? notification_->pendingId : 0;
}

void GenericIfEntity::pendingAttrIdIs(AttributeId id) {
  Notification& state = notification();
  state.pendingId = id;
  if (state.activity && !state.placeInLine) {
    state.placeInLine = state.activity->waiting_.insert(state.activity->waiting_.end(), this);
  }
}

void GenericIfEntity::activityConfigIs(const Ptr<ActivityConfig>& activity) {
  Notification& state = notification();
  if (activity == state.activity) {
    return;
  }
  const bool wasWaiting = state.leaveLine();
  state.activity = activity;
  if (wasWaiting && activity) {
    pendingAttrIdIs(state.pendingId);
  } else if (wasWaiting) {
    deliver();
  }
}

void GenericIfEntity::deliverAttribute(AttributeId id, bool whole) {
  if (reportOf(id) != Report::collection) {
    changed(id);
    return;
  }
  Notification::PendingMembers& pending = notification().pendingMembers[id];
  const U8 count = std::exchange(pending.count, 0);
  if (whole || count > 1) {
    onAttribute(id);
  } else if (count == 1) {
    memberChanged(id, Key(pending.lastKey));
  }
}

void GenericIfEntity::handleNotification(ActivityConfig* /*activity*/) {
  const Ptr<GenericIfEntity> hold(this);
  const Ptr<const Entity> entity = obj();
  const AttributeId id = pendingAttrId();
  if (reportOf(id) != Report::none) {
    notification().pendingId = 0;
    deliverAttribute(id, false);
  } else if (id == replayAll || id == replayWhole) {
    for (U32 index = 0; index < reports_.size() && isHearing(); ++index) {
      deliverAttribute(AttributeIds::firstEntityAttribute + static_cast<AttributeId>(index),
                       id == replayWhole);
    }
  }
}

void GenericIfEntity::deliver() {
  const Ptr<GenericIfEntity> hold(this);
  Notification& state = notification();
  const Ptr<ActivityConfig> activity = state.activity;
  state.leaveLine();
  const bool wasDelivering = std::exchange(state.isDelivering, true);
  const ScopeExit restore([&] { state.isDelivering = wasDelivering; });
  if (isHearing()) {
    handleNotification(activity.ptr());
  }
  if (!state.placeInLine) {
    state.pendingId = 0;
  }
}

// Listeners may keep each other's wrappers waiting for ever, so the turns are counted first.
void ActivityConfig::run() {
  const Ptr<ActivityConfig> hold(this);
  for (std::size_t turns = waiting_.size(); turns != 0 && hasWork(); --turns) {
    waiting_.front()->deliver();
  }
}

}  // namespace Vek

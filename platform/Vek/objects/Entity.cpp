/*
 * Gives an entity its path, its parent link and its list of notifiees. A notifiee is in the list
 * only while it is registered and has a notifier, so a change of either unlinks it under the old
 * values and links it under the new. An entity that dies tells those bound to it, and one that
 * loses its parent tells its stream adapters.
 */
#include <Vek/Entity.h>
#include <Vek/StreamAdapter.h>
#include <Vek/Text.h>

namespace Vek {

Entity::~Entity() { Protocol::dropNotifiees(*this); }

String8 Entity::fullName() const {
  const Ptr<const Entity> above = parent();
  if (!above) {
    return name();
  }
  // An entry of a directory is held by no attribute, so that its path is the same with no name.
  const String8 own = name();
  // Under parent a, an unnamed child of attribute 7 becomes "a/attribute 7", while an unnamed
  // directory entry becomes "a/".
  const bool goesByAttribute = own.empty() && parentAttrId_ != AttributeIds::orphan;
  return above->fullName() + "/" + (goesByAttribute ? above->attributeString(parentAttrId_) : own);
}

String8 Entity::attributeString(AttributeId id) const {
  return id == AttributeIds::hasAttrLogInterface ? String8("vekHasAttrLogInterface")
                                                 : format("attribute %d", id);
}

void Entity::parentIs(const Ptr<Entity>& parent) {
  // Only going from a parent to none is a loss; gaining or exchanging one notifies nobody here.
  const bool lost = parentLink_.rawNotifier() && !parent;
  parentLink_.bindTo(parent.ptr());
  if (!lost) {
    return;
  }
  const Ptr<Entity> hold(this);  // an adapter may be its last holder
  for (const Ptr<StreamAdapter>& adapter : streamAdapters()) {
    static_cast<PtrInterface::NotifieeConst&>(*adapter).handleNotifierLostParent();
  }
}

void Entity::Protocol::dropNotifiees(Entity& entity) {
  entity.notifiees_.clear();
  // Starts from the head each time, since a handler may unbind others. Leaving the list before the
  // call is what lets the loop move on.
  while (const Ptr<PtrInterface::NotifieeConst> bound = entity.firstBound_) {
    bound->leaveBoundList();
    bound->handleNotifierDestroyed();
  }
}

Entity::NotifieeConst::~NotifieeConst() { unlink(); }

void Entity::NotifieeConst::isRegisteredNotifieeIs(bool registered) const {
  if (registered == isRegisteredNotifiee()) {
    return;
  }
  auto& self = const_cast<NotifieeConst&>(*this);
  self.unlink();
  PtrInterface::NotifieeConst::isRegisteredNotifieeIs(registered);
  self.link();
}

void Entity::NotifieeConst::notifierIs(const Ptr<const PtrInterface>& notifier) {
  const Entity* entity = watchable(notifier.ptr());
  if (entity == rawNotifier()) {
    return;
  }
  const Ptr<const Entity> old = rawNotifier();  // must not die before the move is complete
  unlink();
  bindTo(entity);
  link();
}

void Entity::NotifieeConst::cutOff() {
  isRegisteredNotifieeIs(false);
  notifierIs(nullptr);
}

void Entity::NotifieeConst::link() {
  if (!isRegisteredNotifiee() || !rawNotifier()) {
    return;
  }
  const Ptr<const PtrInterface> reactor = vekReactor();
  const auto* notifiee = dynamic_cast<const PtrInterface::NotifieeConst*>(reactor.ptr());
  // Stream adapters go ahead of all other notifiees in the list.
  if (notifiee && notifiee->isStreamAdapter()) {
    rawNotifier()->notifiees_.pushFront(*this);
  } else {
    rawNotifier()->notifiees_.pushBack(*this);
  }
}

void Entity::NotifieeConst::unlink() {
  if (isRegisteredNotifiee() && rawNotifier()) {
    rawNotifier()->notifiees_.remove(*this);
  }
}

}  // namespace Vek

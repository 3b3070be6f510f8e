#include <Vek/EntityAdapter.h>
#include <Vek/Exception.h>

namespace Vek {

Entity::VekNboAttrLogSa::~VekNboAttrLogSa() {
  if (observer_) {
    observer_->cutOff();
  }
}

void Entity::VekNboAttrLogSa::attach(const Entity& entity, Ptr<Entity::NotifieeConst> observer) {
  observer_ = std::move(observer);
  isWeakReferenceIs(hasAnyFlag(Flag::weakReference));
  bindTo(&entity);
}

void Entity::VekNboAttrLogSa::notifierIs(const Ptr<const PtrInterface>& notifier) {
  observer_->notifierIs(notifier);
  bindTo(observer_->rawNotifier());
}

void Entity::VekNboAttrLogSa::hasNotificationActiveIs(bool active) {
  if (active != hasNotificationActive()) {
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): only the observer is ever registered
    PtrInterface::hasNotificationActiveIs(active);
    observer_->hasNotificationActiveIs(active);
  }
}

void Entity::VekNboAttrLogSa::vekDoZombieReactors(bool zombie) {
  if (zombie != vekMarkedForDeletion()) {
    observer_->vekDoZombieReactors(zombie);
    vekMarkedForDeletionIs(zombie);
  }
}

void Entity::VekNboAttrLogSa::onZeroReferences() {
  StreamAdapter::onZeroReferences();
  notifierIs(nullptr);
}

// The full name of a child may be its parent's and its attribute's, so the label tells which one.
void Entity::VekNboAttrLogSa::checkProxyWrite(AttributeId id) {
  if (!readOnlyRemoteOk(id) && !convertedToWritable(false)) {
    const Entity* entity = rawNotifier();
    // The peer chooses the identifier, which may be the one that has no negation.
    const auto named = static_cast<AttributeId>(id < 0 ? 0U - static_cast<U32>(id) : id);
    const String8 attribute = entity ? entity->attributeString(named) : String8();
    throwInternalException(
        "write-update from readonly proxy: " + (entity ? entity->fullName() : "") +
        " peerName: " + (nboAttrLogOut() ? nboAttrLogOut()->peerName() : String8()) +
        " (a peer that may only watch " + (id < 0 ? "removed from " : "wrote ") + attribute +
        " of " + label() + ")");
  }
}

void Entity::VekNboAttrLogSa::sendTransactionMarker(AttributeId id, AttrTransactionType kind,
                                                    unsigned number) {
  if (const Ptr<NboAttrLog::Out>& out = nboAttrLogOut()) {
    writeRecord(*out, {.entityId = entityId(), .attrId = AttributeIds::transaction},
                [&] { out << id << static_cast<U8>(kind) << number; });
  }
}

}  // namespace Vek

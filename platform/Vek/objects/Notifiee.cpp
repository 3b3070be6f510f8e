/*
 * Ties an observer to the entity it watches. An entity heads a linked list of the observers bound
 * to it, and bindTo moves an observer between such lists; a strong observer also counts as a
 * reference to its entity. Deactivation notes whether the observer was registered, so that
 * activation can restore it.
 */
#include <Vek/Entity.h>
#include <Vek/Notifiee.h>

namespace Vek {

void PtrInterface::NotifieeConst::notifierIs(const Ptr<const PtrInterface>& notifier) {
  bindTo(dynamic_cast<const Entity*>(notifier.ptr()));
}

Name PtrInterface::NotifieeConst::name() const { return notifier_ ? notifier_->name() : Name(); }

void PtrInterface::NotifieeConst::isWeakReferenceIs(bool weak) {
  if (std::exchange(weak_, weak) == weak || !notifier_) {
    return;
  }
  if (weak) {
    notifier_->referencesDec();
  } else {
    notifier_->referencesInc();
  }
}

void PtrInterface::NotifieeConst::hasNotificationActiveIs(bool active) {
  if (active == hasNotificationActive()) {
    return;
  }
  PtrInterface::hasNotificationActiveIs(active);
  if (!active) {
    flagIs(Flag::registeredWhenInactive, registered_);
    isRegisteredNotifieeIs(false);
  } else if (hasAnyFlag(Flag::registeredWhenInactive)) {
    isRegisteredNotifieeIs(true);
  }
}

void PtrInterface::NotifieeConst::bindTo(const Entity* entity) {
  const Entity* old = notifier_;
  if (entity == old) {
    return;
  }
  leaveBoundList();
  if (entity) {
    notifier_ = entity;
    // linkToThis_ is the address of whichever pointer leads here, the list head or a neighbour's
    // nextBound_, so leaving the list needs no search.
    linkToThis_ = &entity->firstBound_;
    nextBound_ = std::exchange(entity->firstBound_, this);
    if (nextBound_) {
      nextBound_->linkToThis_ = &nextBound_;
    }
  }
  if (weak_) {
    return;
  }
  if (entity) {
    entity->referencesInc();
  }
  if (old) {
    old->referencesDec();
  }
}

void PtrInterface::NotifieeConst::leaveBoundList() {
  if (!notifier_) {
    return;
  }
  *linkToThis_ = nextBound_;
  if (nextBound_) {
    nextBound_->linkToThis_ = linkToThis_;
  }
  notifier_ = nullptr;
}

}  // namespace Vek

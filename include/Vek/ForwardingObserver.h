// The observer through which an attribute-log adapter or a reflective wrapper, its reactor, hears
// of its entity's changes.
//
// The reactor owns the observer; the observer points back without a reference and holds the entity
// weakly. Switching the notification of either one switches both.
#pragma once

#include <Vek/Entity.h>

namespace Vek {

template <class Base, class Reactor>
class ForwardingObserver : public Base {
 public:
  ForwardingObserver(const Ptr<const PtrInterface>& entity, Reactor* reactor)
      : reactorAdapter_(reactor) {
    Base::isRegisteredNotifieeIs(true);
    Base::notifierIs(entity);
    this->isWeakReferenceIs(true);
  }

  /// Null once the reactor has let go: a pass that is under way may still hold the observer.
  Reactor* vekReactorAdapter() const { return reactorAdapter_; }
  void vekReactorAdapterIs(const Ptr<Reactor>& reactor) { reactorAdapter_ = reactor.ptr(); }
  const PtrInterface::NotifieeConst* vekRawReactor() const final { return reactorAdapter_; }

  void cutOff() final {
    Base::cutOff();
    vekReactorAdapterIs(nullptr);
  }

  void hasNotificationActiveIs(bool active) final {
    if (active == this->hasNotificationActive()) {
      return;
    }
    Base::hasNotificationActiveIs(active);
    if (reactorAdapter_ && !this->vekMarkedForDeletion()) {
      reactorAdapter_->hasNotificationActiveIs(active);
    }
  }

  /// A zombie stops listening. Reviving it leaves the reactor's own notification off.
  void vekDoZombieReactors(bool zombie) final {
    if (zombie == this->vekMarkedForDeletion()) {
      return;
    }
    if (this->rawNotifier()) {
      hasNotificationActiveIs(!zombie);
    }
    this->vekMarkedForDeletionIs(zombie);
  }

  void onNotificationException(AttributeId id) final {
    if (const Ptr<Reactor> reactor = reactorAdapter_) {
      reactor->onNotificationException(id);
    }
  }

  void onZeroReferences() final {
    if (const Ptr<Reactor> reactor = reactorAdapter_) {
      reactor->onZeroReferences();
    }
    hasNotificationActiveIs(false);
  }

 private:
  Reactor* reactorAdapter_;
};

}  // namespace Vek

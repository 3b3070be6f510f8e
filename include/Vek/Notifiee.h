// The base of everything that is bound to an entity: observers, attribute-log adapters and
// reflective wrappers.
//
// A notifiee holds its entity, the notifier, by a counted reference unless it is weak. When an
// entity is destroyed, every notifiee still bound to it is left without a notifier.
#pragma once

#include <Vek/Name.h>
#include <Vek/Ptr.h>

namespace Vek {

class Entity;

/// The bits of a notifiee's flag word.
namespace Flag {
// Given by whoever mounts an attribute-log adapter.
inline constexpr U32 readOnly = 0x4;         ///< a local change is an error, and is not sent
inline constexpr U32 readOnlyProxy = 0x8;    ///< the peer may not write
inline constexpr U32 weakReference = 0x40;   ///< the adapter does not keep its entity alive
inline constexpr U32 sendSuspended = 0x100;  ///< changes are dropped
inline constexpr U32 noInstantiationRecord = 0x2000000;  ///< a child is announced only once
inline constexpr U32 flowOutOnly = 0x8000000;            ///< with `directSend`: send only in passes
// Set while a record or a synchronisation is being received.
inline constexpr U32 entityReactorActive = 0x10;  ///< the next change is the peer's own
inline constexpr U32 markedBySync = 0x20;         ///< the child goes unless it is announced again
inline constexpr U32 syncModeFromPeer = 0x2000;
inline constexpr U32 receiving = entityReactorActive | markedBySync | syncModeFromPeer;
// Kept by the platform.
inline constexpr U32 registeredWhenInactive = 0x80000;
inline constexpr U32 directSend = 0x100000;  ///< the writer, not the adapter base, decides to defer
inline constexpr U32 flowOutRunning = 0x400000;
inline constexpr U32 notifyEnabled = 0x4000000;
}  // namespace Flag

class PtrInterface::NotifieeConst : public PtrInterface {
 public:
  /// A word of `Vek::Flag` bits.
  class Vek_BitSet {
   public:
    constexpr Vek_BitSet(U32 bits = 0) : bits_(bits) {}
    constexpr operator U32() const { return bits_; }

    /// The bits that a caller may give; the others are the platform's.
    static constexpr U32 notificationBitMask() { return 0xfa8fffff; }
    constexpr void notificationFlagsIs(U32 flags) {
      bits_ = (flags & notificationBitMask()) | (bits_ & ~notificationBitMask());
    }

   private:
    U32 bits_;
  };

  Vek_BitSet vek_bitSet() const { return flags_; }
  bool hasAnyFlag(U32 mask) const { return (flags_ & mask) != 0; }
  void flagIs(U32 mask, bool set) { flags_ = set ? flags_ | mask : flags_ & ~mask; }

  /// Binds to an entity. Null, and an object of a class that this notifiee cannot watch, unbind.
  virtual void notifierIs(const Ptr<const PtrInterface>& notifier);
  /// The notifier, without taking a reference.
  const Entity* rawNotifier() const { return notifier_; }
  /// The notifier's name; empty without one.
  virtual Name name() const;

  void isWeakReferenceIs(bool weak);

  /// An observer hears of changes while it is registered and has a notifier.
  bool isRegisteredNotifiee() const { return registered_; }
  virtual void isRegisteredNotifieeIs(bool registered) const { registered_ = registered; }

  /// Switching off unregisters; switching on registers again if it was registered before.
  void hasNotificationActiveIs(bool active) override;
  /// A zombie is marked for deletion.
  virtual void vekDoZombieReactors(bool zombie) { vekMarkedForDeletionIs(zombie); }

  /// The object that reacts for this one: itself, unless it only forwards.
  virtual Ptr<const PtrInterface> vekReactor() const { return vekRawReactor(); }
  virtual const NotifieeConst* vekRawReactor() const { return this; }
  virtual bool isStreamAdapter() const { return false; }

  /// A callback for that attribute has raised; `std::current_exception()` tells what. An exception
  /// that leaves this function ends the notification pass and reaches whoever made the change.
  virtual void onNotificationException(AttributeId /*id*/) {}
  /// The notifier has lost its last reference.
  virtual void onZeroReferences() {}

 protected:
  NotifieeConst() : PtrInterface(true) {}
  ~NotifieeConst() override {
    if (notifier_) {
      bindTo(nullptr);
    }
  }

  void vek_bitSetIs(Vek_BitSet flags) { flags_ = flags; }
  /// Stores the notifier, and releases the old one.
  void bindTo(const Entity* entity);

  // These reach a bound notifiee whether or not it is registered. They must not run callers' code.
  virtual void handleNotifierDestroyed() {}
  virtual void handleNotifierLostParent() {}

 private:
  friend class Vek::Entity;

  void leaveBoundList();

  Vek_BitSet flags_ = Flag::notifyEnabled;
  const Entity* notifier_ = nullptr;
  NotifieeConst* nextBound_ = nullptr;
  NotifieeConst** linkToThis_ = nullptr;
  bool weak_ = false;
  mutable bool registered_ = false;
};

}  // namespace Vek

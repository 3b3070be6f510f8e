// Counted objects and the pointers that own them.
//
// `Vek::make<T>(...)` is the one way to put a counted object on the heap; it dies when its last
// `Ptr` goes. A counted object may also be a local or a member: counting then never frees it, and
// it must outlive every `Ptr` to it, and every notification pass that has it to call.
//
// A reference taken and dropped while an object is being built or destroyed is harmless. Counts
// are atomic only while `VFPtrInterface::enableThreadSafePointers` is set. What belongs to the
// whole process, such as a type's descriptor, is permanent and not counted at all.
#pragma once

#include <Vek/Types.h>

#include <atomic>
#include <concepts>
#include <cstddef>
#include <utility>

namespace Vek {

class VekType;
template <class T>
class Ptr;

class VFPtrInterface {
 public:
  /// Set it before two threads share a counted object or a text, or copies of one. Threads that
  /// each keep to their own do not need it.
  static bool enableThreadSafePointers;
};

class PtrInterface : public VFPtrInterface {
 public:
  class NotifieeConst;

  PtrInterface(const PtrInterface&) = delete;
  PtrInterface& operator=(const PtrInterface&) = delete;
  static void* operator new(std::size_t) = delete;  // use `make`

  U32 references() const { return word() & countMask; }
  /// True when dropping one reference would end the object.
  bool hasLastReference() const { return (word() & lifeMask) == 1; }
  void referencesInc() const { count(1); }
  void referencesDec() const {
    if ((count(~0U) & lifeMask) == 0) [[unlikely]] {
      handleZeroRef();
    }
  }
  /// Makes the object permanent: it lives as long as the process, and pointers to it write nothing,
  /// so any thread may hold them.
  void referencesLeak() const { bitIs(permanentBit, true); }

  bool hasNotificationActive() const { return (word() & activeBit) != 0; }
  virtual void hasNotificationActiveIs(bool active) { bitIs(activeBit, active); }

  bool vekMarkedForDeletion() const { return (word() & markedBit) != 0; }
  void vekMarkedForDeletionIs(bool marked) const { bitIs(markedBit, marked); }

  /// Called when the last reference has gone, just before the object is destroyed. The object
  /// lives on if the call leaves a new reference to it behind.
  virtual void zeroReferencesIs(bool /*zero*/) {}

  /// The descriptor of the object's type, or null if the type has none.
  virtual VekType* fwkType() const { return nullptr; }
  static VekType* _fwkType();

 protected:
  PtrInterface() = default;
  explicit PtrInterface(bool notificationActive)
      : word_(pinnedBit | (notificationActive ? activeBit : 0)) {}
  virtual ~PtrInterface() = default;

 private:
  template <class T, class... Arguments>
  friend Ptr<T> make(Arguments&&... arguments);
  friend class NotificationPass;

  static constexpr U32 countMask = (1U << 29) - 1;
  // The count's top bit: a count that gets this high stays there.
  static constexpr U32 permanentBit = 1U << 28;
  static constexpr U32 activeBit = 1U << 29;
  // Set while counting must not free the object: until `make` hands it out, and once it is dying.
  static constexpr U32 pinnedBit = 1U << 30;
  static constexpr U32 markedBit = 1U << 31;
  static constexpr U32 lifeMask = countMask | pinnedBit;

  U32 word() const { return std::atomic_ref(word_).load(std::memory_order_relaxed); }
  U32 add(U32 delta) const {
    if (enableThreadSafePointers) [[unlikely]] {
      return std::atomic_ref(word_).fetch_add(delta, std::memory_order_acq_rel) + delta;
    }
    return word_ += delta;
  }
  // Inlined at every count, where a call would cost more than the count: one read, one test for
  // both rare cases, one store.
  [[gnu::always_inline]] U32 count(U32 delta) const {
    const U32 old = word();
    if (((old & permanentBit) != 0) | enableThreadSafePointers) [[unlikely]] {
      return countShared(delta);
    }
    return word_ = old + delta;
  }
  /// A permanent object's count, or a count that threads share.
  U32 countShared(U32 delta) const;
  void bitIs(U32 bit, bool set) const {
    if (((word() & bit) != 0) != set) {
      add(set ? bit : 0U - bit);
    }
  }
  void handleZeroRef() const noexcept;
  /// Ends the life that a notification pass kept pinned, unless a reference has come back.
  void endWait() const noexcept;

  mutable U32 word_ = pinnedBit;
};

/// Owns one reference to a counted object, or is null.
template <class T>
class Ptr {
 public:
  constexpr Ptr() = default;
  constexpr Ptr(std::nullptr_t) {}
  Ptr(T* object) : object_(object) {
    if (object_) {
      object_->referencesInc();
    }
  }
  Ptr(const Ptr& other) : Ptr(other.object_) {}
  Ptr(Ptr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  template <class U>
  requires std::convertible_to<U*, T*> Ptr(const Ptr<U>& other) : Ptr(other.object_) {}
  template <class U>
  requires std::convertible_to<U*, T*> Ptr(Ptr<U>&& other)
  noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ~Ptr() {
    if (object_) {
      object_->referencesDec();
    }
  }

  /// The old object is released last, so its destructor already sees the new value.
  Ptr& operator=(Ptr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }

  T* ptr() const { return object_; }
  T& operator*() const { return *object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  template <class U>
  bool operator==(const Ptr<U>& other) const {
    return object_ == other.ptr();
  }
  bool operator==(const T* other) const { return object_ == other; }

 private:
  template <class U>
  friend class Ptr;
  template <class U, class... Arguments>
  friend Ptr<U> make(Arguments&&... arguments);

  T* object_ = nullptr;
};

/// A class that declares `storageFor(size)`, and an `operator delete` that takes the size, keeps
/// the storage of its dead objects for new ones.
template <class T, class... Arguments>
Ptr<T> make(Arguments&&... arguments) {
  Ptr<T> object;
  if constexpr (requires { T::storageFor(sizeof(T)); }) {
    void* storage = T::storageFor(sizeof(T));
    try {
      object.object_ = ::new (storage) T(std::forward<Arguments>(arguments)...);
    } catch (...) {
      T::operator delete(storage, sizeof(T));
      throw;
    }
  } else {
    object.object_ = ::new T(std::forward<Arguments>(arguments)...);
  }
  static_cast<const PtrInterface&>(*object).add(
      1 - PtrInterface::pinnedBit);  // the pin becomes a reference
  return object;
}

/// The object as a `T`, or null if it is of another class.
template <class T, class U>
Ptr<T> dynamicCast(const Ptr<U>& object) {
  return dynamic_cast<T*>(object.ptr());
}

[[noreturn]] void throwNullValidPtr();

/// A `Ptr` that refuses null with a `RangeException`.
template <class T>
class ValidPtr : public Ptr<T> {
 public:
  template <std::convertible_to<Ptr<T>> Source>
  ValidPtr(Source object) : Ptr<T>(std::move(object)) {
    if (!*this) {
      throwNullValidPtr();
    }
  }
};

template <class T>
inline constexpr bool isPtr = false;
template <class T>
inline constexpr bool isPtr<Ptr<T>> = true;

}  // namespace Vek

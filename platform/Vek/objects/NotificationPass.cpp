#include <Vek/Entity.h>
#include <Vek/Exception.h>

#include <array>
#include <cstdint>
#include <memory>

#include "platform/Vek/objects/NotificationPass.h"

namespace Vek {

using Observer = Entity::NotifieeConst;
constinit thread_local NotificationPass* innermostPass = nullptr;

/// A copy of an observer list that holds each observer until the pass has moved past it.
///
/// It holds them without counting them, which would cost more than most calls. An observer that
/// loses its last reference while a pass has it still to call, or is calling it, is marked in every
/// such pass instead, and waits, pinned, until the last of them has moved past it. A thread's
/// passes form a stack, since a pass starts another only from a callback.
class NotificationPass {
 public:
  explicit NotificationPass(const ListRaw<Observer>& list) {
    if (list.size() > inline_.size()) [[unlikely]] {
      overflow_ = std::make_unique<Entry[]>(list.size());
      at_ = overflow_.get();
    }
    Entry* end = at_;
    for (Observer* observer = list.first(); observer; observer = list.next(*observer)) {
      *end++ = reinterpret_cast<Entry>(observer);
    }
    end_ = end;
    innermostPass = this;
  }
  NotificationPass(const NotificationPass&) = delete;
  NotificationPass& operator=(const NotificationPass&) = delete;
  ~NotificationPass() {
    innermostPass = outer_;
    while (at_ != end_) {
      leave();
    }
  }

  explicit operator bool() const { return at_ != end_; }
  Observer& operator*() const { return *observer(*at_); }

  /// Moves to the next observer that someone else still holds.
  void operator++() {
    do {
      leave();
    } while (at_ != end_ && isWaiting(*at_) && observer(*at_)->references() == 0);
  }

  static bool defersDeath(const PtrInterface& object) {
    bool defers = false;
    for (NotificationPass* pass = innermostPass; pass; pass = pass->outer_) {
      for (Entry* entry = pass->at_; entry != pass->end_; ++entry) {
        if (static_cast<const PtrInterface*>(observer(*entry)) == &object) {
          *entry |= waitingBit;
          defers = true;
        }
      }
    }
    return defers;
  }

 private:
  // An observer's address, and whether it waits to die.
  using Entry = std::uintptr_t;
  static constexpr Entry waitingBit = 1;

  static Observer* observer(Entry entry) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): an aligned address, with its low bit as a mark
    return reinterpret_cast<Observer*>(entry & ~waitingBit);
  }
  static bool isWaiting(Entry entry) { return (entry & waitingBit) != 0; }

  // Ends the life of a waiting observer once no other pass holds it.
  void leave() {
    const Entry entry = *at_++;
    if (isWaiting(entry) && !heldByAnother(observer(entry))) [[unlikely]] {
      observer(entry)->endWait();
    }
  }
  bool heldByAnother(const Observer* held) const {
    for (const NotificationPass* pass = innermostPass; pass; pass = pass->outer_) {
      for (const Entry* entry = pass->at_; pass != this && entry != pass->end_; ++entry) {
        if (observer(*entry) == held) {
          return true;
        }
      }
    }
    return false;
  }

  NotificationPass* outer_ = innermostPass;
  std::array<Entry, 8> inline_;
  std::unique_ptr<Entry[]> overflow_;
  Entry* at_ = inline_.data();
  Entry* end_;
};

bool passesDeferDeath(const PtrInterface& object) { return NotificationPass::defersDeath(object); }

namespace {

template <class Call>
void tellObservers(const Entity& entity, AttributeId id, Call call) {
  const Ptr<const Entity> hold(&entity);  // a weak observer finds its notifier until the pass ends
  for (NotificationPass observer(entity.notifiees()); observer; ++observer) {
    try {
      const Expect scope(Exception::Id::any);
      call(*observer);
    } catch (...) {
      (*observer).onNotificationException(id);
    }
  }
}

}  // namespace

void Entity::Protocol::runPass(const Entity& entity, AttributeId id, Callback callback) {
  tellObservers(entity, id, [callback](Observer& observer) { (observer.*callback)(); });
}

void Entity::Protocol::notify(const Entity& entity, AttributeId id, KeyedCallback callback,
                              const void* key) {
  tellObservers(entity, id, [=](Observer& observer) { callback(observer, key); });
}

void Entity::zeroReferencesIs(bool /*zero*/) {
  Protocol::notify(*this, AttributeIds::zeroReferences, &Observer::onZeroReferences);
}

}  // namespace Vek

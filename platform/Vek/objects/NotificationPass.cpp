#include <Vek/Entity.h>
#include <Vek/Exception.h>

#include <array>
#include <memory>

namespace Vek {
namespace {

using Observer = Entity::NotifieeConst;

/// A copy of an observer list that holds each observer until the pass has moved past it.
class SnapshotIterator {
 public:
  explicit SnapshotIterator(const ListRaw<Observer>& list) {
    if (list.size() > inline_.size()) [[unlikely]] {
      overflow_ = std::make_unique<Observer*[]>(list.size());
      at_ = overflow_.get();
    }
    Observer** end = at_;
    for (Observer* observer = list.first(); observer; observer = list.next(*observer)) {
      observer->referencesInc();
      *end++ = observer;
    }
    end_ = end;
  }
  SnapshotIterator(const SnapshotIterator&) = delete;
  SnapshotIterator& operator=(const SnapshotIterator&) = delete;
  ~SnapshotIterator() {
    while (at_ != end_) {
      release();
    }
  }

  explicit operator bool() const { return at_ != end_; }
  Observer& operator*() const { return **at_; }

  /// Moves to the next observer that someone else still holds.
  void operator++() {
    do {
      release();
    } while (at_ != end_ && (*at_)->hasLastReference());
  }

 private:
  void release() { (*at_++)->referencesDec(); }

  std::array<Observer*, 8> inline_;
  std::unique_ptr<Observer*[]> overflow_;
  Observer** at_ = inline_.data();
  Observer** end_;
};

template <class Call>
void tellObservers(const Entity& entity, AttributeId id, Call call) {
  const Ptr<const Entity> hold(&entity);  // a weak observer finds its notifier until the pass ends
  for (SnapshotIterator observer(entity.notifiees()); observer; ++observer) {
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

// The iterator of maps and queues.
//
// It holds the member that it stands on, so it stays valid whatever is added or removed meanwhile:
// advancing from a removed member goes to the member after that one's place. It does not hold the
// collection. An iterator is its own range:
//
//     for (auto& child : config->intfConfigIterator()) { ... }
#pragma once

#include <Vek/Ptr.h>

#include <iterator>

namespace Vek {

template <class Collection, class Member>
class MemberIterator {
 public:
  MemberIterator() = default;
  MemberIterator(const Collection& collection, Member* member)
      : collection_(&collection), member_(member) {}
  /// Starts a walk of a map at the member of the key, or else at the first one after its place.
  template <class Map = Collection>
  MemberIterator(const Collection& map, const typename Map::KeyType& key)
      : MemberIterator(map, map.from(key)) {}

  /// False at the end.
  explicit operator bool() const { return static_cast<bool>(member_); }
  Member& operator*() const { return *member_; }
  Member* operator->() const { return member_.ptr(); }
  const Ptr<Member>& ptr() const { return member_; }

  /// Does nothing at the end.
  MemberIterator& operator++() {
    if (member_) {
      member_ = collection_->after(*member_);
    }
    return *this;
  }

  MemberIterator begin() const { return *this; }
  static std::default_sentinel_t end() { return {}; }
  bool operator==(std::default_sentinel_t /*end*/) const { return !member_; }

 private:
  const Collection* collection_ = nullptr;
  Ptr<Member> member_;
};

}  // namespace Vek

// An intrusive hash map of counted members.
//
// Members stand in one total order, by hash and then by key, which growth does not disturb; a walk
// can go on after a key that has been removed or was never there. A member has a `fwkKey()` and a
// `HashLink` named `vekLink_`, and is in at most one map in its life.
#pragma once

#include <Vek/Entity.h>
#include <Vek/MemberIterator.h>
#include <Vek/Ptr.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>

namespace Vek {

constexpr U32 bitReverse(U32 bits) {
  bits = (bits & 0x55555555) << 1 | (bits >> 1 & 0x55555555);
  bits = (bits & 0x33333333) << 2 | (bits >> 2 & 0x33333333);
  bits = (bits & 0x0f0f0f0f) << 4 | (bits >> 4 & 0x0f0f0f0f);
  return __builtin_bswap32(bits);
}

/// Every bit of the number reaches the top bits of the hash; 0 gives 0.
constexpr U32 vekHashU32(U64 number) {
  constexpr U64 goldenRatio = 0x9e3779b97f4a7c15;
  return static_cast<U32>(number * goldenRatio >> 32);
}

template <class Member>
struct HashLink {
  Ptr<Member> next;
  U32 hash = 0;
  bool linked = false;
};

/// How a map hashes and orders its keys, and chains its members.
template <class Member, class Key>
struct HashMapVTable {
  /// The top bits pick the bucket.
  static U32 hash(const Key& key) {
    if constexpr (isPtr<Key>) {
      return vekHashU32(reinterpret_cast<std::uintptr_t>(key.ptr()));
    } else if constexpr (std::is_enum_v<Key>) {
      return bitReverse(key);
    } else {
      return bitReverse(key.hash());
    }
  }

  static bool keyLessThan(const Key& left, const Key& right) {
    if constexpr (isPtr<Key>) {
      return std::less<>()(left.ptr(), right.ptr());
    } else {
      return left < right;
    }
  }

  static const HashLink<Member>& link(const Member& member) { return member.vekLink_; }
  static HashLink<Member>& link(Member& member) { return member.vekLink_; }

  /// The link is part of an entity's state, so setting it counts as a change of that entity.
  static void setNext(Member& member, Ptr<Member> next) {
    member.vekLink_.next = std::move(next);
    if constexpr (std::is_base_of_v<Entity, Member>) {
      Entity::Protocol::countChange(member);
    }
  }
};

/// The member of a map whose values are not entities.
template <class Key, class Value>
class MapMember : public PtrInterface {
 public:
  MapMember(Key key, Value value) : key_(std::move(key)), value_(value) {}

  const Key& fwkKey() const { return key_; }
  const Value& value() const { return value_; }
  /// Tells no one.
  void valueIs(const Value& value) { value_ = value; }

 private:
  friend struct HashMapVTable<MapMember, Key>;

  Key key_;
  Value value_;
  HashLink<MapMember> vekLink_;
};

template <class Member, class Key, class Value>
class HashMap {
  using VTable = HashMapVTable<Member, Key>;

 public:
  using KeyType = Key;
  using Iterator = MemberIterator<HashMap, Member>;
  using IteratorConst = MemberIterator<HashMap, const Member>;

  HashMap() = default;
  HashMap(const HashMap&) = delete;
  HashMap& operator=(const HashMap&) = delete;
  ~HashMap() {
    while (Member* member = first()) {
      deleteMember(*member);
    }
  }

  U32 size() const { return size_; }
  /// Advances with every insertion and removal.
  U32 version() const { return version_; }

  Member* find(const Key& key) const {
    const U32 hash = VTable::hash(key);
    for (Member* member = head(hash); member; member = next(*member)) {
      if (hashOf(*member) == hash && member->fwkKey() == key) {
        return member;
      }
    }
    return nullptr;
  }

  bool contains(const Member& member) const {
    const Member* at = head(hashOf(member));
    while (at && at != &member) {
      at = next(*at);
    }
    return at != nullptr;
  }

  Member* first() const { return firstFromBucket(firstUsedBucket_); }

  /// The member of the key, or else the first one after the key's place.
  Member* from(const Key& key) const {
    const U32 hash = VTable::hash(key);
    return firstNotPassed(hash, [&](const Key& held) { return VTable::keyLessThan(held, key); });
  }

  /// The member after this one's place, whether or not this one is still in the map.
  Member* after(const Member& member) const {
    if (VTable::link(member).linked) {
      return next(member) ? next(member) : firstFromBucket(bucketOf(hashOf(member)) + 1);
    }
    return firstNotPassed(hashOf(member), [&](const Key& held) {
      return !VTable::keyLessThan(member.fwkKey(), held);
    });
  }

  /// Inserts a member under its key, which must be absent.
  void newMember(Member& member, const Key& key) {
    if (size_ >= bucketCount()) {
      grow();
    }
    const U32 hash = VTable::hash(key);
    Member* before =
        lastPassed(hash, [&](const Key& held) { return VTable::keyLessThan(held, key); });
    VTable::link(member).hash = hash;
    VTable::link(member).linked = true;
    VTable::setNext(member, before ? next(*before) : head(hash));
    linkAfter(before, hash, &member);
    firstUsedBucket_ = std::min(firstUsedBucket_, bucketOf(hash));
    ++size_;
    ++version_;
  }

  /// Removes a member that the map contains, and hands over the map's reference.
  Ptr<Member> deleteMember(Member& member) {
    Ptr<Member> removed = &member;
    const U32 hash = hashOf(member);
    Member* before = nullptr;
    for (Member* at = head(hash); at != &member; at = next(*at)) {
      before = at;
    }
    linkAfter(before, hash, next(member));
    VTable::setNext(member, nullptr);
    VTable::link(member).linked = false;
    while (firstUsedBucket_ < bucketCount() && !buckets_[firstUsedBucket_]) {
      ++firstUsedBucket_;
    }
    --size_;
    ++version_;
    return removed;
  }

 private:
  static constexpr U32 initialBits = 2;

  static U32 hashOf(const Member& member) { return VTable::link(member).hash; }
  static Member* next(const Member& member) { return VTable::link(member).next.ptr(); }

  U32 bucketCount() const { return buckets_ ? 1U << bits_ : 0; }
  U32 bucketOf(U32 hash) const { return hash >> (32 - bits_); }
  Member* head(U32 hash) const { return buckets_ ? buckets_[bucketOf(hash)].ptr() : nullptr; }

  Member* firstFromBucket(U32 bucket) const {
    for (bucket = std::max(bucket, firstUsedBucket_); bucket < bucketCount(); ++bucket) {
      if (buckets_[bucket]) {
        return buckets_[bucket].ptr();
      }
    }
    return nullptr;
  }

  /// The last member of the hash's bucket that has a smaller hash, or that hash and a passed key.
  template <class IsPassed>
  Member* lastPassed(U32 hash, IsPassed isPassed) const {
    Member* last = nullptr;
    for (Member* at = head(hash); at; last = std::exchange(at, next(*at))) {
      if (hashOf(*at) > hash || (hashOf(*at) == hash && !isPassed(at->fwkKey()))) {
        break;
      }
    }
    return last;
  }

  template <class IsPassed>
  Member* firstNotPassed(U32 hash, IsPassed isPassed) const {
    const Member* last = lastPassed(hash, isPassed);
    return last ? after(*last) : firstFromBucket(bucketOf(hash));
  }

  void linkAfter(Member* before, U32 hash, Member* member) {
    if (before) {
      VTable::setNext(*before, member);
    } else {
      buckets_[bucketOf(hash)] = member;
    }
  }

  /// Each chain is sorted, so doubling only cuts it in two.
  void grow() {
    const U32 oldCount = bucketCount();
    const U32 bits = oldCount == 0 ? initialBits : bits_ + 1;
    const auto old = std::exchange(buckets_, std::make_unique<Ptr<Member>[]>(1U << bits));
    bits_ = bits;
    firstUsedBucket_ = 0;
    for (U32 bucket = 0; bucket < oldCount; ++bucket) {
      Member* before = nullptr;
      for (Member* at = old[bucket].ptr(); at; before = std::exchange(at, next(*at))) {
        if (Ptr<Member>& head = buckets_[bucketOf(hashOf(*at))]; !head) {
          head = at;
          if (before) {
            VTable::setNext(*before, nullptr);
          }
        }
      }
    }
  }

  std::unique_ptr<Ptr<Member>[]> buckets_;
  U32 bits_ = initialBits;
  U32 firstUsedBucket_ = 0;  // no bucket below it has a member
  U32 size_ = 0;
  U32 version_ = 0;
};

}  // namespace Vek

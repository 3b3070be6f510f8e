/*
 * Runs the hash map beside a std::map that receives the same random insertions and deletions, and
 * compares lookups, order and version after each step. The keys choose their own hash, so a mask
 * on it can force collisions of any degree. A second test adds members in the middle of a walk,
 * when the table has to grow under the iterator.
 */
#include <Vek/HashMap.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace Vek {
namespace {

/// A key that brings its place in the order with it, so that a test can make hashes collide.
struct Key {
  U32 place;
  U32 number;

  // The map walks its members by the bit-reversed hash. Reversing place here undoes that, so the
  // walk follows place and then number, which is the order of std::map. Place 0x80000000, for
  // example, hashes to 1.
  U32 hash() const { return bitReverse(place); }
  auto operator<=>(const Key&) const = default;
};

using Member = MapMember<Key, int>;
using Map = HashMap<Member, Key, int>;
using SimpleMap = std::map<Key, Ptr<Member>>;

Member* memberAt(const SimpleMap& simple, SimpleMap::const_iterator at) {
  return at == simple.end() ? nullptr : at->second.ptr();
}

void expectSameOrder(const Map& map, const SimpleMap& simple) {
  ASSERT_EQ(map.size(), simple.size());
  Map::Iterator at(map, map.first());
  for (const auto& [key, member] : simple) {
    ASSERT_EQ(at.ptr(), member);
    ++at;
  }
  // The iterator must also be at its end, or the map would hold more than the ordered one.
  ASSERT_FALSE(at);
}

void compareWithSimpleMap(U32 seed, U32 placeMask) {
  std::mt19937 random(seed);
  Map map;
  SimpleMap simple;
  std::vector<Ptr<Member>> removed;
  U32 changes = 0;
  for (int step = 0; step < 1200 && !testing::Test::HasFailure(); ++step) {
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", step " << step);
    const U32 number = random() % 200;
    // A number gives the same key throughout one run, so keys are met again and can be deleted.
    // Number keeps keys distinct even where the mask makes their places equal.
    const Key key = {(number * 0x9E3779B1 + seed) & placeMask, number};
    Member* found = map.find(key);
    ASSERT_EQ(found, memberAt(simple, simple.find(key)));
    // from() gives the first member not below the key, whether or not the key itself is present.
    ASSERT_EQ(map.from(key), memberAt(simple, simple.lower_bound(key)));

    // Steps 0 to 399 mostly insert, 400 to 999 only delete, and the rest mix the two, so the map
    // is taken through growth, shrinking and growth again.
    const bool growing = step < 400 || (step >= 1000 && random() % 2 == 0);
    if (!found && growing) {
      map.newMember(*(simple[key] = make<Member>(key, step)), key);
      ++changes;
    } else if (found && (!growing || random() % 4 == 0)) {
      ASSERT_TRUE(map.contains(*found));
      removed.push_back(map.deleteMember(*found));
      simple.erase(key);
      ++changes;
    }
    ASSERT_EQ(map.version(), changes);
    expectSameOrder(map, simple);

    if (!removed.empty()) {
      const Member& gone = *removed[random() % removed.size()];
      // The one reference left is that of the removed list: both maps have let the member go.
      ASSERT_EQ(gone.references(), 1U);
      ASSERT_FALSE(map.contains(gone));
      // A removed member still marks a place in the order, and after() finds the next member from
      // there.
      ASSERT_EQ(map.after(gone), memberAt(simple, simple.upper_bound(gone.fwkKey())));
    }
  }
}

TEST(HashMap, AgreesWithAnOrderedMap) {
  // Spread out; eight hashes for all keys; a few buckets; one bucket; one hash.
  for (const U32 placeMask : {0xFFFFFFFFU, 0xE0000000U, 0x81000003U, 0x000000FFU, 0U}) {
    SCOPED_TRACE(placeMask);
    compareWithSimpleMap(placeMask % 1000, placeMask);
  }
}

TEST(HashMap, AWalkMeetsEachOldMemberOnceWhileTheMapGrows) {
  Map map;
  const auto add = [&](U32 number) {
    const Key key = {number * 0x9E3779B1, number};
    // The temporary pointer ends with this statement, so from here on the map's own reference
    // keeps the member alive.
    map.newMember(*make<Member>(key, 0), key);
  };
  U32 added = 0;
  while (added < 4) {
    add(added++);
  }
  std::vector<int> meetings(4);
  for (const Member& member : Map::Iterator(map, map.first())) {
    if (member.fwkKey().number < 4) {
      ++meetings[member.fwkKey().number];
      // Each meeting with an old member quadruples the map: 4, 16, 64, 256, 1024. New members may
      // be met or not; only the first four are counted.
      for (const U32 goal = added * 4; added < goal;) {
        add(added++);
      }
    }
  }
  EXPECT_EQ(meetings, std::vector<int>(4, 1));
}

}  // namespace
}  // namespace Vek

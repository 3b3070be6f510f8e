// A foreign master record of the host's that the peer keys a port status by, and that the host
// unpublishes and publishes again before the peer's new name of its old copy has arrived. The host
// then adds a key to its copy of that map, and its full output sends the map whole: so the record,
// back on the stream, is named there as it is, and the peer keys the port status by its new copy of
// the record because the host's record says so, not because the peer wrote that key. Once the
// bytes have drained, both ends must hold the same map, whatever the host then does.
#include "tests/attrlog/Lent.h"

namespace Trees {
namespace {

/// Each key of the map as its value and the announce count of the record that it is.
using Members = std::multiset<std::pair<bool, U32>>;

Members membersOf(const IntfStatus& status) {
  Members members;
  for (auto member = status.foreignMasterDSIterator(); member; ++member) {
    members.emplace(member->value(), member->fwkKey()->foreignMasterAnnounceMessages());
  }
  return members;
}

/// The record that the map holds with that value; null unless there is exactly one.
Ptr<const ForeignMasterDS> keyWith(const IntfStatus& status, bool value) {
  Ptr<const ForeignMasterDS> found;
  int count = 0;
  for (auto member = status.foreignMasterDSIterator(); member; ++member) {
    if (member->value() == value) {
      found = member->fwkKey();
      ++count;
    }
  }
  return count == 1 ? found : nullptr;
}

// Near is the peer, whose tree it is; far is the host, whose output has room for one record at a
// time. The host's records all arrive before the peer answers any. Afterwards the peer's Et1 holds
// its copy of the host's record, true, and its copy of `other`, false, and the host's copy holds
// the record itself and `other`.
struct KeyedByTheHost : Lent {
  explicit KeyedByTheHost(std::size_t nearLimit) : Lent(nearLimit, 1) {
    link.far->unpublish(master);
    link.far->publish(master);
    farEt1().foreignMasterDSIs(other, false);
    for (int step = 0; step < End::maxSteps && link.far.wantsToSend(); ++step) {
      link.stepBack();
    }
    link.drain();
  }

  Ptr<ForeignMasterDS> other = foreignMasterDSFactory();
};

// The host unpublishes the record again. The peer has never written the key, but its tree refers
// to its copy, which the host's copy of the tree still names: the release says so, and the peer
// names its copy anew. The host's copy then holds the peer's entity in the record's place, the
// host's later change of its record reaches neither map, and the two maps stay alike.
TEST(KeyedByTheHost, TheReleaseNamesAnewACopyThatOnlyTheHostsRecordPutInTheTree) {
  for (const std::size_t nearLimit : {SIZE_MAX, std::size_t{1}}) {
    SCOPED_TRACE(nearLimit);
    KeyedByTheHost ends(nearLimit);
    ASSERT_TRUE(holds(ends.farEt1(), *ends.master));
    ASSERT_TRUE(holds(ends.farEt1(), *ends.other));
    const Ptr<const ForeignMasterDS> peersCopy = keyWith(ends.nearEt1(), true);
    ASSERT_TRUE(peersCopy);
    ASSERT_NE(peersCopy, ends.borrowed);

    ends.link.far->unpublish(ends.master);
    ends.link.drain();
    ends.master->foreignMasterAnnounceMessagesIs(9);
    ends.link.drain();

    EXPECT_FALSE(holds(ends.farEt1(), *ends.master));
    EXPECT_TRUE(holds(ends.farEt1(), *ends.other));
    const Ptr<const ForeignMasterDS> namedAnew = keyWith(ends.farEt1(), true);
    ASSERT_TRUE(namedAnew);
    EXPECT_TRUE(namedAnew == ends.link.far.copy<ForeignMasterDS>());  // the peer's, introduced last
    EXPECT_EQ(keyWith(ends.nearEt1(), true), peersCopy);
    EXPECT_EQ(peersCopy->foreignMasterAnnounceMessages(), 1U);
    EXPECT_EQ(membersOf(ends.nearEt1()), (Members{{false, 1}, {true, 1}}));
    EXPECT_EQ(membersOf(ends.farEt1()), (Members{{false, 1}, {true, 1}}));
    EXPECT_EQ(ends.link.near.takeErrors(), Errors{});
    EXPECT_EQ(ends.link.far.takeErrors(), Errors{});
  }
}

// The host unpublishes the record again and at once changes the map, which goes whole. Until the
// peer's new name arrives, the host names the record by the identifier that it has just left, the
// one that the whole map named as it is: the one before that is the peer's first copy, which the
// peer's map no longer holds.
TEST(KeyedByTheHost, AChangeRightAfterTheReleaseNamesTheRecordAsItLastLeft) {
  using Change = void (*)(IntfStatus&, const Ptr<ForeignMasterDS>& other);
  const struct {
    const char* what;
    Change change;
    std::multiset<bool> values;
  } cases[] = {
      {"changes the other key's value",
       [](IntfStatus& status, const Ptr<ForeignMasterDS>& other) {
         status.foreignMasterDSIs(other, true);
       },
       {true, true}},
      {"adds a key",
       [](IntfStatus& status, const Ptr<ForeignMasterDS>& /*other*/) {
         status.foreignMasterDSIs(foreignMasterDSFactory(), false);
       },
       {false, false, true}},
      {"removes the other key",
       [](IntfStatus& status, const Ptr<ForeignMasterDS>& other) {
         status.foreignMasterDSDel(other);
       },
       {true}},
  };
  for (const std::size_t nearLimit : {SIZE_MAX, std::size_t{1}}) {
    for (const auto& [what, change, values] : cases) {
      SCOPED_TRACE(testing::Message() << what << " " << nearLimit);
      KeyedByTheHost ends(nearLimit);
      ASSERT_TRUE(holds(ends.farEt1(), *ends.master));

      ends.link.far->unpublish(ends.master);
      change(ends.farEt1(), ends.other);
      ends.link.drain();

      EXPECT_EQ(foreignMasterValues(ends.nearEt1()), values);
      EXPECT_EQ(foreignMasterValues(ends.farEt1()), values);
      EXPECT_EQ(ends.link.near.takeErrors(), Errors{});
      EXPECT_EQ(ends.link.far.takeErrors(), Errors{});
    }
  }
}

// The other order: the peer's new name of its copy arrives while the host's map, which it has
// changed, still waits to go whole, and the record is back on the stream. The host's key then
// stands for the peer's copy, as it did while the record was away, and the map goes whole with
// that; the record may leave again before it does.
TEST(KeyedByTheHost, TheNewNameThatComesFirstKeysTheMapThatWaits) {
  for (const std::size_t nearLimit : {SIZE_MAX, std::size_t{1}}) {
    for (const bool leavesAgain : {false, true}) {
      SCOPED_TRACE(testing::Message() << nearLimit << " " << leavesAgain);
      Lent ends(nearLimit, 1);
      const Ptr<ForeignMasterDS> other = foreignMasterDSFactory();
      ends.link.far->unpublish(ends.master);
      ends.link.far->publish(ends.master);
      ends.farEt1().foreignMasterDSIs(other, false);
      deliverUpTo("release", ends.link.far, ends.link.near);
      for (int step = 0; step < End::maxSteps && ends.link.near.wantsToSend(); ++step) {
        ends.link.stepForth();
      }
      if (leavesAgain) {
        ends.link.far->unpublish(ends.master);
      }
      ends.link.drain();

      EXPECT_EQ(foreignMasterValues(ends.nearEt1()), (std::multiset<bool>{false, true}));
      EXPECT_EQ(foreignMasterValues(ends.farEt1()), (std::multiset<bool>{false, true}));
      EXPECT_EQ(keyWith(ends.nearEt1(), true), ends.borrowed);  // the peer's own, named anew
      EXPECT_FALSE(holds(ends.farEt1(), *ends.master));
      EXPECT_EQ(ends.link.near.takeErrors(), Errors{});
      EXPECT_EQ(ends.link.far.takeErrors(), Errors{});
    }
  }
}

}  // namespace
}  // namespace Trees

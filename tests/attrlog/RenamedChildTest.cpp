// The host unpublishes an entity that the peer has put in a tree of its own, as a key or as a
// child's argument, while either end goes on changing what names it. Once the bytes have drained,
// each copy must equal its source, or an error must say why not.
#include "tests/attrlog/Lent.h"

namespace Trees {
namespace {

// Near is the peer, whose tree holds a port status made from its copy of the host's port data set
// Et2; far is the host, which holds a copy of the tree.
struct LentPort {
  explicit LentPort(std::size_t limit = SIZE_MAX)
      : link({.bufferLimit = limit}, {.bufferLimit = limit}) {
    copy = link.share(tree);
    link.far->publish(et2);
    link.drain();
    borrowed = link.near.copy<PortDS>();
    tree->intfStatusIs(borrowed);
    link.drain();
  }

  IntfStatus* nearEt2() const { return tree->intfStatus("Et2").ptr(); }
  IntfStatus* farEt2() const { return copy->intfStatus("Et2").ptr(); }

  Link link;
  Ptr<Status> tree = statusFactory("ptp");
  Ptr<Status> copy;
  Ptr<PortDS> et2 = port("Et2");
  Ptr<PortDS> borrowed;
};

// The host changes the map of the port status whose argument it has just unpublished: it adds a
// record of its own, or removes the peer's. That change is not a plain value, yet it must reach
// the peer as a plain value does.
TEST(RenamedChild, TheHostsChangeOfTheMapOfAChildWhoseArgumentIsNamedAnewStands) {
  for (const std::size_t limit : {SIZE_MAX, std::size_t{1}}) {
    for (const bool adds : {true, false}) {
      SCOPED_TRACE(testing::Message() << adds << " " << limit);
      LentPort ends(limit);
      ends.nearEt2()->foreignMasterDSIs(foreignMasterDSFactory(), true);
      ends.link.drain();
      ASSERT_EQ(ends.farEt2()->foreignMasterDSSize(), 1U);
      const Ptr<ForeignMasterDS> added = foreignMasterDSFactory();
      ends.link.far->unpublish(ends.et2);
      if (adds) {
        ends.farEt2()->foreignMasterDSIs(added, false);
      } else {
        ends.farEt2()->foreignMasterDSDelAll();
      }
      ends.link.drain();

      const std::multiset<bool> values =
          adds ? std::multiset<bool>{false, true} : std::multiset<bool>{};
      ASSERT_TRUE(ends.nearEt2() && ends.farEt2());
      EXPECT_EQ(foreignMasterValues(*ends.nearEt2()), values);
      EXPECT_EQ(foreignMasterValues(*ends.farEt2()), values);
      if (adds) {
        EXPECT_TRUE(holds(*ends.farEt2(), *added));
      }
      EXPECT_EQ(ends.link.near.takeErrors(), Errors{});
      EXPECT_EQ(ends.link.far.takeErrors(), Errors{});
    }
  }
}

// The peer's port status holds the host's record as a key, and its argument is the host's port data
// set; the host unpublishes both, and removes the key or writes its value in its copy of that port
// status. The port status comes again under its identifier, and the host's record reaches it.
TEST(RenamedChild, ARecordAddressedToARenamedChildThatHoldsARenamedKey) {
  for (const std::size_t limit : {SIZE_MAX, std::size_t{1}}) {
    for (const bool removes : {true, false}) {
      SCOPED_TRACE(testing::Message() << removes << " " << limit);
      LentPort ends(limit);
      const Ptr<ForeignMasterDS> master = foreignMasterDSFactory();
      ends.link.far->publish(master);
      ends.link.drain();
      ends.nearEt2()->foreignMasterDSIs(ends.link.near.copy<ForeignMasterDS>(), true);
      ends.link.drain();
      ASSERT_TRUE(holds(*ends.farEt2(), *master));
      ends.link.far->unpublish(ends.et2);
      ends.link.far->unpublish(master);
      if (removes) {
        ends.farEt2()->foreignMasterDSDel(master);
      } else {
        ends.farEt2()->maxForeignRecordsIs(3);
      }
      ends.link.drain();

      ASSERT_TRUE(ends.nearEt2() && ends.farEt2());
      const std::multiset<bool> values =
          removes ? std::multiset<bool>{} : std::multiset<bool>{true};
      EXPECT_EQ(foreignMasterValues(*ends.nearEt2()), values);
      EXPECT_EQ(foreignMasterValues(*ends.farEt2()), values);
      EXPECT_EQ(ends.nearEt2()->maxForeignRecords(), removes ? 0 : 3);
      EXPECT_EQ(ends.farEt2()->maxForeignRecords(), removes ? 0 : 3);
      EXPECT_FALSE(holds(*ends.farEt2(), *master));
      EXPECT_EQ(ends.link.near.takeErrors(), Errors{});
      EXPECT_EQ(ends.link.far.takeErrors(), Errors{});
    }
  }
}

// The host unpublishes the port data set and, in its copy, makes the port status Et2 anew with a
// port of its own. The peer owed its old child again under its identifier, with its state; the
// host's new child has taken that one's place, so the peer owes nothing of it. Sent back with a
// state that the host never asked for, it would cross what the host writes to its map meanwhile,
// and the two copies would end different.
TEST(RenamedChild, AChildThatTheHostHasMadeAnewIsNotSentBackWithItsState) {
  for (const bool adds : {true, false}) {
    SCOPED_TRACE(adds ? "the host adds a record" : "the host removes its record");
    LentPort ends;
    const Ptr<ForeignMasterDS> master = foreignMasterDSFactory();
    ends.link.far->unpublish(ends.et2);
    ends.copy->intfStatusDel("Et2");
    ends.copy->intfStatusIs(port("Et2"));
    if (!adds) {
      ends.farEt2()->foreignMasterDSIs(master, true);
    }
    ends.link.stepBack();  // the release, the removal and the new child
    ASSERT_EQ(outline(ends.link.stepForth()), Outline{"again"});
    ASSERT_EQ(outline(ends.link.stepBack()), Outline{"ready"});
    const Bytes answer = ends.link.near.take();
    if (adds) {
      ends.farEt2()->foreignMasterDSIs(master, true);
    } else {
      ends.farEt2()->foreignMasterDSDel(master);
    }
    ends.link.far->receive(answer);
    ends.link.drain();

    EXPECT_EQ(outline(answer), (Outline{"sent", "whole"}));
    ASSERT_TRUE(ends.nearEt2() && ends.farEt2());
    const std::multiset<bool> values = adds ? std::multiset<bool>{true} : std::multiset<bool>{};
    EXPECT_EQ(foreignMasterValues(*ends.nearEt2()), values);
    EXPECT_EQ(foreignMasterValues(*ends.farEt2()), values);
    EXPECT_EQ(holds(*ends.farEt2(), *master), adds);
    EXPECT_EQ(ends.link.near.takeErrors(), Errors{});
    EXPECT_EQ(ends.link.far.takeErrors(), Errors{});
  }
}

}  // namespace
}  // namespace Trees

// References that the peer has put in its own tree, to entities of this host's that have left the
// stream since. The peer keeps its copies of them as its own entities, so the host's copy of that
// tree must come to name those, or the two ends cannot name one key alike, and the next change of
// either end leaves them different without an error.
#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

// Near is the peer, whose tree it is; far is the host, whose output is full after each record, so
// that a change of a map keyed by entities is owed as the whole map.
struct Borrowed {
  Link link{{}, {.bufferLimit = 1}};
  Ptr<Status> tree = statusFactory("ptp");
  Ptr<Status> copy;
  Ptr<ForeignMasterDS> master = foreignMasterDSFactory();
  Ptr<DefaultDS> clock = defaultDSFactory();

  Borrowed() {
    tree->intfStatusIs(port("Et1"));
    copy = link.share(tree);
    link.far->publish(master);
    link.far->publish(clock);
    link.drain();
    tree->intfStatus("Et1")->foreignMasterDSIs(link.near.copy<ForeignMasterDS>(), true);
    tree->defaultDSIs(link.near.copy<DefaultDS>());
    link.drain();
    link.far->unpublish(master);
    link.far->unpublish(clock);
    link.drain();
  }
};

TEST(BorrowedKey, BothEndsNameTheKeyAlikeWhicheverEndChangesTheMapNext) {
  using Change = void (*)(Borrowed&);
  const struct {
    const char* what;
    Change change;
    std::multiset<bool> values;
  } cases[] = {
      {"nothing", [](Borrowed&) {}, {true}},
      {"the host sends the map whole",
       [](Borrowed& ends) {
         ends.copy->intfStatus("Et1")->maxForeignRecordsIs(4);  // which fills the output
         ends.copy->intfStatus("Et1")->foreignMasterDSIs(foreignMasterDSFactory(), false);
       },
       {false, true}},
      {"the host removes the key",
       [](Borrowed& ends) { ends.copy->intfStatus("Et1")->foreignMasterDSDelAll(); },
       {}},
      {"the peer removes the key",
       [](Borrowed& ends) { ends.tree->intfStatus("Et1")->foreignMasterDSDelAll(); },
       {}},
      {"the peer changes the value",
       [](Borrowed& ends) {
         const auto key = ends.tree->intfStatus("Et1")->foreignMasterDSIterator()->fwkKey();
         ends.tree->intfStatus("Et1")->foreignMasterDSIs(key, false);
       },
       {false}},
      {"the host publishes its entities again",
       [](Borrowed& ends) {
         ends.link.far->publish(ends.master);
         ends.link.far->publish(ends.clock);
       },
       {true}},
  };
  for (const auto& [what, change, values] : cases) {
    SCOPED_TRACE(what);
    Borrowed ends;
    change(ends);
    ends.link.drain();

    EXPECT_EQ(foreignMasterValues(*ends.tree->intfStatus("Et1")), values);
    EXPECT_EQ(foreignMasterValues(*ends.copy->intfStatus("Et1")), values);
    EXPECT_FALSE(ends.copy->intfStatus("Et1")->foreignMasterDS(ends.master));
    EXPECT_TRUE(ends.copy->defaultDS());
    EXPECT_NE(ends.copy->defaultDS(), ends.clock);
    EXPECT_EQ(ends.link.near.takeErrors(), Errors{});
    EXPECT_EQ(ends.link.far.takeErrors(), Errors{});
  }
}

// Here the host writes its copy of the peer's tree. It keys the map by a record of its own that
// nothing else holds; the peer changes that member, between two drains, and so names its copy of
// the record; then the host lets go of the key while its output is full. The record dies, and its
// release goes out at once, ahead of the map, which waits for room to go whole. The peer reads the
// release while its tree still names the copy, but the host's change is on its way, and what the
// host wrote last must stand on both ends.
TEST(BorrowedKey, TheHostThatWritesTheMapKeepsTheChangeThatLetsItsKeyGo) {
  const struct {
    const char* what;
    bool addsAnother;
    std::multiset<bool> values;
  } cases[] = {
      {"the host removes the key", false, {}},
      {"the host replaces the key", true, {true}},
  };
  for (const auto& [what, addsAnother, values] : cases) {
    SCOPED_TRACE(what);
    Link link{{}, {.bufferLimit = 1}};
    const Ptr<Status> tree = statusFactory("ptp");
    tree->intfStatusIs(port("Et1"));
    const Ptr<Status> copy = link.share(tree);
    const Ptr<IntfStatus> written = copy->intfStatus("Et1");
    written->foreignMasterDSIs(foreignMasterDSFactory(), true);
    link.drain();
    tree->intfStatus("Et1")->foreignMasterDSIs(
        tree->intfStatus("Et1")->foreignMasterDSIterator()->fwkKey(), false);
    link.drain();
    ASSERT_EQ(foreignMasterValues(*written), std::multiset<bool>{false});

    const Ptr<ForeignMasterDS> another = foreignMasterDSFactory();
    written->maxForeignRecordsIs(4);  // which fills the output
    written->foreignMasterDSDelAll();
    if (addsAnother) {
      written->foreignMasterDSIs(another, true);
    }
    link.drain();

    EXPECT_EQ(foreignMasterValues(*written), values);
    EXPECT_EQ(foreignMasterValues(*tree->intfStatus("Et1")), values);
    EXPECT_EQ(bool(written->foreignMasterDS(another)), addsAnother);
    EXPECT_EQ(link.near.takeErrors(), Errors{});
    EXPECT_EQ(link.far.takeErrors(), Errors{});
  }
}

}  // namespace
}  // namespace Trees

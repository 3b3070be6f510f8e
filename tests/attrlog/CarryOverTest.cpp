// The host unpublishes the port data set that is the argument of a port status in the peer's tree,
// while it still owes changes of its copy of that port status. The peer names its copy anew and
// announces the port status again; the host makes that child anew, and the new child takes over
// what the old one owed. What either end writes around that take-over must stand, as it does when
// nothing is named anew.
#include "tests/attrlog/Lent.h"

#include <optional>

namespace Trees {
namespace {

// Near is the peer, whose port status Et2 is made from its copy of the host's port data set and
// holds a record of the peer's own with the value true; far is the host, which holds a copy of the
// tree. Both outputs may be full, so that what the host writes stays owed.
struct RenamedPort {
  explicit RenamedPort(std::size_t limit) : link({.bufferLimit = limit}, {.bufferLimit = limit}) {
    copy = link.share(tree);
    link.far->publish(et2);
    link.drain();
    tree->intfStatusIs(link.near.copy<PortDS>())->foreignMasterDSIs(foreignMasterDSFactory(), true);
    link.drain();
  }

  IntfStatus* peerEt2() const { return tree->intfStatus("Et2").ptr(); }
  IntfStatus* hostEt2() const { return copy->intfStatus("Et2").ptr(); }
  /// The peer's first record, as each end holds it.
  Ptr<ForeignMasterDS> peerRecord() const { return peerEt2()->foreignMasterDSIterator()->fwkKey(); }
  Ptr<ForeignMasterDS> hostRecord() const { return hostEt2()->foreignMasterDSIterator()->fwkKey(); }

  Link link;
  Ptr<Status> tree = statusFactory("ptp");
  Ptr<Status> copy;
  Ptr<PortDS> et2 = port("Et2");
};

// An observer of the host's copy of the tree writes the port status made anew as it arrives, after
// the host's own write of the old one. The observer's write is the later, and stands.
TEST(CarryOver, AnObserversWriteOfTheChildMadeAnewOutlastsWhatTheOldOneOwed) {
  const Ptr<ForeignMasterDS> added = foreignMasterDSFactory();
  using Change = void (*)(IntfStatus&, const Ptr<ForeignMasterDS>&);
  const struct {
    const char* what;
    Change host;
    Change observer;
    int maxForeignRecords;
    std::multiset<bool> values;
  } cases[] = {
      {"a value",
       [](IntfStatus& status, const Ptr<ForeignMasterDS>&) { status.maxForeignRecordsIs(3); },
       [](IntfStatus& status, const Ptr<ForeignMasterDS>&) { status.maxForeignRecordsIs(7); },
       7,
       {true}},
      {"a member of the map",
       [](IntfStatus& status, const Ptr<ForeignMasterDS>& record) {
         status.foreignMasterDSIs(record, false);
       },
       [](IntfStatus& status, const Ptr<ForeignMasterDS>& record) {
         status.foreignMasterDSIs(record, true);
       },
       0,
       {true, true}},
  };
  for (const std::size_t limit : {SIZE_MAX, std::size_t{1}}) {
    for (const auto& [what, host, observer, maxForeignRecords, values] : cases) {
      SCOPED_TRACE(testing::Message() << what << " " << limit);
      RenamedPort ends(limit);
      Recorder<Status> watcher(ends.copy);
      bool wrote = false;
      watcher.reaction = [&] {
        IntfStatus* made = ends.hostEt2();
        if (!wrote && made && made->portDS() != ends.et2) {
          wrote = true;
          observer(*made, added);
        }
      };
      ends.link.far->unpublish(ends.et2);
      host(*ends.hostEt2(), added);
      ends.link.drain();
      watcher.reaction = nullptr;

      ASSERT_TRUE(wrote);
      ASSERT_TRUE(ends.peerEt2() && ends.hostEt2());
      EXPECT_EQ(ends.peerEt2()->maxForeignRecords(), maxForeignRecords);
      EXPECT_EQ(ends.hostEt2()->maxForeignRecords(), maxForeignRecords);
      EXPECT_EQ(foreignMasterValues(*ends.peerEt2()), values);
      EXPECT_EQ(foreignMasterValues(*ends.hostEt2()), values);
      EXPECT_EQ(ends.link.near.takeErrors(), Errors{});
      EXPECT_EQ(ends.link.far.takeErrors(), Errors{});
    }
  }
}

}  // namespace
}  // namespace Trees

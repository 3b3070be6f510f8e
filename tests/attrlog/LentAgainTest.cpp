// A foreign master record of the host's that the peer keys a port status by, and that the host
// unpublishes and publishes again before the peer's new name of its old copy has arrived. The peer
// then holds two records in the map, its copy named anew and its copy of the record that is back;
// the host's copy holds the record itself and its copy of the peer's. Once the bytes have drained,
// whatever the host then does with the key of its own record must leave both ends alike.
#include "tests/attrlog/Lent.h"

namespace Trees {
namespace {

// Near is the peer, whose tree it is; far is the host, which lends the record. The peer keys Et1
// by its new copy with the value that its old one has, so the host's copy of Et1 sees no change of
// the key that its own record stands for. The host then removes that key, with the record on the
// stream, or after unpublishing it once more; either way the peer's copy named anew the first time
// is another key, which stays.
TEST(LentAgain, TheHostsRemovalOfTheRecordThatIsBackRemovesOnlyThat) {
  const struct {
    const char* when;
    bool unpublishesFirst;
  } moments[] = {{"while the record is on the stream", false},
                 {"after unpublishing it again", true}};
  for (const auto& [when, unpublishesFirst] : moments) {
    for (const std::size_t limit : {SIZE_MAX, std::size_t{1}}) {
      SCOPED_TRACE(testing::Message() << when << " " << limit);
      Lent ends(limit);
      ends.link.far->unpublish(ends.master);
      ends.link.far->publish(ends.master);
      // Only as far as the peer's copy of the record that is back.
      for (int i = 0;
           i < End::maxSteps && ends.link.near.copy<ForeignMasterDS>() == ends.borrowed &&
           ends.link.far.wantsToSend();
           ++i) {
        ends.link.stepBack();
      }
      const Ptr<ForeignMasterDS> again = ends.link.near.copy<ForeignMasterDS>();
      ASSERT_NE(again, ends.borrowed);
      ends.tree->intfStatus("Et1")->foreignMasterDSIs(again, true);
      ends.link.drain();
      ASSERT_EQ(foreignMasterValues(ends.nearEt1()), (std::multiset<bool>{true, true}));
      ASSERT_EQ(foreignMasterValues(ends.farEt1()), (std::multiset<bool>{true, true}));
      ASSERT_TRUE(holds(ends.farEt1(), *ends.master));

      if (unpublishesFirst) {
        ends.link.far->unpublish(ends.master);
      }
      ends.farEt1().foreignMasterDSDel(ends.master);
      ends.link.drain();

      EXPECT_TRUE(holds(ends.nearEt1(), *ends.borrowed));  // the peer's copy named anew stays
      EXPECT_FALSE(holds(ends.nearEt1(), *again));
      EXPECT_EQ(foreignMasterValues(ends.nearEt1()), std::multiset<bool>{true});
      EXPECT_EQ(foreignMasterValues(ends.farEt1()), std::multiset<bool>{true});
      EXPECT_FALSE(holds(ends.farEt1(), *ends.master));
      EXPECT_EQ(ends.link.near.takeErrors(), Errors{});
      EXPECT_EQ(ends.link.far.takeErrors(), Errors{});
    }
  }
}

}  // namespace
}  // namespace Trees

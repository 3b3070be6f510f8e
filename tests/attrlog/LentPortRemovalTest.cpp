// The peer's tree holds a port status made from its copy of the host's port data set, keyed by its
// copies of two of the host's foreign master records; one of them keys another port status too.
// The host unpublishes the port and publishes it again, so that the peer names its copy anew and
// sends the port status again with its state, and then unpublishes the record that two port
// statuses hold, while the peer removes that key from the port status made from the port. The peer
// is the tree's only writer, so its removal must stand on both ends, however the records
// interleave.
#include "tests/attrlog/Lent.h"

namespace Trees {
namespace {

TEST(LentPortRemoval, ThePeersRemovalStandsWhileItsPortStatusComesAgainWithItsState) {
  const struct {
    std::size_t limit;
    const char* steps;  // f: near to far, b: far to near, each as much as one take gives
  } rows[] = {
      {SIZE_MAX, ""}, {SIZE_MAX, "bf"}, {SIZE_MAX, "bfb"}, {SIZE_MAX, "bfbf"},
      {30, ""},       {30, "bf"},       {30, "bfb"},       {30, "fbfb"},
      {1, ""},        {1, "bf"},        {1, "bfbf"},       {1, "bfbfb"},
  };
  for (const auto& [limit, steps] : rows) {
    SCOPED_TRACE(testing::Message() << "limit " << limit << " steps '" << steps << "'");
    Link link({.bufferLimit = limit}, {.bufferLimit = limit});
    const Ptr<Status> tree = statusFactory("ptp");
    tree->intfStatusIs(port("Et1"));
    const Ptr<Status> copy = link.share(tree);
    const Ptr<ForeignMasterDS> kept = foreignMasterDSFactory();
    const Ptr<ForeignMasterDS> removed = foreignMasterDSFactory();
    const Ptr<PortDS> lp1 = port("Lp1");
    link.far->publish(kept);
    link.far->publish(lp1);
    link.drain();
    const Ptr<ForeignMasterDS> keptCopy = link.near.copy<ForeignMasterDS>();
    link.far->publish(removed);
    link.drain();
    const Ptr<ForeignMasterDS> removedCopy = link.near.copy<ForeignMasterDS>();
    tree->intfStatus("Et1")->foreignMasterDSIs(removedCopy, true);
    tree->intfStatusIs(link.near.copy<PortDS>());
    tree->intfStatus("Lp1")->foreignMasterDSIs(removedCopy, true);
    link.drain();
    ASSERT_TRUE(holds(*copy->intfStatus("Lp1"), *removed));

    link.far->unpublish(lp1);
    link.far->publish(lp1);
    tree->intfStatus("Lp1")->foreignMasterDSIs(keptCopy, true);
    for (const char step : std::string(steps)) {
      if (step == 'f') {
        link.stepForth();
      } else {
        link.stepBack();
      }
    }
    link.far->unpublish(removed);
    tree->intfStatus("Lp1")->foreignMasterDSDel(removedCopy);
    link.drain();

    ASSERT_TRUE(tree->intfStatus("Lp1") && copy->intfStatus("Lp1"));
    EXPECT_EQ(foreignMasterValues(*tree->intfStatus("Lp1")), std::multiset<bool>{true});
    EXPECT_EQ(foreignMasterValues(*copy->intfStatus("Lp1")), std::multiset<bool>{true});
    EXPECT_TRUE(holds(*copy->intfStatus("Lp1"), *kept));
    EXPECT_FALSE(holds(*copy->intfStatus("Lp1"), *removed));
    EXPECT_EQ(foreignMasterValues(*tree->intfStatus("Et1")), std::multiset<bool>{true});
    EXPECT_EQ(foreignMasterValues(*copy->intfStatus("Et1")), std::multiset<bool>{true});
    EXPECT_EQ(link.near.takeErrors(), Errors{});
    EXPECT_EQ(link.far.takeErrors(), Errors{});
  }
}

}  // namespace
}  // namespace Trees

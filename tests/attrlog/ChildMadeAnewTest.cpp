// The host unpublishes the port data set that is the argument of a port status in the peer's tree.
// The peer names its copy anew and sends the port status again, under its identifier and with its
// state, and the host makes that child anew. What the host writes to the old child before that
// state arrives is the later change, and must stand on both ends, however full the host's output.
#include "tests/attrlog/Lent.h"

#include <algorithm>

namespace Trees {
namespace {

TEST(ChildMadeAnew, KeepsTheHostsWriteMadeWhileItsStateArrives) {
  const struct {
    const char* output;
    std::size_t limit;
  } rows[] = {
      {"with room", SIZE_MAX},
      {"of one byte", 1},
  };
  for (const auto& [output, limit] : rows) {
    SCOPED_TRACE(output);
    // Near is the peer, whose port status Et2 is made from its copy of the host's port data set;
    // far is the host, which holds a copy of the peer's tree.
    Link link({.bufferLimit = limit}, {.bufferLimit = limit});
    const Ptr<Status> tree = statusFactory("ptp");
    const Ptr<Status> copy = link.share(tree);
    const Ptr<PortDS> et2 = port("Et2");
    link.far->publish(et2);
    link.drain();
    tree->intfStatusIs(link.near.copy<PortDS>())->maxForeignRecordsIs(5);
    link.drain();
    const Ptr<IntfStatus> old = copy->intfStatus("Et2");
    ASSERT_TRUE(old);
    ASSERT_EQ(old->maxForeignRecords(), 5);

    link.far->unpublish(et2);
    ASSERT_EQ(outline(link.stepBack()), Outline{"release"});
    ASSERT_EQ(outline(link.stepForth()), Outline{"again"});
    ASSERT_EQ(outline(link.stepBack()), Outline{"ready"});
    old->maxForeignRecordsIs(3);  // before the peer's port status comes again
    const Link::Traffic traffic = link.drain();

    const Outline forth = outline(traffic.forth);
    EXPECT_NE(std::find(forth.begin(), forth.end(), "264"), forth.end());  // the child again
    const IntfStatus* const peers = tree->intfStatus("Et2").ptr();
    const IntfStatus* const hosts = copy->intfStatus("Et2").ptr();
    ASSERT_TRUE(peers && hosts);
    EXPECT_NE(hosts, old.ptr());  // made anew
    EXPECT_NE(hosts->portDS(), et2);
    EXPECT_EQ(peers->maxForeignRecords(), 3);
    EXPECT_EQ(hosts->maxForeignRecords(), 3);
    EXPECT_EQ(link.near.takeErrors(), Errors{});
    EXPECT_EQ(link.far.takeErrors(), Errors{});
  }
}

}  // namespace
}  // namespace Trees

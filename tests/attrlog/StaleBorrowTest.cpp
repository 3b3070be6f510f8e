// An entity of the host's that the peer once put in a tree of its own, and that has left the stream
// since. The peer has taken that reference away again, so when the host itself puts the entity in
// a copy, nothing but the host's write stands for it, and the peer must get it like any other.
#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

// Near is the peer, whose trees these are; far is the host, whose output is full after each
// record, so that a port status that it adds to a copy is announced with its state, in a pass.
TEST(StaleBorrow, TheHostsOwnKeyReachesThePeerOnceThePeersReferenceIsGone) {
  Link link{{}, {.bufferLimit = 1}};
  const Ptr<Status> tree = statusFactory("ptp");
  tree->intfStatusIs(port("Et1"));
  const Ptr<Status> copy = link.share(tree);
  const Ptr<ForeignMasterDS> master = foreignMasterDSFactory();
  link.far->publish(master);
  link.drain();

  // The peer borrows the host's entity for its tree, and gives it back.
  tree->intfStatus("Et1")->foreignMasterDSIs(link.near.copy<ForeignMasterDS>(), true);
  link.drain();
  tree->intfStatus("Et1")->foreignMasterDSDelAll();
  link.drain();
  link.far->unpublish(master);
  link.drain();
  ASSERT_EQ(foreignMasterValues(*copy->intfStatus("Et1")), std::multiset<bool>{});

  // Now the host writes it into a copy, in a port status that reaches the peer whole.
  copy->intfStatus("Et1")->maxForeignRecordsIs(4);  // which fills the output
  const Ptr<IntfStatus> added = copy->intfStatusIs(port("Et2"));
  added->foreignMasterDSIs(master, false);
  link.drain();

  ASSERT_TRUE(tree->intfStatus("Et2"));
  EXPECT_EQ(foreignMasterValues(*copy->intfStatus("Et2")), std::multiset<bool>{false});
  EXPECT_EQ(foreignMasterValues(*tree->intfStatus("Et2")), std::multiset<bool>{false});
  EXPECT_EQ(link.near.takeErrors(), Errors{});
  EXPECT_EQ(link.far.takeErrors(), Errors{});
}

}  // namespace
}  // namespace Trees

// The host of a copy of a status watches it, and whenever a port status leaves, makes it again at
// once from a port of its own, as a daemon does that holds on to its ports. The peer then replaces
// that port status with one made from another port: its removal and the new child arrive together,
// outside any state. The observer puts its own port status back on hearing of the removal, and
// again when the new child's record takes that one's place. The host's is the last write to the
// key, so it stands on both ends, and neither end reports an error.
#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

// Makes the port status again from the host's port whenever its key is free.
struct PutsBack : Status::Notifiee {
  void onIntfStatus(Ptp::Model::Passed<Lorvan::IntfId> key) override {
    Status& status = *notifier();
    if (key == own->intf() && !status.intfStatus(key)) {
      ++putBacks;
      status.intfStatusIs(own);
    }
  }
  Ptr<PortDS> own;
  int putBacks = 0;
};

TEST(PutBackPortStatus, TheHostsPortStatusStandsAgainstThePeersNewOne) {
  for (const std::size_t limit : {SIZE_MAX, std::size_t{40}}) {
    SCOPED_TRACE(testing::Message() << "limit " << limit);
    Link link;
    const auto status = statusFactory("ptp");
    status->intfStatusIs(port("Et1"));
    const auto copy = link.share(status);
    ASSERT_TRUE(copy->intfStatus("Et1"));
    const auto putsBack = Vek::make<PutsBack>();
    putsBack->own = portDSFactory("Et1", PortIdentity(ClockIdentity(7), 1));
    putsBack->notifierIs(copy);
    putsBack->isRegisteredNotifieeIs(true);

    status->intfStatusDel("Et1");
    const auto replacement = portDSFactory("Et1", PortIdentity(ClockIdentity(9), 2));
    status->intfStatusIs(replacement);
    while (link.near.wantsToSend()) {  // both records reach the copy before it answers
      link.stepForth(limit);
    }
    link.drain();

    EXPECT_EQ(putsBack->putBacks, 2);
    ASSERT_TRUE(copy->intfStatus("Et1"));
    EXPECT_EQ(copy->intfStatus("Et1")->portDS(), putsBack->own);
    ASSERT_TRUE(status->intfStatus("Et1"));
    const auto held = status->intfStatus("Et1")->portDS();
    ASSERT_TRUE(held);
    EXPECT_NE(held, replacement);
    EXPECT_EQ(held->portIdentity(), PortIdentity(ClockIdentity(7), 1));
    EXPECT_EQ(link.near.takeErrors(), Errors{});
    EXPECT_EQ(link.far.takeErrors(), Errors{});
  }
}

}  // namespace
}  // namespace Trees

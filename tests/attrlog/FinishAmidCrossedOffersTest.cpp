// A stream finished while a relay's offer and its host's cross. The relay's copy of a status comes
// anew from a source upstream and the relay offers it to the status's host, whose record names a
// data set of the relay's that the relay lets go meanwhile, so the host offers its references
// again: both give way. The host writes, and one end or both finish the stream at once. The write
// came before the finish, so it stands on both ends of the stream and on the source, and both ends
// close without an error.
#include "tests/attrlog/Crossing.h"

namespace Trees {
namespace {

enum class Finisher { host, relay, both };

struct Case {
  const char* name;
  bool relayHasReadTheHost;  // when the host writes and the stream is finished
  Finisher finisher;
};

const Case cases[] = {
    {"the host, as the offers cross", false, Finisher::host},
    {"the relay, as the offers cross", false, Finisher::relay},
    {"both, as the offers cross", false, Finisher::both},
    {"the host, once both have given way", true, Finisher::host},
    {"the relay, once both have given way", true, Finisher::relay},
    {"both, once both have given way", true, Finisher::both},
};

TEST(FinishAmidCrossedOffers, TheHostsWriteStandsAndBothEndsClose) {
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Crossing stage;
    Link& guest = stage.guest;
    Link& upstream = stage.upstream;
    const auto [relays, hosts] = stage.cross();
    guest.near->receive(relays);
    guest.far->receive(hosts);
    if (test.relayHasReadTheHost) {
      guest.far->receive(guest.near.take());
    }

    stage.own->tcTimestampMaskIs(5);
    if (test.finisher != Finisher::relay) {
      guest.near->finish();
    }
    if (test.finisher != Finisher::host) {
      guest.far->finish();
    }
    int steps = 0;
    for (; steps < End::maxSteps && (guest.near.wantsToSend() || guest.far.wantsToSend() ||
                                     upstream.near.wantsToSend() || upstream.far.wantsToSend());
         ++steps) {
      guest.stepForth();
      guest.stepBack();
      upstream.stepForth();
      upstream.stepBack();
    }
    EXPECT_LT(steps, End::maxSteps);

    EXPECT_FALSE(guest.near->isOpen());
    EXPECT_FALSE(guest.far->isOpen());
    stage.expectEveryTreeHolds(5);
    EXPECT_EQ(stage.own->defaultDS(), stage.borrowed[0]);
    stage.expectNoErrors();
  }
}

}  // namespace
}  // namespace Trees

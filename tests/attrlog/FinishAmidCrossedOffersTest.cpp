// A stream finished while a relay's offer and its host's cross. The relay's copy of a status comes
// anew from a source upstream and the relay offers it to the status's host, whose record names a
// data set of the relay's that the relay lets go meanwhile, so the host offers its references
// again: both give way. The host writes, and one end or both finish the stream at once. The write
// came before the finish, so it stands on both ends of the stream and on the source, and both ends
// close without an error.
#include "tests/attrlog/Trees.h"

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
    Link guest;     // near: the status's host; far: the relay
    Link upstream;  // near: a source of a status of that name; far: the relay
    const auto own = statusFactory("ptp");
    const auto relayed = guest.share(own);
    ASSERT_TRUE(relayed);
    const auto lent = defaultDSFactory();
    guest.far->publish(lent);
    guest.drain();
    const auto borrowed = guest.near.copy<DefaultDS>();
    ASSERT_TRUE(borrowed);

    own->defaultDSIs(borrowed);
    guest.far->unpublish(lent);
    upstream.far->takeOver(relayed);
    const auto source = statusFactory("ptp");
    source->tcTimestampMaskIs(3);
    upstream.near->publish(source);
    upstream.drain();
    const Bytes relays = guest.far.take();
    ASSERT_THAT(outline(relays), testing::IsSupersetOf({"release", "passesOn"}));
    const Bytes hosts = guest.near.take();
    ASSERT_THAT(outline(hosts), testing::Contains("260"));
    guest.near->receive(relays);
    if (test.relayHasReadTheHost) {
      guest.far->receive(hosts);
      guest.far->receive(guest.near.take());
    } else {
      guest.far->receive(hosts);
    }

    own->tcTimestampMaskIs(5);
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
    EXPECT_EQ(own->tcTimestampMask(), 5U);
    EXPECT_EQ(relayed->tcTimestampMask(), 5U);
    EXPECT_EQ(source->tcTimestampMask(), 5U);
    EXPECT_EQ(own->defaultDS(), borrowed);
    EXPECT_EQ(guest.near.takeErrors(), Errors{});
    EXPECT_EQ(guest.far.takeErrors(), Errors{});
    EXPECT_EQ(upstream.near.takeErrors(), Errors{});
    EXPECT_EQ(upstream.far.takeErrors(), Errors{});
  }
}

}  // namespace
}  // namespace Trees

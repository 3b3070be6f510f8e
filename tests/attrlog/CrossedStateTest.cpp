// A record of a state that names the copy's own entity, and crosses that entity's release. The copy
// leaves alone what it has written while the state arrives, so the record would have changed
// nothing there; and the write that let the entity go follows the release, once the state is sent.
#include "tests/attrlog/Crossing.h"

namespace Trees {
namespace {

// Far lends near a clock, which near's root refers to when near publishes it. While the root's
// state arrives, far writes its copy's clock, and lets the lent one go: its release goes out at
// once, ahead of the write, which waits for the state to end. Near reads the release before that
// write, and far sends the write before it reads what near sends after the state; so each end's
// record reaches the other after it has sent its own. What far wrote must stand on both.
TEST(CrossedState, TheCopysWriteDuringTheStateStandsOnBothEndsAfterItsEntityLeaves) {
  Link link;
  const auto lent = defaultDSFactory();
  lent->priority1Is(7);
  const auto borrowed = lendClock(link, lent);
  ASSERT_TRUE(borrowed);
  const auto source = statusFactory("ptp");
  source->defaultDSIs(borrowed);
  link.near->publish(source);
  deliverUpTo("orphan", link.near, link.far);
  const auto copy = link.far.copy<Status>();
  ASSERT_TRUE(copy);

  const auto written = defaultDSFactory();
  written->priority1Is(9);
  copy->defaultDSIs(written);
  link.far->unpublish(lent);
  deliverUpTo("release", link.far, link.near);
  deliverUpTo("sent", link.near, link.far);
  link.stepBack();  // far's write
  link.drain();

  ASSERT_TRUE(copy->defaultDS());
  EXPECT_EQ(copy->defaultDS()->priority1(), 9);
  EXPECT_EQ(copy->defaultDS(), written);
  ASSERT_TRUE(source->defaultDS());
  EXPECT_EQ(source->defaultDS()->priority1(), 9);
  EXPECT_EQ(link.near.takeErrors(), Errors{});
  EXPECT_EQ(link.far.takeErrors(), Errors{});
}

// The mirror image: the state is a relay's, of its copy, and the host whose entity it is writes.
// The relay's copy of a status comes anew from a source upstream, so the relay sends it to the
// status's host in a state, which names the host's data set that the copy holds. Before that record
// arrives, the host writes its status and lets the data set go: the release goes out at once, the
// write waits for the state to end. The relay's record has crossed the release, and the relay sends
// the reference again; as the record was part of a state, so is what it sends, and the host's write
// stands on every end.
TEST(CrossedState, TheHostsWriteDuringARelaysStateStandsOnEveryEndAfterItsEntityLeaves) {
  Link guest;     // near: the status's host; far: the relay
  Link upstream;  // near: a source of a status of that name; far: the relay
  const auto own = statusFactory("ptp");
  const auto relayed = guest.share(own);
  ASSERT_TRUE(relayed);
  upstream.far->takeOver(relayed);
  const auto source = statusFactory("ptp");
  source->currentDSIs(currentDSFactory());
  source->tcTimestampMaskIs(3);
  upstream.near->publish(source);
  upstream.drain();
  ASSERT_TRUE(relayed->currentDS());

  own->currentDSIs(currentDSFactory());  // before the host has read the relay's word again
  guest.stepForth();
  ASSERT_EQ(relayed->currentDS(), guest.far.copy<CurrentDS>());
  deliverUpTo("passesOn", guest.far, guest.near);
  deliverUpTo("ready", guest.near, guest.far);
  const Bytes state = guest.far.take();
  ASSERT_THAT(outline(state), testing::Contains("261"));
  own->currentDSIs(nullptr);
  deliverUpTo("release", guest.near, guest.far);
  guest.near->receive(state);
  const Bytes write = guest.near.take();
  ASSERT_THAT(outline(write), testing::Contains("261"));
  guest.stepBack();  // what the relay sends as it reads the release
  guest.far->receive(write);
  guest.drain();
  upstream.drain();

  EXPECT_FALSE(own->currentDS());
  EXPECT_FALSE(relayed->currentDS());
  EXPECT_FALSE(source->currentDS());
  EXPECT_EQ(own->tcTimestampMask(), 3U);
  EXPECT_EQ(guest.near.takeErrors(), Errors{});
  EXPECT_EQ(guest.far.takeErrors(), Errors{});
  EXPECT_EQ(upstream.near.takeErrors(), Errors{});
  EXPECT_EQ(upstream.far.takeErrors(), Errors{});
}

// Both ends begin a state at once. A relay's copy of a status comes anew from a source upstream,
// and the relay offers it to the status's host; the host, whose record names the relay's data set
// and crosses that data set's release, offers its references again. Each reads the other's offer
// while waiting for an answer to its own, and gives way. The host then writes while the relay's
// state is on its way. What the relay gave up passes the source's state on, which is no write: it
// comes again as a state, so the host's write stands on every end.
TEST(CrossedState, AHostsWriteStandsWhenARelayHasGivenWayToItsState) {
  Crossing stage;
  const auto [relays, hosts] = stage.cross();
  EXPECT_EQ(stage.relayed->tcTimestampMask(), 3U);
  stage.guest.near->receive(relays);
  const Bytes givesWay = stage.guest.near.take();
  ASSERT_THAT(outline(givesWay), testing::IsSupersetOf({"again", "sent", "ready"}));
  stage.guest.far->receive(hosts);
  stage.guest.far->receive(givesWay);
  stage.own->tcTimestampMaskIs(5);
  stage.guest.drain();
  stage.upstream.drain();

  stage.expectEveryTreeHolds(5);
  EXPECT_EQ(stage.own->defaultDS(), stage.borrowed[0]);
  ASSERT_TRUE(stage.relayed->defaultDS());
  stage.expectNoErrors();
}

}  // namespace
}  // namespace Trees

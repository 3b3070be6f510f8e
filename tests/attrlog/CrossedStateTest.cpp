// A record of a state that names the copy's own entity, and crosses that entity's release. The copy
// leaves alone what it has written while the state arrives, so the record would have changed
// nothing there; and the write that let the entity go follows the release, once the state is sent.
#include "tests/attrlog/Trees.h"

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

}  // namespace
}  // namespace Trees

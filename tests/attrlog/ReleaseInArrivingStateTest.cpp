// A relay's peer names the relay's entity in its own tree, and that record crosses the entity's
// release while the relay is passing on a state of the tree that it has taken over from a source.
#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

// The guest's status was in step with the relay's copy when the relay takes that copy over from
// the source, whose state it passes on to the guest. The guest's reference to the relay's clock
// crosses the clock's release, so the guest names it anew. That is no write of the rest of its
// tree: it must leave alone what the source's state brings, and only what the guest itself has
// written may stand against it. The guest has written only the clock, so every other value is the
// source's on all three hosts, and the source's own status keeps what it holds.
TEST(ReleaseInArrivingState, ANameSentAgainLeavesTheSourcesValuesToTheSource) {
  Link onward;  // near: the guest; far: the relay
  const auto own = statusFactory("ptp");
  const auto guestsCurrent = currentDSFactory();
  guestsCurrent->meanPathDelayIs(2);
  own->currentDSIs(guestsCurrent);
  const auto relayed = onward.share(own);
  const auto lent = defaultDSFactory();
  onward.far->publish(lent);
  onward.drain();
  const auto borrowed = onward.near.copy<DefaultDS>();
  ASSERT_TRUE(borrowed);

  const auto source = statusFactory("ptp");
  source->enabledIs(true);
  const auto sourcesCurrent = currentDSFactory();
  sourcesCurrent->meanPathDelayIs(5);
  source->currentDSIs(sourcesCurrent);
  own->defaultDSIs(borrowed);  // not yet read by the relay
  Link upstream;               // near: the source; far: the relay
  upstream.far->takeOver(relayed);
  upstream.near->publish(source);
  upstream.drain();             // the relay asks the guest to hold its changes again
  onward.far->unpublish(lent);  // a release that the guest's reference crosses
  drainBoth(upstream, onward);

  EXPECT_TRUE(source->enabled());
  EXPECT_EQ(source->currentDS(), sourcesCurrent);
  for (const auto& status : {relayed, own}) {
    EXPECT_TRUE(status->enabled());
    ASSERT_TRUE(status->currentDS());
    EXPECT_EQ(status->currentDS()->meanPathDelay(), 5);
  }
}

}  // namespace
}  // namespace Trees

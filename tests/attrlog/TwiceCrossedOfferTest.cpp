// A relay's offer that passes a source's state on, crossed twice by the host's offers. Each time
// the host's record names a data set of the relay's that the relay lets go meanwhile, so the host
// offers its references again just as the relay offers its state; both give way. The relay's state
// passes the source's on and is no write, so however often it gives way, it must not reach the host
// as plain changes that cross what the host writes: the host's write stands on every end.
#include "tests/attrlog/Crossing.h"

namespace Trees {
namespace {

TEST(TwiceCrossedOffer, AHostsWriteStandsWhenTheRelaysOfferAgainCrossesTheHostsToo) {
  Crossing stage(2);
  ASSERT_EQ(stage.borrowed.size(), 2U);
  Link& guest = stage.guest;

  // The first crossing: the host names the first data set as the relay lets it go and offers the
  // source's state.
  const auto [relays, hosts] = stage.cross(0);
  ASSERT_EQ(stage.relayed->tcTimestampMask(), 3U);
  guest.near->receive(relays);  // the host offers its references again, and gives way
  guest.far->receive(hosts);
  deliverUpTo("again", guest.near, guest.far);  // the relay gives way

  // The second crossing: the relay lets the second data set go before it offers again, and the
  // host names that one once the relay's first state has ended.
  stage.own->defaultDSIs(stage.borrowed[1]);  // held while the relay's state arrives
  guest.far->unpublish(stage.lentSets[1]);
  guest.far->receive(guest.near.take());  // the host's giving way; the relay offers again
  deliverUpTo("sent", guest.far, guest.near);
  const Bytes hostsAgain = guest.near.take();
  ASSERT_THAT(outline(hostsAgain), testing::Contains("260"));
  const Bytes relaysAgain = guest.far.take();
  ASSERT_THAT(outline(relaysAgain), testing::IsSupersetOf({"release", "passesOn"}));
  guest.near->receive(relaysAgain);
  stage.own->tcTimestampMaskIs(5);
  guest.far->receive(hostsAgain);
  guest.drain();
  stage.upstream.drain();

  stage.expectEveryTreeHolds(5);
  EXPECT_EQ(stage.own->defaultDS(), stage.borrowed[1]);
  stage.expectNoErrors();
}

}  // namespace
}  // namespace Trees

// A relay's offer that passes a source's state on, crossed twice by the host's offers. Each time
// the host's record names a data set of the relay's that the relay lets go meanwhile, so the host
// offers its references again just as the relay offers its state; both give way. The relay's state
// passes the source's on and is no write, so however often it gives way, it must not reach the host
// as plain changes that cross what the host writes: the host's write stands on every end.
#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

std::vector<Ptr<DefaultDS>> defaultDSCopies(const End& end) {
  std::vector<Ptr<DefaultDS>> found;
  for (const auto& copy : end.copies) {
    if (auto typed = Vek::dynamicCast<DefaultDS>(copy)) {
      found.push_back(typed);
    }
  }
  return found;
}

TEST(TwiceCrossedOffer, AHostsWriteStandsWhenTheRelaysOfferAgainCrossesTheHostsToo) {
  Link guest;     // near: the status's host; far: the relay
  Link upstream;  // near: a source of a status of that name; far: the relay
  const auto own = statusFactory("ptp");
  const auto relayed = guest.share(own);
  ASSERT_TRUE(relayed);
  const auto firstLent = defaultDSFactory();
  const auto secondLent = defaultDSFactory();
  guest.far->publish(firstLent);
  guest.far->publish(secondLent);
  guest.drain();
  const auto borrowed = defaultDSCopies(guest.near);
  ASSERT_EQ(borrowed.size(), 2U);

  // The first crossing: the host names the first data set as the relay lets it go and offers the
  // source's state.
  own->defaultDSIs(borrowed[0]);
  guest.far->unpublish(firstLent);
  upstream.far->takeOver(relayed);
  const auto source = statusFactory("ptp");
  source->tcTimestampMaskIs(3);
  upstream.near->publish(source);
  upstream.drain();
  ASSERT_EQ(relayed->tcTimestampMask(), 3U);
  const Bytes relays = guest.far.take();
  ASSERT_THAT(outline(relays), testing::IsSupersetOf({"release", "passesOn"}));
  const Bytes hosts = guest.near.take();
  ASSERT_THAT(outline(hosts), testing::Contains("260"));
  guest.near->receive(relays);  // the host offers its references again, and gives way
  guest.far->receive(hosts);
  deliverUpTo("again", guest.near, guest.far);  // the relay gives way

  // The second crossing: the relay lets the second data set go before it offers again, and the
  // host names that one once the relay's first state has ended.
  own->defaultDSIs(borrowed[1]);  // held while the relay's state arrives
  guest.far->unpublish(secondLent);
  guest.far->receive(guest.near.take());  // the host's giving way; the relay offers again
  deliverUpTo("sent", guest.far, guest.near);
  const Bytes hostsAgain = guest.near.take();
  ASSERT_THAT(outline(hostsAgain), testing::Contains("260"));
  const Bytes relaysAgain = guest.far.take();
  ASSERT_THAT(outline(relaysAgain), testing::IsSupersetOf({"release", "passesOn"}));
  guest.near->receive(relaysAgain);
  own->tcTimestampMaskIs(5);
  guest.far->receive(hostsAgain);
  guest.drain();
  upstream.drain();

  EXPECT_EQ(own->tcTimestampMask(), 5U);
  EXPECT_EQ(relayed->tcTimestampMask(), 5U);
  EXPECT_EQ(source->tcTimestampMask(), 5U);
  EXPECT_EQ(own->defaultDS(), borrowed[1]);
  EXPECT_EQ(guest.near.takeErrors(), Errors{});
  EXPECT_EQ(guest.far.takeErrors(), Errors{});
  EXPECT_EQ(upstream.near.takeErrors(), Errors{});
  EXPECT_EQ(upstream.far.takeErrors(), Errors{});
}

}  // namespace
}  // namespace Trees

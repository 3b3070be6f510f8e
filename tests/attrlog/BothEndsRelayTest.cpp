// Both ends of a stream relay the same status. Each takes its own over on a stream from a source
// upstream, so each receives a state there and offers it to the other at once: the offers cross,
// and both give way. Each still has a state to pass on and offers it again, but not a third time,
// or they would cross again and again and the stream would never go idle. Both sources send equal
// values, so there is nothing to arbitrate: once the bytes have drained, every tree holds them.
#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

TEST(BothEndsRelay, OffersThatCrossEndAndEveryTreeAgrees) {
  Link guest;  // near: a host that has published its status; far: the relay of a copy of it
  Link left;   // near: a source of a status of that name; far: the host
  Link right;  // near: a source of a status of that name; far: the relay
  const auto own = statusFactory("ptp");
  const auto relayed = guest.share(own);
  ASSERT_TRUE(relayed);
  left.far->takeOver(own);
  right.far->takeOver(relayed);
  const auto leftSource = statusFactory("ptp");
  leftSource->tcTimestampMaskIs(3);
  const auto rightSource = statusFactory("ptp");
  rightSource->tcTimestampMaskIs(3);
  left.near->publish(leftSource);
  right.near->publish(rightSource);
  drainBoth(left, right);
  ASSERT_EQ(own->tcTimestampMask(), 3U);
  ASSERT_EQ(relayed->tcTimestampMask(), 3U);

  int steps = 0;
  for (; steps < 10000 &&
         (guest.near.wantsToSend() || guest.far.wantsToSend() || left.near.wantsToSend() ||
          left.far.wantsToSend() || right.near.wantsToSend() || right.far.wantsToSend());
       ++steps) {
    for (Link* link : {&guest, &left, &right}) {
      link->stepForth();
      link->stepBack();
    }
  }
  EXPECT_LT(steps, 10000) << "the stream between the relays never goes idle";
  EXPECT_TRUE(guest.near->isIdle());
  EXPECT_TRUE(guest.far->isIdle());

  for (const auto& status : {own, relayed, leftSource, rightSource}) {
    EXPECT_EQ(status->tcTimestampMask(), 3U);
  }
  for (End* end : {&guest.near, &guest.far, &left.near, &left.far, &right.near, &right.far}) {
    EXPECT_EQ(end->takeErrors(), Errors{});
  }
}

}  // namespace
}  // namespace Trees

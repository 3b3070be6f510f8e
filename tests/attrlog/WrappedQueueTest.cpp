// A queue's window stays in step around the wrap of its indexes, where the two sides' members may
// stand in different orders.
#include <Ptp/Ptp.h>

#include "tests/support/Link.h"

namespace {

using namespace Ptp;
using namespace Support;

constexpr U32 top = 0xffffffff;

/// The first index, and the one that the next member gets.
std::pair<U32, U32> boundsOf(const PortDS& port) {
  const auto& queue = PortDS::Attr::peerPathDelay::members(port);
  return {queue.firstIndex(), queue.appendIndex()};
}

Vek::Ptr<PortDS> portWith(std::initializer_list<U32> indexes) {
  const auto port = portDSFactory("Et1", {});
  for (const U32 index : indexes) {
    port->peerPathDelayIs(index, 1.0);
  }
  return port;
}

TEST(WrappedQueue, AWindowThatWrapsBeforeItsMembersDoIsFollowed) {
  Link link;
  const auto port = portWith({top - 2});
  const auto copy = link.share(port);
  port->peerPathDelayMetadataIs({top - 2, 1});
  port->peerPathDelayDeq();
  link.drain();
  EXPECT_EQ(boundsOf(*port), std::pair(1U, 1U));
  EXPECT_EQ(boundsOf(*copy), std::pair(1U, 1U));
}

TEST(WrappedQueue, AWindowThatHidesTheWrapIsFollowed) {
  Link link;
  const auto port = portWith({top, 0, 1, 2, 3});
  port->peerPathDelayDel(1);
  port->peerPathDelayIs(1, 1.0);  // goes to the front
  const auto copy = link.share(port);
  EXPECT_EQ(boundsOf(*port), std::pair(1U, 4U));
  EXPECT_EQ(boundsOf(*copy), std::pair(1U, 4U));
}

TEST(WrappedQueue, ACopyThatNeverWrappedMovesTheWindowOfASourceThatDid) {
  Link link;
  const auto port = portWith({2, 7, top, 0});
  port->peerPathDelayDel(top);
  port->peerPathDelayMetadataIs({2, 8});
  const auto copy = link.share(port);
  copy->peerPathDelayDel(7);
  link.drain();
  EXPECT_EQ(boundsOf(*copy), std::pair(2U, 3U));
  EXPECT_EQ(boundsOf(*port), std::pair(2U, 3U));
}

}  // namespace

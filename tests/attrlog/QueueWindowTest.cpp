// A queue's window may be set to anything, even to a next index at or below the last member's. The
// copy must go on from the window that the source's queue goes on from, since a removal travels
// without one.
#include <Ptp/Ptp.h>

#include "tests/support/Link.h"

namespace {

using namespace Ptp;
using namespace Support;

constexpr U32 top = 0xffffffff;

using Bounds = std::pair<U32, U32>;

/// The first index, and the one that the next member gets.
Bounds boundsOf(const PortDS& port) {
  const auto& queue = PortDS::Attr::peerPathDelay::members(port);
  return {queue.firstIndex(), queue.appendIndex()};
}

Bounds windowOf(const PortDS& port) {
  const auto window = port.peerPathDelayMetadata();
  return {window.firstIndex(), window.nextIndex()};
}

// Once the source has removed the member, its queue stands at the next index that it was given.
struct LowWindow {
  const char* name;
  U32 member;
  Bounds window;  // set while the member is there
  bool setsBeforeSharing;
  Bounds bounds;  // on both sides, with the member
  Bounds emptied;
};

// clang-format off
const LowWindow lowWindows[] = {
    {"NearTheTopShared",  top - 1, {993, 1000},  true,  {993, top},         {1000, 1000}},
    {"NearTheTopWritten", top - 1, {993, 1000},  false, {993, top},         {1000, 1000}},
    {"AtTheMember",       5,       {5, 5},       false, {5, 6},             {5, 5}},
    {"Wrapped",           top - 2, {top - 2, 1}, false, {top - 2, top - 1}, {1, 1}},
};
// clang-format on

TEST(QueueWindow, ALowNextIndexMovesTheWindowAlikeWhenTheQueueEmpties) {
  for (const LowWindow& item : lowWindows) {
    SCOPED_TRACE(item.name);
    Link link;
    const auto port = portDSFactory("Et1", {});
    port->peerPathDelayIs(item.member, 1.0);
    Vek::Ptr<PortDS> copy;
    if (item.setsBeforeSharing) {
      port->peerPathDelayMetadataIs({item.window.first, item.window.second});
      copy = link.share(port);
    } else {
      copy = link.share(port);
      port->peerPathDelayMetadataIs({item.window.first, item.window.second});
      link.drain();
    }
    ASSERT_EQ(copy->peerPathDelaySize(), 1U);
    EXPECT_EQ(boundsOf(*port), item.bounds);
    EXPECT_EQ(boundsOf(*copy), item.bounds);

    port->peerPathDelayDel(item.member);
    link.drain();
    EXPECT_EQ(windowOf(*port), item.emptied);
    EXPECT_EQ(windowOf(*copy), item.emptied);
  }
}

}  // namespace

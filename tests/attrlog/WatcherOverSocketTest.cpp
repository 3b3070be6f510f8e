// A watcher on a real socket pair writes to its copy while thousands of ports still arrive, as a
// daemon's tool might as soon as it is handed the copy: the write is refused, the copy comes back,
// and the watcher's stream reports the refusal.
#include <poll.h>

#include "tests/attrlog/Sockets.h"
#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

using Support::SocketStream;

SocketStream& socketOf(const End& end) { return static_cast<SocketStream&>(*end.stream); }

/// Serves both ends in one loop until both are idle.
void runBothUntilIdle(End& first, End& second) {
  for (int round = 0; round < 1000000; ++round) {
    SocketStream& a = socketOf(first);
    SocketStream& b = socketOf(second);
    if (a.isIdle() && b.isIdle()) {
      // Both idle with nothing in flight: a last look for bytes that are still in the sockets.
      pollfd watched[2] = {{a.fd(), a.events(), 0}, {b.fd(), b.events(), 0}};
      if (poll(watched, 2, 50) == 0) {
        return;
      }
    }
    pollfd watched[2] = {{a.fd(), a.events(), 0}, {b.fd(), b.events(), 0}};
    if (poll(watched, 2, 120000) == 0) {
      FAIL() << "the streams are stuck";
    }
    a.handleEvents(watched[0].revents);
    b.handleEvents(watched[1].revents);
  }
  FAIL() << "the streams never settle";
}

TEST(WatcherOverSocket, AWriteInTheEntityHandlerIsRefusedUndoneAndReported) {
  for (const int ports : {10, 3000}) {
    SCOPED_TRACE(ports);
    const auto fds = Support::socketPair();
    End source(Vek::make<SocketStream>(fds[0]));
    End watcher(Vek::make<SocketStream>(fds[1]));
    const auto config = configFactory("ptp");
    config->ttlIs(3);
    for (int number = 0; number < ports; ++number) {
      config->intfConfigIs(Lorvan::IntfId(("Et" + std::to_string(number)).c_str()))->dscpEventIs(7);
    }
    watcher->entityHandlerIs([&](const Ptr<Vek::Entity>& copy) {
      watcher.copies.push_back(copy);
      if (const auto root = Vek::dynamicCast<Config>(copy)) {
        root->ttlIs(9);
      }
    });
    source->publish(config, Flag::readOnlyProxy);
    runBothUntilIdle(source, watcher);
    const auto copy = watcher.copy<Config>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->ttl(), 3);
    EXPECT_EQ(copy->intfConfigSize(), std::size_t(ports));
    EXPECT_THAT(source.takeErrors(), ElementsAre(HasSubstr("write-update from readonly proxy")));
    EXPECT_THAT(watcher.takeErrors(), ElementsAre(HasSubstr("refused")));
  }
}

}  // namespace
}  // namespace Trees

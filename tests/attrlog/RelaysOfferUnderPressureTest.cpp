// Offers of a state that cross between relays and hosts, with a full output and with the bytes
// moved one at a time. However the bytes are cut, the stream between them goes idle, and a host's
// write that follows stands on every end.
#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

struct Pace {
  const char* name;
  std::size_t bufferLimit;
  std::size_t bytesPerStep;
};

const Pace paces[] = {
    {"whole outputs", Vek::NboAttrLog::Out::defaultLimit, SIZE_MAX},
    {"a full output", 1, SIZE_MAX},
    {"one byte at a time", Vek::NboAttrLog::Out::defaultLimit, 1},
    {"a full output, one byte at a time", 1, 1},
};

Vek::NboAttrLog::StreamOptions optionsFor(const Pace& pace) {
  return {.bufferLimit = pace.bufferLimit};
}

/// Steps every link in turn until none has anything to send; the number of rounds that took.
int run(std::initializer_list<Link*> links, std::size_t bytesPerStep, int limit) {
  int rounds = 0;
  const auto busy = [&] {
    for (Link* link : links) {
      if (link->near.wantsToSend() || link->far.wantsToSend()) {
        return true;
      }
    }
    return false;
  };
  for (; rounds < limit && busy(); ++rounds) {
    for (Link* link : links) {
      link->stepForth(bytesPerStep);
      link->stepBack(bytesPerStep);
    }
  }
  return rounds;
}

// Both ends of the stream relay one status, each from a source of its own; the sources differ, so
// the copies may end apart, but the stream must go idle. Then the host at one end writes, alone,
// and that write must reach every tree.
TEST(RelaysOfferUnderPressure, BothEndsRelayGoIdleAndALaterWriteReachesEveryTree) {
  for (const Pace& pace : paces) {
    SCOPED_TRACE(pace.name);
    Link guest(optionsFor(pace), optionsFor(pace));
    Link left(optionsFor(pace), optionsFor(pace));
    Link right(optionsFor(pace), optionsFor(pace));
    const auto own = statusFactory("ptp");
    const auto relayed = guest.share(own);
    ASSERT_TRUE(relayed);
    left.far->takeOver(own);
    right.far->takeOver(relayed);
    const auto leftSource = statusFactory("ptp");
    leftSource->tcTimestampMaskIs(3);
    const auto rightSource = statusFactory("ptp");
    rightSource->tcTimestampMaskIs(4);
    left.near->publish(leftSource);
    right.near->publish(rightSource);

    const int limit = 200000;
    EXPECT_LT(run({&guest, &left, &right}, pace.bytesPerStep, limit), limit)
        << "the streams never go idle";
    for (End* end : {&guest.near, &guest.far, &left.near, &left.far, &right.near, &right.far}) {
      EXPECT_TRUE((*end)->isIdle());
    }

    leftSource->tcTimestampMaskIs(9);
    EXPECT_LT(run({&guest, &left, &right}, pace.bytesPerStep, limit), limit)
        << "the streams never go idle after the write";
    for (const auto& status : {own, relayed, leftSource, rightSource}) {
      EXPECT_EQ(status->tcTimestampMask(), 9U);
    }
    for (End* end : {&guest.near, &guest.far, &left.near, &left.far, &right.near, &right.far}) {
      EXPECT_EQ(end->takeErrors(), Errors{});
    }
  }
}

// A line of four: host, relay, relay, watcher. The link between the relays is cut and made anew:
// the far relay takes its old copy over and passes the new state to the watcher as a state, while
// the watcher writes: once that copy has begun to arrive, so that the write is no longer one that
// the take-over may overwrite. Then each host in turn writes, with a drain between. Every tree must
// agree each time.
TEST(RelaysOfferUnderPressure, ALineOfFourAgreesAfterACutWhileTheWatcherWrites) {
  for (const Pace& pace : paces) {
    SCOPED_TRACE(pace.name);
    Link first(optionsFor(pace), optionsFor(pace));  // near: host; far: first relay
    auto middle = std::make_unique<Link>(optionsFor(pace), optionsFor(pace));
    Link last(optionsFor(pace), optionsFor(pace));  // near: second relay; far: watcher
    const int limit = 200000;
    const auto own = statusFactory("ptp");
    own->tcTimestampMaskIs(1);
    const auto atFirst = first.share(own);
    ASSERT_TRUE(atFirst);
    const auto atSecond = middle->share(atFirst);
    ASSERT_TRUE(atSecond);
    const auto atWatcher = last.share(atSecond);
    ASSERT_TRUE(atWatcher);
    ASSERT_EQ(atWatcher->tcTimestampMask(), 1U);

    middle->near->receiveEnd();  // the cut
    middle->far->receiveEnd();
    middle->near.takeErrors();
    middle->far.takeErrors();
    middle = std::make_unique<Link>(optionsFor(pace), optionsFor(pace));
    own->tcTimestampMaskIs(2);
    EXPECT_LT(run({&first}, pace.bytesPerStep, limit), limit);
    middle->far->takeOver(atSecond);
    middle->near->publish(atFirst);
    deliverUpTo("orphan", middle->near, middle->far);  // the second relay's copy now arrives
    for (int step = 0; step < 3; ++step) {
      middle->stepForth(pace.bytesPerStep);
      middle->stepBack(pace.bytesPerStep);
      last.stepForth(pace.bytesPerStep);
    }
    atWatcher->tcTimestampMaskIs(7);
    EXPECT_LT(run({&first, middle.get(), &last}, pace.bytesPerStep, limit), limit);
    for (const auto& status : {own, atFirst, atSecond, atWatcher}) {
      EXPECT_EQ(status->tcTimestampMask(), 7U);
    }

    const std::vector<Ptr<Status>> hosts = {own, atFirst, atSecond, atWatcher};
    for (std::size_t writer = 0; writer < hosts.size(); ++writer) {
      SCOPED_TRACE(writer);
      hosts[writer]->tcTimestampMaskIs(10 + writer);
      EXPECT_LT(run({&first, middle.get(), &last}, pace.bytesPerStep, limit), limit);
      for (const auto& status : hosts) {
        EXPECT_EQ(status->tcTimestampMask(), 10 + writer);
      }
    }
    for (End* end : {&first.near, &first.far, &middle->near, &middle->far, &last.near, &last.far}) {
      EXPECT_EQ(end->takeErrors(), Errors{});
    }
  }
}

}  // namespace
}  // namespace Trees

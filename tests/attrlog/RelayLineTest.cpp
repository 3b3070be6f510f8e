// A line of hosts on real sockets, as daemons run them: a source, two relays and a host at the end
// whose observer writes as the children arrive, with a slow reader, thousands of ports and a finish
// in the order that the README gives.
#include <poll.h>

#include <functional>
#include <set>

#include "tests/attrlog/Sockets.h"
#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

using Support::SocketStream;

std::string stateOf(const Config& config) {
  std::string state = std::to_string(config.priority1()) + "/" + std::to_string(config.ttl());
  for (auto intf = config.intfConfigIterator(); intf; ++intf) {
    state += " " + std::string(intf->fwkKey().stringValue().view()) +
             (intf->enabled() ? "+" : "-") + std::to_string(intf->dscpEvent());
  }
  return state;
}

Lorvan::IntfId intfNamed(int number) { return Lorvan::IntfId(Vek::format("Et%d", number)); }

/// One socket pair's two ends.
struct Hop {
  Hop()
      : fds(Support::socketPair()),
        near(Vek::make<SocketStream>(fds[0])),
        far(Vek::make<SocketStream>(fds[1])) {}
  std::array<int, 2> fds;
  End near;
  End far;
};

SocketStream& socketOf(const End& end) { return static_cast<SocketStream&>(*end.stream); }

// Each relay publishes onward each root that arrives. The last host's observer enables each
// child whose number ends in 7 and removes each one whose number ends in 3, as it arrives. The
// source goes on changing meanwhile, and then the streams finish from the source onward, each once
// the one before it has closed. Every host must end with the source's state, and no stream may
// report an error.
TEST(RelayLine, OverSocketsEveryHostEndsWithTheSourcesState) {
  constexpr int ports = 3000;
  Hop hops[3];
  for (int hop = 0; hop < 2; ++hop) {
    End& relayIn = hops[hop].far;
    End& relayOut = hops[hop + 1].near;
    relayIn->entityHandlerIs([&relayIn, &relayOut](const Ptr<Vek::Entity>& copy) {
      relayIn.copies.push_back(copy);
      if (Vek::dynamicCast<Config>(copy)) {
        relayOut->publish(copy);
      }
    });
  }
  struct Reactor : Config::Notifiee {
    void onIntfConfig(Lorvan::IntfId intf) override {
      const std::string name(intf.stringValue().view());
      if (!active || !notifier()->intfConfig(intf) || !seen.insert(name).second) {
        return;
      }
      if (name.back() == '7') {
        notifier()->intfConfig(intf)->enabledIs(true);
      } else if (name.back() == '3') {
        notifier()->intfConfigDel(intf);
      }
    }
    bool active = true;
    std::set<std::string> seen;
  } reactor;
  End& last = hops[2].far;
  last->entityHandlerIs([&](const Ptr<Vek::Entity>& copy) {
    last.copies.push_back(copy);
    if (const auto config = Vek::dynamicCast<Config>(copy)) {
      reactor.notifierIs(config);
      reactor.isRegisteredNotifieeIs(true);
    }
  });

  const auto source = configFactory("ptp");
  for (int number = 0; number < ports; ++number) {
    source->intfConfigIs(intfNamed(number))->dscpEventIs(U8(number % 50));
  }
  std::vector<End*> ends;
  for (Hop& hop : hops) {
    ends.push_back(&hop.near);
    ends.push_back(&hop.far);
  }
  int round = 0;
  // The last host reads one round in four.
  const auto serve = [&](int timeoutMs) {
    ++round;
    std::vector<pollfd> watched;
    std::vector<End*> served;
    for (End* end : ends) {
      if (end->stream && end->stream->isOpen() && (end != &last || round % 4 == 0)) {
        watched.push_back({socketOf(*end).fd(), socketOf(*end).events(), 0});
        served.push_back(end);
      }
    }
    const int ready = poll(watched.data(), watched.size(), timeoutMs);
    for (std::size_t at = 0; at < served.size(); ++at) {
      socketOf(*served[at]).handleEvents(watched[at].revents);
    }
    return ready;
  };
  const auto isIdle = [&] {
    return std::ranges::all_of(ends, [](End* end) { return (*end)->isIdle(); });
  };

  hops[0].near->publish(source);
  for (int step = 0; step < 200000 && !(last.wholes.size() == 1 && isIdle() && serve(0) == 0);
       ++step) {
    if (step < 400 && step % 4 == 0) {
      const int number = (step * 37) % ports;
      if (source->intfConfig(intfNamed(number))) {
        source->intfConfigDel(intfNamed(number));
      } else {
        source->intfConfigIs(intfNamed(number));
      }
      source->ttlIs(U8(step % 200));
    }
    serve(20);
  }
  ASSERT_EQ(last.wholes.size(), 1U);
  int enabled = 0;
  for (const IntfConfig& child : source->intfConfigIterator()) {
    enabled += child.enabled() ? 1 : 0;
  }
  EXPECT_GE(enabled, 250) << "the last host's writes have reached the source";
  const auto copyAt = [&](int hop) { return hops[hop].far.copy<Config>(); };
  for (int hop = 0; hop < 3; ++hop) {
    ASSERT_TRUE(copyAt(hop));
    EXPECT_EQ(stateOf(*copyAt(hop)), stateOf(*source)) << "hop " << hop << " before the finish";
  }

  // Changes that the finish must carry, and then the finish from the source onward.
  reactor.active = false;
  for (int number = 0; number < ports; number += 5) {
    if (source->intfConfig(intfNamed(number))) {
      source->intfConfig(intfNamed(number))->dscpEventIs(63);
    } else {
      source->intfConfigIs(intfNamed(number));
    }
  }
  source->priority1Is(17);
  hops[0].near->finish();
  int finished = 1;
  for (int step = 0;
       step < 200000 && std::ranges::any_of(ends, [](End* end) { return (*end)->isOpen(); });
       ++step) {
    if (finished < 3 && !hops[finished - 1].near->isOpen() && !hops[finished - 1].far->isOpen()) {
      hops[finished++].near->finish();
    }
    serve(20);
  }
  for (End* end : ends) {
    EXPECT_FALSE((*end)->isOpen());
    EXPECT_THAT(end->takeErrors(), IsEmpty());
  }
  for (int hop = 0; hop < 3; ++hop) {
    EXPECT_EQ(stateOf(*copyAt(hop)), stateOf(*source)) << "hop " << hop;
  }
}

}  // namespace
}  // namespace Trees

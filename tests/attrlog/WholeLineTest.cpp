// The signal whole behind three relays, whatever the order in which bytes move and however the
// source changes its references meanwhile.
#include <random>
#include <set>

#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

constexpr int portCount = 6;  // at first; the source adds and removes more as the copies arrive

void stepAtRandom(Link& link, std::mt19937& random) {
  const std::size_t sizes[] = {1, 1 + random() % 40, SIZE_MAX};
  const std::size_t size = sizes[random() % 3];
  if (random() % 2 == 0) {
    link.stepForth(size);
  } else {
    link.stepBack(size);
  }
}

Ptr<DefaultDS> clockWithTtl(U8 ttl) {
  Ptr<DefaultDS> clock = defaultDSFactory();
  clock->ttlIs(ttl);
  return clock;
}

/// What a copy that is whole must hold, whatever else is on its way: each port that the source
/// has left alone since it published the status, with its state; a port data set with its state
/// for every port; and a clock with a state of the source's, whose every clock has a ttl of at
/// least 1.
std::string missingFrom(const Status& status, const std::set<std::string>& untouched) {
  for (const std::string& intf : untouched) {
    const auto child = status.intfStatus(Lorvan::IntfId(intf.c_str()));
    if (!child || child->maxForeignRecords() != 4) {
      return "port " + intf + " or its state";
    }
  }
  for (const IntfStatus& child : status.intfStatusIterator()) {
    if (!child.portDS() || !child.portDS()->initialized()) {
      return "the port data set of " + std::string(child.fwkKey().stringValue().view());
    }
  }
  if (!status.defaultDS() || status.defaultDS()->ttl() == 0) {
    return "the clock's state";
  }
  return "";
}

std::string portsOf(const Status& status) {
  std::string text = std::to_string(status.defaultDS() ? status.defaultDS()->ttl() : -1);
  for (const IntfStatus& child : status.intfStatusIterator()) {
    text += " " + std::string(child.fwkKey().stringValue().view()) + ":" +
            std::to_string(child.maxForeignRecords());
  }
  return text;
}

// A source, three relays and a last host in a line. Each relay publishes onward each root that
// reaches it; the source keeps pointing at new clocks while the copies arrive, and the first relay
// may reconnect halfway and take its copy over. Whenever a host hears that its copy is whole, the
// copy must hold what was published.
TEST(WholeLine, IsNeverToldEarlyBehindThreeRelays) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const auto status = statusFactory("ptp");
    status->defaultDSIs(clockWithTtl(1));
    for (int number = 0; number < portCount; ++number) {
      const auto port = portDSFactory(Lorvan::IntfId(Vek::format("Et%d", number)), {});
      port->initializedIs(true);
      status->intfStatusIs(port)->maxForeignRecordsIs(4);
    }
    std::vector<std::unique_ptr<Link>> links;
    for (int hop = 0; hop < 5; ++hop) {
      links.push_back(std::make_unique<Link>(Vek::NboAttrLog::StreamOptions{.bufferLimit = 1},
                                             Vek::NboAttrLog::StreamOptions{.bufferLimit = 1}));
    }
    std::set<std::string> untouched;
    for (int number = 0; number < portCount; ++number) {
      untouched.insert(Vek::format("Et%d", number).c_str());
    }
    std::vector<std::string> early;
    int wholesAtTheEnd = 0;
    const auto watchWhole = [&](End& end, int hop) {
      end->wholeHandlerIs([&, hop](const Ptr<Vek::Entity>& copy) {
        if (const auto whole = Vek::dynamicCast<Status>(copy)) {
          wholesAtTheEnd += hop == 4 ? 1 : 0;
          if (const std::string missing = missingFrom(*whole, untouched); !missing.empty()) {
            early.push_back("hop " + std::to_string(hop) + " lacks " + missing);
          }
        }
      });
    };
    // Links 0 and 1 are the first relay's from the source, the second after a reconnection; 2, 3
    // and 4 go onward.
    for (const int hop : {0, 1, 2, 3}) {
      End& relayIn = links[hop]->far;
      End& relayOut = links[hop < 2 ? 2 : hop + 1]->near;
      relayIn->entityHandlerIs([&relayIn, &relayOut, hop](const Ptr<Vek::Entity>& copy) {
        relayIn.copies.push_back(copy);
        if (Vek::dynamicCast<Status>(copy) && hop != 1) {
          relayOut->publish(copy);
        }
      });
      watchWhole(relayIn, hop);
    }
    watchWhole(links[4]->far, 4);
    links[0]->near->publish(status);
    const bool reconnects = seed % 2 == 0;
    bool reconnected = false;
    for (int step = 0; step < 20000; ++step) {
      const bool busy = std::ranges::any_of(links, [](const auto& link) {
        return link->near.wantsToSend() || link->far.wantsToSend();
      });
      if (!busy && (!reconnects || reconnected)) {
        break;
      }
      const bool changes = step < 3000;
      if (changes && random() % 16 == 0) {
        status->defaultDSIs(clockWithTtl(U8(2 + random() % 200)));
      }
      if (changes && random() % 24 == 0) {
        const auto intf = Lorvan::IntfId(Vek::format("Et%d", int(random() % (2 * portCount))));
        untouched.erase(std::string(intf.stringValue().view()));
        if (status->intfStatus(intf) && status->intfStatusSize() > 1) {
          status->intfStatusDel(intf);
        } else if (!status->intfStatus(intf)) {
          const auto port = portDSFactory(intf, {});
          port->initializedIs(true);
          status->intfStatusIs(port)->maxForeignRecordsIs(4);
        }
      }
      if (reconnects && !reconnected && links[0]->far.copy<Status>() &&
          (random() % 200 == 0 || !busy)) {
        reconnected = true;
        links[0]->far->receiveEnd();
        links[0]->far.takeErrors();  // that the stream was cut
        links[0]->near->close();
        links[1]->far->takeOver(links[0]->far.copy<Status>());
        links[1]->near->publish(status);
      }
      const std::size_t at = random() % links.size();
      stepAtRandom(*links[at], random);
    }
    EXPECT_THAT(early, IsEmpty());
    EXPECT_GE(wholesAtTheEnd, 1);
    const auto last = links[4]->far.copy<Status>();
    ASSERT_TRUE(last);
    ASSERT_EQ(missingFrom(*status, untouched), "");
    EXPECT_EQ(missingFrom(*last, untouched), "");
    for (const auto& link : links) {
      EXPECT_THAT(link->near.takeErrors(), IsEmpty());
      EXPECT_THAT(link->far.takeErrors(), IsEmpty());
    }
    for (const int hop : {0, 2, 3, 4}) {  // the first relay keeps its copy through a reconnection
      const auto copy = links[hop]->far.copy<Status>();
      ASSERT_TRUE(copy);
      EXPECT_EQ(portsOf(*copy), portsOf(*status)) << "hop " << hop;
    }
  }
}

}  // namespace
}  // namespace Trees

/*
 * Checks the parts of PortDS that compute or act: the interval put in a message, the states that
 * forward management packets, and the clearing of counters. The Clearing fixture fixes the clock
 * at 100 and fills the counters, so that a clear shows up as zeros, as reports in a set order and
 * as a new lastClearTime. Setting a new request time starts a clear under conditions, and
 * handleClearCounters starts one directly. Read counts and versions are compared too, so an extra
 * read or write inside PortDS fails these tests.
 */
#include <Vek/Clock.h>

#include <cmath>

#include "tests/support/Recorder.h"

namespace Ptp {
namespace {

using Support::Calls;

TEST(PortDS, LogMessageIntervalFollowsTypeAndCast) {
  // Each interval gets its own value, so a mix-up shows. -300 and 300 do not fit in eight bits and
  // must come back whole.
  const auto port = portDSFactory("Ethernet1", {});
  port->logAnnounceIntervalIs(-3);
  port->logSyncIntervalIs(-300);
  port->logMinDelayReqIntervalIs(300);
  port->logMinPdelayReqIntervalIs(4);

  constexpr S16 none = 127;
  // Indexed by message type. The 4 of logMinPdelayReqInterval appears nowhere: the peer delay
  // types 2, 3 and 10 give 127.
  const S16 multicast[] = {-300, none, none, none, none, none, none, none,
                           -300, 300,  none, -3,   none, none, none, none};
  for (U32 number = 0; number < std::size(multicast); ++number) {
    const auto type = static_cast<MessageTypeNumber>(number);
    EXPECT_EQ(port->getLogMessageInterval(type, true), multicast[number]) << number;
    EXPECT_EQ(port->getLogMessageInterval(type, false), number == 11 ? -3 : none) << number;
  }
  // Only answers taken from an attribute count as reads: types 0, 8, 9 and 11 with true, and type
  // 11 with false.
  EXPECT_EQ(port->readCount(), 5U);
}

TEST(PortDS, ForwardsManagementInFourStates) {
  const auto port = portDSFactory("Ethernet1", {});
  std::vector<U32> forwarding;
  // 0 and 10 lie outside the named states; the setter stores them and neither forwards.
  for (U32 state = 0; state <= 10; ++state) {
    port->portStateIs(static_cast<PortState>(state));
    if (port->isManagementPktForwardingState()) {
      forwarding.push_back(state);
    }
  }
  EXPECT_EQ(forwarding, (std::vector<U32>{5, 6, 8, 9}));
  EXPECT_EQ(port->readCount(), 11U);
}

class Clearing : public testing::Test {
 protected:
  Clearing() {
    Vek::nowIs(100.0);
    port->initializedIs(true);
    // Rows that have an `add` are the counters. Raising each by 9 makes a later clear a real
    // change, and also exposes counters that a clear leaves alone.
    Model::forEachRow(PortDS::Attr::Rows(), [&]<class Row>(Row) {
      if constexpr (requires { &Row::add; }) {
        Row::add(*port.entity, 9);
      }
    });
    // Drops the reports of the setup, so that each test sees just its own.
    port.take();
  }
  // The fixed time is global and would otherwise carry over into later tests.
  ~Clearing() override { Vek::nowIs(std::nullopt); }

  Support::Watched<PortDS> port{portDSFactory("Ethernet1", {})};
};

TEST_F(Clearing, TellsOfCountersThenTheStampThenTheRequest) {
  const U32 version = port->version();
  port->clearCountersRequestTimeIs(50.0);
  EXPECT_EQ(port.take(), (Calls{"onAnnounceMessagesSent",
                                "onSyncMessagesSent",
                                "onFollowUpMessagesSent",
                                "onDelayReqMessagesSent",
                                "onDelayRespMessagesSent",
                                "onPDelayReqMessagesSent",
                                "onPDelayRespMessagesSent",
                                "onPDelayRespFollowUpMessagesSent",
                                "onAnnounceMessagesReceived",
                                "onSyncMessagesReceived",
                                "onFollowUpMessagesReceived",
                                "onDelayReqMessagesReceived",
                                "onDelayRespMessagesReceived",
                                "onPDelayReqMessagesReceived",
                                "onPDelayRespMessagesReceived",
                                "onPDelayRespFollowUpMessagesReceived",
                                "onManagementMessagesSent",
                                "onManagementMessagesReceived",
                                "onLastClearTime",
                                "onClearCountersRequestTime"}));
  // Eighteen counters, the stamp and the request each add one. The stamp is the clock's 100, not
  // the requested 50, and the last two counters below keep their 9.
  EXPECT_EQ(port->version() - version, 20U);
  EXPECT_EQ(port->lastClearTime(), 100.0);
  EXPECT_EQ(port->managementMessagesReceived(), 0);
  EXPECT_EQ(port->gptpFollowUpMessagesSentMissed(), 9);
  EXPECT_EQ(port->lostResponsesPeerDelay(), 9);
}

TEST_F(Clearing, IsSkippedOnlyIfTheLastOneIsLater) {
  // Columns are last clear, request and whether it clears. Equal times clear, and so does NaN on
  // either side, since no "later than" comparison with NaN holds. Successive requests differ,
  // because setting an unchanged one would not start anything.
  const std::tuple<double, double, bool> cases[] = {
      {2.0, 1.0, false}, {3.0, 3.0, true}, {3.0, 4.0, true}, {3.0, NAN, true}, {NAN, 1.0, true}};
  for (const auto& [last, request, clears] : cases) {
    port->syncMessagesSentIs(9);
    port->lastClearTimeIs(last);
    const U32 reads = port->readCount();
    port->clearCountersRequestTimeIs(request);
    // The decision costs three reads whether or not it clears.
    EXPECT_EQ(port->readCount() - reads, 3U);
    EXPECT_EQ(port->syncMessagesSent(), clears ? 0 : 9) << last << " " << request;
  }
}

TEST_F(Clearing, OfAnUninitializedPortWaitsForADirectCall) {
  port->initializedIs(false);
  port->clearCountersRequestTimeIs(50.0);
  port->initializedIs(true);
  // The repeated 50 equals the stored request, so it is neither reported nor acted on, although
  // the port is now initialized.
  port->clearCountersRequestTimeIs(50.0);
  EXPECT_EQ(port.take(), (Calls{"onInitialized", "onClearCountersRequestTime", "onInitialized"}));

  port->handleClearCounters();
  EXPECT_EQ(port->syncMessagesSent(), 0);
}

TEST_F(Clearing, OnRequestOutlastsACallbackThatDropsThePort) {
  // The first callback releases the test's reference while the setter is still running. The port
  // has to hold itself until all 20 reports are out; an empty notifier afterwards shows that it is
  // then gone.
  port.recorder.reaction = [&] { port.entity = nullptr; };
  port->clearCountersRequestTimeIs(50.0);
  EXPECT_EQ(port.take().size(), 20U);
  EXPECT_FALSE(port.recorder.notifier());
}

TEST_F(Clearing, OutlastsCallbacksThatDropThePortAndRaise) {
  port.recorder.reaction = [&] { port.entity = nullptr; };
  port.recorder.raises = true;
  port->handleClearCounters();
  EXPECT_EQ(port.take().back(), "raised 313");
  EXPECT_FALSE(port.recorder.notifier());
}

}  // namespace
}  // namespace Ptp

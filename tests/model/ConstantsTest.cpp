/*
 * Checks what Constants derives from a message type alone, and the Ethernet multicast address,
 * which also depends on the transport and the PtpMode. Both tests compare with literal values, so
 * a changed mapping has to be changed here too.
 */
#include <Ptp/Constants.h>
#include <gtest/gtest.h>

#include "tests/support/RangeError.h"

namespace Ptp {
namespace {

TEST(Constants, WhatFollowsFromAMessageType) {
  struct Case {
    unsigned int number;
    bool peerDelay;
    bool event;
    U8 controlField;
  };
  // Numbers past 15 show how much of the number counts. The event column is true just where bit 3
  // is clear: 16 and 258 are events, 24 and ~0U are not. The other columns go by the whole number,
  // so 258, whose low byte is 2, is no peer delay message.
  const Case cases[] = {
      {0, false, true, 0},   {1, false, true, 1},   {2, true, true, 5},    {3, true, true, 5},
      {4, false, true, 5},   {8, false, false, 2},  {9, false, false, 3},  {10, true, false, 5},
      {11, false, false, 5}, {12, false, false, 5}, {13, false, false, 4}, {14, false, false, 5},
      {16, false, true, 5},  {24, false, false, 5}, {258, false, true, 5}, {~0U, false, false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    const auto type = static_cast<MessageTypeNumber>(c.number);
    EXPECT_EQ(Constants::isPdelayMessage(type), c.peerDelay);
    EXPECT_EQ(Constants::isEventPtpMessage(type), c.event);
    EXPECT_EQ(Constants::getControlField(type), c.controlField);
    EXPECT_EQ(Constants::getPtpMcastIpAddr(type).stringValue(),
              c.peerDelay ? "224.0.0.107" : "224.0.1.129");
  }
}

TEST(Constants, MulticastEthernetAddresses) {
  const auto address = [](MessageTypeNumber type, bool l2, PtpMode mode) {
    return Constants::getPtpMcastEthAddr(type, l2, mode).stringValue();
  };
  for (const PtpMode mode : {ptpBoundaryClock_, ptpGeneralized_}) {
    EXPECT_EQ(address(messagePDelayReq_, true, mode), "01:80:c2:00:00:0e");
    // The last bytes repeat the IPv4 group of the type: 107 is 0x6b here, and 1.129 gives 01:81
    // for messageSync below.
    EXPECT_EQ(address(messagePDelayReq_, false, mode), "01:00:5e:00:00:6b");
  }
  EXPECT_EQ(address(messageSync_, true, ptpGeneralized_), "01:80:c2:00:00:0e");
  EXPECT_EQ(address(messageSync_, true, ptpBoundaryClock_), "01:1b:19:00:00:00");
  EXPECT_EQ(address(messageSync_, false, ptpBoundaryClock_), "01:00:5e:00:01:81");
  // This combination has no address, and the call throws instead of falling back to the layer 2
  // one.
  EXPECT_EQ(Support::rangeErrorOf([&] { address(messageSync_, false, ptpGeneralized_); }),
            "ptpGeneralized has no IPv4 multicast address for messageSync");
}

}  // namespace
}  // namespace Ptp

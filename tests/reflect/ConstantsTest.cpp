// The protocol's fixed numbers, as a tool reads them.
#include <gtest/gtest.h>

#include "tests/reflect/Outcome.h"

namespace Reflection {
namespace {

// Builds a value of the type from no arguments and reads each attribute that is not a function, in
// the order in which the type lists them. The lines look like "getAction U8 0".
std::string constantsOf(const char* type) {
  const Wrapper wrapper = build(type);
  // The raw strings below start with a line break after their opening parenthesis, so the text
  // must too.
  std::string text = "\n";
  for (const auto& attr : wrapper->type()->attributeQ()) {
    // Functions are attributes as well, but reading one takes a list of arguments, so a plain get
    // would be refused.
    if (!attr->isFunction()) {
      text += str(attr->name()) + " " + describe(wrapper->get(attr->name())) + "\n";
    }
  }
  return text;
}

TEST(Constants, HaveTheProtocolsValues) {
  // The order and the types count as much as the values: the default sync interval is an S16 where
  // the default announce interval is an S8. A constant that is added, moved or given another type
  // must be changed here too.
  EXPECT_EQ(constantsOf("Ptp::Constants"), R"(
minlogAnnounceInterval802Dot1AS S8 -3
maxlogAnnounceInterval802Dot1AS S8 17
minlogSyncInterval802Dot1AS S8 -3
maxlogSyncInterval802Dot1AS S8 17
minlogMinPdelayReqInterval802Dot1AS S8 -3
maxlogMinPdelayReqInterval802Dot1AS S8 17
minlogAnnounceInterval1588V2 S8 -3
maxlogAnnounceInterval1588V2 S8 4
minlogSyncInterval1588V2 S8 -7
maxlogSyncInterval1588V2 S8 3
minlogMinPdelayReqInterval1588V2 S8 0
maxlogMinPdelayReqInterval1588V2 S8 5
minlogMinDelayReqInterval S8 -7
maxlogMinDelayReqInterval S8 8
udpPtpEventPort U16 319
udpPtpGeneralPort U16 320
ptpPdelayIpAddr IpAddr '224.0.0.107'
ptpMcastIpAddr IpAddr '224.0.1.129'
minsyncReceiptTimeout U8 2
minannounceReceiptTimeout U8 2
maxannounceReceiptTimeout U8 255
mindriftLimit U32 50
maxdriftLimit U32 500000000
minDscp U8 0
maxDscp U8 63
ptpModeDefault PtpMode 'ptpDisabled'
priority1Default U8 128
priority2Default U8 128
domainNumberDefault U8 0
driftLimitDefault U32 500000000
srcIpDefault IpAddr '0.0.0.0'
holdPtpTimeIntervalDefault U32 28800
ttlDefault U8 1
globalDscpEventDefault U8 21
globalDscpGeneralDefault U8 0
announceReceiptTimeoutDefault U8 3
logSyncIntervalDefault802Dot1AS S16 -3
logSyncIntervalDefault1588V2 S16 0
syncReceiptTimeoutDefault U8 3
logMinDelayReqIntervalDefault S16 5
logAnnounceIntervalDefault802Dot1AS S8 0
logAnnounceIntervalDefault1588V2 S8 1
roleDefault Role 'dynamic'
syncTestEnabledDefault bool False
logMinPdelayReqIntervalDefault802Dot1AS S8 0
logMinPdelayReqIntervalDefault1588V2 S8 0
delayMechanismDefault DelayMechanism 'e2e'
transportModeDefault TransportMode 'ipv4'
linkDelayThresholdDefault U64 100000
timerWheelGranularity U8 1
)");
  EXPECT_EQ(constantsOf("Ptp::ManagementActionField"), R"(
getAction U8 0
setAction U8 1
responseAction U8 2
commandAction U8 3
acknowledgeAction U8 4
)");
  // The values are masks, not positions: 1024 is 1 << 10 and 512 is 1 << 9.
  EXPECT_EQ(constantsOf("Ptp::FlagFieldOffset"), R"(
unicastFlag U16 1024
twoStepFlag U16 512
)");
}

}  // namespace
}  // namespace Reflection

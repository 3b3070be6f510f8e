/*
 * Checks the conversions of the enums between numbers, names and quoted text. A shared template
 * holds one type at a time against a full table of its numbers and names, and the later tests add
 * near-miss names and numbers that have no name. Reading is strict and throws on what it does not
 * know, while writing also gives a text for numbers without a name.
 */
#include <Ptp/Enums.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "tests/support/Encoding.h"
#include "tests/support/RangeError.h"

namespace Ptp {
namespace {

using Support::parseErrorOf;
using Support::rangeErrorOf;

// `names` must list every enumerator up to 257, because a number missing from it is expected to be
// refused. `fromNumber` selects the overload that takes a number; the same function name also
// accepts a string.
template <class E>
void expectEnumerators(const std::string& type, E (*fromNumber)(unsigned int),
                       const std::map<unsigned int, std::string>& names) {
  SCOPED_TRACE(type);
  for (const auto& [number, name] : names) {
    EXPECT_EQ(fromNumber(number), number);
    EXPECT_EQ(stringValue(E(number)).view(), name);
    EXPECT_EQ(Vek::strepToValue<E>("'" + name + "'"), number);
  }
  // Going past 255 catches a number cut to eight bits: 257 would become 1 and pass for
  // psInitializing. The range error carries the type's name alone, while the text form adds the
  // number, as in PortState(10).
  for (unsigned int number = 0; number <= 257; ++number) {
    if (!names.contains(number)) {
      EXPECT_EQ(rangeErrorOf([&] { fromNumber(number); }), type);
      EXPECT_EQ(stringValue(E(number)).view(), type + "(" + std::to_string(number) + ")");
    }
  }
}

TEST(Enums, NumbersAndNames) {
  // clang-format off
  expectEnumerators<PortDisabledReason>("PortDisabledReason", PortDisabledReasonInstance,
      {{0, "disabledPortDSUninitialized"}, {1, "disabledLagMember"}, {2, "disabledNoIntf"},
       {3, "disabledIntfDown"}, {4, "disabledNotBridgedOrRouted"}, {5, "adminDisabled"},
       {6, "asCapableFalse"}});
  expectEnumerators<PortState>("PortState", PortStateInstance,
      {{1, "psInitializing"}, {2, "psFaulty"}, {3, "psDisabled"}, {4, "psListening"},
       {5, "psPreMaster"}, {6, "psMaster"}, {7, "psPassive"}, {8, "psUncalibrated"},
       {9, "psSlave"}});
  expectEnumerators<MessageTypeNumber>("MessageTypeNumber", MessageTypeNumberInstance,
      {{0, "messageSync"}, {1, "messageDelayReq"}, {2, "messagePDelayReq"},
       {3, "messagePDelayResp"}, {8, "messageFollowUp"}, {9, "messageDelayResp"},
       {10, "messagePDelayRespFollowup"}, {11, "messageAnnounce"}, {12, "messageSignaling"},
       {13, "messageManagement"}});
  expectEnumerators<PtpMode>("PtpMode", PtpModeInstance,
      {{0, "ptpDisabled"}, {1, "ptpBoundaryClock"}, {2, "ptpEndToEndTransparentClock"},
       {3, "ptpPeerToPeerTransparentClock"}, {4, "ptpOrdinaryMasterClock"}, {5, "ptpGeneralized"}});
  expectEnumerators<PtpVersion>("PtpVersion", PtpVersionInstance, {{1, "v1"}, {2, "v2"}});
  expectEnumerators<TransportSpecific>("TransportSpecific", TransportSpecificInstance,
      {{0, "defaultTransport"}, {1, "ethernetAvb"}});
  expectEnumerators<DelayMechanism>("DelayMechanism", DelayMechanismInstance,
      {{1, "e2e"}, {2, "p2p"}, {255, "autoConfigure"}});
  expectEnumerators<TransportMode>("TransportMode", TransportModeInstance,
      {{0, "layer2"}, {1, "ipv4"}});
  expectEnumerators<Role>("Role", RoleInstance, {{0, "dynamic"}, {1, "master"}});
  expectEnumerators<SyncTestRole>("SyncTestRole", SyncTestRoleInstance,
      {{0, "syncTestMaster"}, {1, "syncTestSlave"}, {2, "syncTestDisabled"}});
  // clang-format on
}

TEST(Enums, ANameMustMatchExactly) {
  EXPECT_EQ(PortStateInstance("psMaster"), psMaster_);
  // "6" is the number of psMaster and "master" is a name of Role, yet neither is a PortState name.
  for (const char* name : {"psmaster", "psMaster ", "psMaster_", "psMaste", "", "6", "master"}) {
    EXPECT_EQ(rangeErrorOf([&] { PortStateInstance(name); }), "PortState") << name;
  }
  // The raw string leaves \x00 for the parser to decode. The name is then one NUL longer than
  // master, and a comparison that stops at a NUL would wrongly accept it.
  EXPECT_EQ(parseErrorOf<Role>(R"('master\x00')"), "Role");
  // Columns count from 0: the quoted name fills 0 to 7, so the rest starts at 8.
  EXPECT_EQ(parseErrorOf<Role>("'master' x"), "junk at column 8 deserializing 'master' x");
}

TEST(Enums, AnyNumberCanBeWritten) {
  std::ostringstream stream;
  // An unnamed number is printed as signed 32 bits, hence -1 for 4294967295.
  stream << ptpGeneralized_ << ' ' << PortState(4294967295);
  EXPECT_EQ(stream.str(), "ptpGeneralized PortState(-1)");
  EXPECT_EQ(valueToStrep(ptpGeneralized_), "'ptpGeneralized'");
  EXPECT_EQ(valueToStrep(PortState(12)), "'PortState(12)'");
  // 258 is 0x0102, encoded as four bytes with the highest first.
  EXPECT_EQ(Support::encodingOf(PortState(258)), (Support::Bytes{0, 0, 1, 2}));
}

}  // namespace
}  // namespace Ptp

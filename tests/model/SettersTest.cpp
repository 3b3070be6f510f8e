// Where a setter or an accessor does more than store and load.
#include <cmath>

#include "tests/support/RangeError.h"
#include "tests/support/Recorder.h"

namespace Ptp {
namespace {

using Support::Calls;
using Support::Watched;

// Tries a setter just outside its range, at the extremes of its type and at both bounds. T comes
// from the getter and setter, while the bounds are S64, so that lowest - 1 and highest + 1 can be
// formed without overflow.
template <class E, class T>
void expectRange(Vek::Ptr<E> made, T (E::*get)() const, void (E::*set)(T), S64 lowest, S64 highest,
                 const std::string& message) {
  SCOPED_TRACE(message);
  Watched<E> watched(std::move(made));
  E& entity = *watched.entity;
  const T initial = (entity.*get)();
  for (const S64 outside : {lowest - 1, highest + 1, S64{std::numeric_limits<T>::min()},
                            S64{std::numeric_limits<T>::max()}}) {
    // Skips candidates that T cannot hold or that lie inside the range. For an 8-bit unsigned T
    // and the range 2 to 255, 1 and 0 are tried, 256 does not fit and 255 is allowed.
    if (std::in_range<T>(outside) && (outside < lowest || outside > highest)) {
      EXPECT_EQ(Support::rangeErrorOf([&] { (entity.*set)(static_cast<T>(outside)); }), message);
    }
  }
  // A refusal must come before the store: the value, the version and the observers are as they
  // were.
  EXPECT_EQ((entity.*get)(), initial);
  EXPECT_EQ(entity.version(), 0U);
  EXPECT_EQ(watched.take(), Calls());
  // Both bounds belong to the range.
  for (const S64 bound : {lowest, highest}) {
    (entity.*set)(static_cast<T>(bound));
    EXPECT_EQ((entity.*get)(), bound);
  }
}

// Builds the getter and setter from one attribute name, so driftLimit also yields driftLimitIs.
// The remaining arguments are the lowest value, the highest value and the full error text.
#define EXPECT_RANGE(Entity, name, ...) \
  expectRange(Vek::make<Entity>("any"), &Entity::name, &Entity::name##Is, __VA_ARGS__)

// The texts are compared whole. Some name limits of IntfConfig and others limits of
// Ptp::Constants, so a limit that moves between the two changes the text.
TEST(Setters, RefuseWhatIsOutsideTheirRange) {
  // clang-format off
  EXPECT_RANGE(Config, driftLimit, 50, 500000000,
      "Config::driftLimit < Ptp::Constants::mindriftLimit or > Ptp::Constants::maxdriftLimit not allowed");
  EXPECT_RANGE(Config, globalDscpEvent, 0, 63,
      "Config::globalDscpEvent < Ptp::Constants::minDscp or > Ptp::Constants::maxDscp not allowed");
  EXPECT_RANGE(Config, globalDscpGeneral, 0, 63,
      "Config::globalDscpGeneral < Ptp::Constants::minDscp or > Ptp::Constants::maxDscp not allowed");
  EXPECT_RANGE(IntfConfig, logSyncInterval, -7, 17,
      "IntfConfig::logSyncInterval < IntfConfig::minlogSyncInterval or > IntfConfig::maxlogSyncInterval not allowed");
  // This text mentions the lower limit alone, unlike the others.
  EXPECT_RANGE(IntfConfig, syncReceiptTimeout, 2, 255,
      "IntfConfig::syncReceiptTimeout < Ptp::Constants::minsyncReceiptTimeout not allowed");
  EXPECT_RANGE(IntfConfig, logMinDelayReqInterval, -7, 8,
      "IntfConfig::logMinDelayReqInterval < Ptp::Constants::minlogMinDelayReqInterval or > Ptp::Constants::maxlogMinDelayReqInterval not allowed");
  EXPECT_RANGE(IntfConfig, logAnnounceInterval, -3, 17,
      "IntfConfig::logAnnounceInterval < IntfConfig::minlogAnnounceInterval or > IntfConfig::maxlogAnnounceInterval not allowed");
  EXPECT_RANGE(IntfConfig, announceReceiptTimeout, 2, 255,
      "IntfConfig::announceReceiptTimeout < Ptp::Constants::minannounceReceiptTimeout or > Ptp::Constants::maxannounceReceiptTimeout not allowed");
  EXPECT_RANGE(IntfConfig, logMinPdelayReqInterval, -3, 17,
      "IntfConfig::logMinPdelayReqInterval < IntfConfig::minlogMinPdelayReqInterval or > IntfConfig::maxlogMinPdelayReqInterval not allowed");
  EXPECT_RANGE(IntfConfig, dscpEvent, 0, 63,
      "IntfConfig::dscpEvent < Ptp::Constants::minDscp or > Ptp::Constants::maxDscp not allowed");
  EXPECT_RANGE(IntfConfig, dscpGeneral, 0, 63,
      "IntfConfig::dscpGeneral < Ptp::Constants::minDscp or > Ptp::Constants::maxDscp not allowed");
  // clang-format on
}

TEST(Setters, OfDataSetsTakeWhatTheConfigurationRefuses) {
  const auto clock = defaultDSFactory();
  // 49 is one below the lowest driftLimit that Config takes. The values below are likewise
  // outside: a mode without a name, -300 against a lowest of -7, and 64 against a highest of 63.
  clock->driftLimitIs(49);
  clock->ptpModeIs(static_cast<PtpMode>(0xFFFFFFFF));
  EXPECT_EQ(clock->driftLimit(), 49U);
  EXPECT_EQ(clock->ptpMode(), 0xFFFFFFFF);

  const auto port = portDSFactory("Ethernet1", {});
  port->logSyncIntervalIs(-300);
  port->dscpEventIs(64);
  EXPECT_EQ(port->logSyncInterval(), -300);
  EXPECT_EQ(port->dscpEvent(), 64);
}

TEST(Setters, CompareDoublesAsIeeeDoes) {
  Watched record(foreignMasterDSFactory());
  // -0.0 equals the initial 0.0, so nothing is stored and the sign bit stays clear. NaN differs
  // even from itself, so both writes below are stored and reported.
  record->updateTimeIs(-0.0);
  EXPECT_FALSE(std::signbit(record->updateTime()));
  record->updateTimeIs(NAN);
  record->updateTimeIs(NAN);
  EXPECT_EQ(record->version(), 2U);
  EXPECT_EQ(record.take(), (Calls{"onUpdateTime", "onUpdateTime"}));
}

TEST(Setters, StoreAndCountBeforeTheyNotify) {
  Watched clock(defaultDSFactory());
  // Runs inside the notification, where an observer must already find the new value and the new
  // version.
  clock.recorder.reaction = [&] {
    EXPECT_EQ(clock->priority1(), 7);
    EXPECT_EQ(clock->version(), 1U);
  };
  clock->priority1Is(7);
  EXPECT_EQ(clock.take(), Calls{"onPriority1"});
}

TEST(Setters, CompareReferencesByIdentityAndDoNotAdopt) {
  Watched status(statusFactory("status"));
  const auto first = defaultDSFactory();
  // The second write passes the same object and changes nothing. The count of 2 is the local
  // pointer plus the status, and the absent parent shows that holding an object does not make the
  // status its parent.
  status->defaultDSIs(first);
  status->defaultDSIs(first);
  EXPECT_EQ(first->references(), 2U);
  EXPECT_FALSE(first->parent());

  // Replacing the reference releases the first object, which leaves the local pointer as its only
  // holder. The version of 3 stands for the first object, the second and null.
  status->defaultDSIs(defaultDSFactory());
  EXPECT_EQ(first->references(), 1U);
  status->defaultDSIs(nullptr);
  EXPECT_EQ(status->version(), 3U);
  EXPECT_EQ(status.take(), Calls(3, "onDefaultDS"));
}

TEST(Accessors, PathTraceLenKeepsEightBits) {
  const auto current = currentDSFactory();
  // The length is stepsRemoved plus one, cut to eight bits: 254 gives 255, 255 gives 256 and so 0,
  // and 65535 gives 65536 and again 0. No path trace members are added, so the length does not
  // come from the queue.
  for (const auto& [steps, length] :
       {std::pair(0, 1), {254, 255}, {255, 0}, {256, 1}, {65535, 0}}) {
    current->stepsRemovedIs(steps);
    EXPECT_EQ(current->pathTraceLen(), length) << steps;
  }
  EXPECT_EQ(current->readCount(), 5U);
}

TEST(Accessors, FlagFieldHasEachFlagAtItsBit) {
  using T = TimePropertiesDS;
  // Pairs each setter with the one bit that it must raise.
  for (const auto& [set, bit] : {std::pair(&T::leap61Is, 0x01),
                                 {&T::leap59Is, 0x02},
                                 {&T::currentUtcOffsetValidIs, 0x04},
                                 {&T::ptpTimescaleIs, 0x08},
                                 {&T::timeTraceableIs, 0x10},
                                 {&T::frequencyTraceableIs, 0x20}}) {
    // A fresh object for each flag leaves the other five false, so the whole field must equal the
    // single bit. One call of flagField reads all six flags.
    const auto properties = timePropertiesDSFactory();
    (*properties.*set)(true);
    EXPECT_EQ(properties->flagField(), bit);
    EXPECT_EQ(properties->readCount(), 6U);
  }
}

TEST(Accessors, HwTimeGivesItsHalves) {
  const auto time = hwTimeFactory("time");
  // The values differ so that swapped halves would show: the first belongs to fpgaTime, the second
  // to systemTime.
  time->fpgaAndSystemTimeIs({3, 4});
  EXPECT_EQ(time->fpgaTime(), 3U);
  EXPECT_EQ(time->systemTime(), 4U);
}

TEST(Accessors, IntfStatusTakesItsInterfaceFromItsPort) {
  const auto port = portDSFactory("Ethernet1", {});
  const auto status = intfStatusFactory(port);
  EXPECT_EQ(status->intf(), "Ethernet1");
  EXPECT_EQ(status->fwkKey(), "Ethernet1");
  // Checked before portDS() is called, so that the counts cover the two accessors alone. Together
  // they read the port twice, but the status only once.
  EXPECT_EQ(status->readCount(), 1U);
  EXPECT_EQ(port->readCount(), 2U);
  EXPECT_EQ(status->portDS(), port);

  // Without a port both accessors give an empty string instead of failing.
  EXPECT_EQ(intfStatusFactory(nullptr)->intf(), "");
  EXPECT_EQ(intfStatusFactory(nullptr)->fwkKey(), "");
}

}  // namespace
}  // namespace Ptp

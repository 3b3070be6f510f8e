// Every attribute of every entity: identifier, name, type, default, counters and callback.
#include <cctype>

#include "tests/support/Recorder.h"

namespace Ptp {
namespace {

using Lorvan::IntfId;
using Lorvan::IpAddr;
using Lorvan::NetU16;
using Model::Seconds;
using Support::Calls;

// A value next to the given one, inside every range. Wide ones differ only in their last part.
template <class T>
T otherThan(T value) {
  // Steps down from a positive value and otherwise gives 1, so 128 becomes 127, true becomes
  // false, and 0 or false becomes 1 or true. The result differs from the input in each case.
  return static_cast<T>(value > 0 ? value - 1 : 1);
}
// Only the top bit is flipped: 0 becomes 0x8000000000000000. The low 32 bits stay equal, so a
// setter or comparison that cut the value to 32 bits would see no change and fail the walk.
U64 otherThan(U64 value) { return value ^ (1ULL << 63); }
// The same idea for signed values: subtracting 2 to the 40th leaves the low 32 bits as they were,
// so a truncated comparison would miss the difference.
S64 otherThan(S64 value) { return value - (1LL << 40); }
NetU16 otherThan(NetU16 value) { return value.value() + 1; }
IpAddr otherThan(IpAddr value) { return IpAddr(value.value() + 1); }
ClockIdentity otherThan(ClockIdentity value) { return ClockIdentity(value.value().value() + 1); }
// The defaults in this file use port numbers 0 and 6, so 7 differs from both while the clock
// identity stays the same.
PortIdentity otherThan(PortIdentity value) { return {value.clockIdentity(), 7}; }
ClockQuality otherThan(ClockQuality value) { return {value.clockClass(), 0xFE, 1}; }
// Keeps the first half and sets the second to 1. The HwTime test relies on this when it reads the
// two halves separately afterwards.
FpgaAndSystemTime otherThan(FpgaAndSystemTime value) { return {value.fpgaTime(), 1}; }
template <class E>
Vek::Ptr<const E> otherThan(const Vek::Ptr<const E>& /*value*/) {
  // A newly made entity has an address of its own, so it differs from the null default and from
  // any entity still alive.
  return Vek::make<E>();
}

/// What a walk checks, whatever the types of the entity and the attribute.
class WalkBase {
 public:
  // Identifiers must be given in order and without a gap, starting at 258. A row that is left out
  // of a walk therefore fails at the next row, whose identifier is then one too high.
  void named(Vek::AttributeId id, const char* name) {
    EXPECT_EQ(id, nextId_++);
    EXPECT_EQ(entity_.attributeString(id), name);
  }
  // Expects the text that the base class gives, which shows that the entity has no name of its own
  // for this identifier. Used for the identifier just past the last attribute, where it proves
  // that the walk has reached the end, and for nameless ones in between. It moves the expected
  // identifier on as named does.
  void unnamed(Vek::AttributeId id) { named(id, entity_.Entity::attributeString(id).c_str()); }

 protected:
  using Step = std::function<bool()>;

  // Checks the state of a new entity, so it has to run before anything reads or changes it. The
  // single reference is the one that Watched holds: an observer's registration adds none.
  WalkBase(const Vek::Entity& entity, const char* name, std::function<Calls()> take)
      : entity_(entity), take_(std::move(take)) {
    EXPECT_EQ(entity.name(), name);
    EXPECT_FALSE(entity.parent());
    EXPECT_EQ(entity.parentAttrId(), 136);
    EXPECT_EQ(entity.references(), 1U);
    EXPECT_EQ(entity.version(), 0U);
    EXPECT_EQ(entity.readCount(), 0U);
    EXPECT_TRUE(entity.vekHasAttrLogInterface());
    // Outside the entity's own run of identifiers the base class's text comes back unchanged. A
    // negated identifier such as -258 counts as outside, too.
    for (const Vek::AttributeId id : {-258, 0, 154, 257}) {
      EXPECT_EQ(entity.attributeString(id), entity.Entity::attributeString(id));
    }
  }

  // What one step may do to the entity: how far the read counter and the version move, and whether
  // observers are called. By default, nothing at all.
  struct Effect {
    U32 reads = 0;
    U32 changes = 0;
    bool notifies = false;
  };

  // Runs one step and compares the counters before and after it, so earlier steps don't matter.
  // The name is taken by value because its first letter is changed below.
  void expect(Vek::AttributeId id, std::string name, Effect effect, const Step& step) {
    SCOPED_TRACE(name);
    const U32 reads = entity_.readCount();
    const U32 version = entity_.version();
    EXPECT_TRUE(step());
    // The step's own getter calls are part of this difference, so its effect has to count them as
    // well.
    EXPECT_EQ(entity_.readCount() - reads, effect.reads);
    EXPECT_EQ(entity_.version() - version, effect.changes);
    // An attribute's callback is its name with a capital after "on": twoStepFlag is reported by
    // onTwoStepFlag.
    name[0] = static_cast<char>(std::toupper(name[0]));
    // The recorder raises in each callback, so a notifying step must leave two entries: the
    // callback and the exception handler's note with the attribute's identifier. Taking them also
    // clears the record for the next step.
    const Calls told = {"on" + name, "raised " + std::to_string(id)};
    EXPECT_EQ(take_(), effect.notifies ? told : Calls());
  }

 private:
  // Refers to the entity that the Watched base of Walk owns, so a WalkBase must not outlive it.
  const Vek::Entity& entity_;
  std::function<Calls()> take_;
  Vek::AttributeId nextId_ = 258;
};

/// Goes through a new entity's attributes in order. Each is changed in its turn, so one that shares
/// its storage with an earlier one has lost its default.
template <class E>
class Walk : Support::Watched<E>, public WalkBase {
 public:
  // Bases are constructed in the order of their declaration, so Watched already holds the entity
  // when WalkBase receives a reference to it. Swapping the two bases would pass on an entity that
  // is not there yet.
  Walk(Vek::Ptr<E> made, const char* name)
      : Support::Watched<E>(std::move(made)),
        WalkBase(*this->entity, name, [this] { return this->take(); }) {
    // Without this the second entry that expect looks for, "raised" and the identifier, would be
    // missing.
    this->recorder.raises = true;
  }

  // For an attribute without a setter: its getter gives the initial value, adds one to the read
  // count, and neither changes the version nor calls an observer.
  template <class T>
  void fixed(Vek::AttributeId id, const char* name, T (E::*get)() const, const T& initial) {
    named(id, name);
    expect(id, name, {.reads = 1}, [&] { return (*this->entity.*get)() == initial; });
  }

  /// `reads` is what the setter reads of other attributes.
  template <class T>
  void field(Vek::AttributeId id, const char* name, T (E::*get)() const,
             void (E::*set)(Model::Passed<T>), const T& initial, U32 reads = 0) {
    E& entity = *this->entity;
    // Setting the present value must go unnoticed: no read, no version step and no callback.
    // Setting the other value raises the version by one and calls the observer once. PortDS's port
    // identity, for instance, starts with port 6, is set to 6 again, and then to 7.
    const T other = otherThan(initial);
    fixed(id, name, get, initial);
    expect(id, name, {}, [&] { return (entity.*set)(initial), true; });
    // The one read added here is the getter call at the end of the step.
    expect(id, name, {reads + 1, 1, true}, [&] {
      (entity.*set)(other);
      return (entity.*get)() == other;
    });
  }

  /// The counter holds 1, and is taken to its highest value and past it.
  template <class T>
  void adder(Vek::AttributeId id, const char* name, T (E::*get)() const, T (E::*add)(T)) {
    // For a U8 counter: adding 0 to 1 gives 1 and tells nobody; adding 254 gives 255; adding 3
    // more wraps round to 2. Each call of the adder counts as one read and leaves the version
    // alone, even when it notifies. The last step has two reads because it calls the getter as
    // well.
    constexpr T highest = std::numeric_limits<T>::max();
    E& entity = *this->entity;
    expect(id, name, {.reads = 1}, [&] { return (entity.*add)(0) == 1; });
    expect(id, name, {1, 0, true}, [&] { return (entity.*add)(highest - 1) == highest; });
    expect(id, name, {2, 0, true}, [&] { return (entity.*add)(3) == 2 && (entity.*get)() == 2; });
  }
};

// clang-format off
#define FIXED(id, name, Type, value) walk.fixed<Type>(id, #name, &E::name, value)
// The type is compared at compile time because the walk would also accept values that merely
// convert to it. The macros expect a type alias E and a variable walk in the calling test.
#define FIELD(id, name, Type, ...)                              \
  static_assert(std::is_same_v<E::Attr::name::Declared, Type>); \
  walk.field<Model::Stored<Type>>(id, #name, &E::name, &E::name##Is, __VA_ARGS__)
// FIELD has to come first: it changes the default 0 to 1, which is the value that adder starts
// from.
#define COUNTER(id, name, Type)                                 \
  FIELD(id, name, Type, 0);                                     \
  walk.adder<Type>(id, #name, &E::name, &E::name##Inc)
// Type and value are checked by the compiler, which also shows that the member is usable in
// constant expressions. At run time only the identifier and the name are left to check.
#define CONSTANT(id, name, Type, value)                         \
  static_assert(std::is_same_v<decltype(E::name), const Type>); \
  static_assert(E::name == (value));                            \
  walk.named(id, #name)
// clang-format on

TEST(Attributes, DefaultDS) {
  using E = DefaultDS;
  Walk<E> walk(defaultDSFactory(), "");
  FIELD(258, twoStepFlag, bool, true);
  FIELD(259, clockIdentity, ClockIdentity, ClockIdentity(0));
  FIELD(260, numberPorts, U32, 0);
  FIELD(261, clockQuality, ClockQuality, ClockQuality(248, 0xFE, 0xFFFF));
  FIELD(262, ptpMode, PtpMode, ptpDisabled_);
  FIELD(263, priority1, U8, 0);
  FIELD(264, priority2, U8, 0);
  FIELD(265, domainNumber, U8, 0);
  // A constant takes an identifier in the run just as a stored attribute does, though there is no
  // getter call to count.
  CONSTANT(266, slaveOnly, bool, false);
  FIELD(267, driftLimit, U32, 0);
  FIELD(268, srcIp, IpAddr, IpAddr(0, 0, 0, 0));
  FIELD(269, holdPtpTimeInterval, U32, 0);
  FIELD(270, ttl, U8, 0);
  walk.unnamed(271);
}

TEST(Attributes, CurrentDS) {
  using E = CurrentDS;
  Walk<E> walk(currentDSFactory(), "");
  FIELD(258, stepsRemoved, NetU16, 0);
  FIELD(259, prevOffsetFromMaster, S64, 0);
  FIELD(260, offsetFromMaster, S64, 0);
  FIELD(261, meanPathDelay, S64, 0);
  FIELD(262, pathDelaySnapshot, S64, 0);
  FIELD(263, lastSyncLocalTime, U64, 0);
  FIELD(264, realLastSyncLocalTime, U64, 0);
  FIELD(265, lastSyncSystemTime, Seconds, 0.0);
  FIELD(266, skewNumerator, U64, 1);
  FIELD(267, skewDenominator, U64, 1);
  FIELD(268, gmPresent, bool, false);
  FIELD(269, gptpRateRatio, double, 1.0);
  FIELD(270, gptpCumulativeRateOffset, S32, 0);
  FIELD(271, neighborRateRatio, double, 1.0);
  FIELD(272, localClockMeanPathDelay, S64, 0);
  // A queue's window has an identifier but no name. It stands directly before its queue, here 273
  // before pathTrace, and in PortDS 262 before peerPathDelay.
  walk.unnamed(273);
  // For rows given by name alone, the walk checks the identifier and the name, not the behaviour.
  walk.named(274, "pathTrace");
  walk.named(275, "pathTraceLen");
  walk.unnamed(276);
}

TEST(Attributes, ParentDS) {
  using E = ParentDS;
  Walk<E> walk(parentDSFactory(), "");
  FIELD(258, parentPortIdentity, PortIdentity, PortIdentity(ClockIdentity(0), 0));
  FIELD(259, parentStats, bool, false);
  FIELD(260, observedParentOffsetScaledLogVariance, S16, 0);
  FIELD(261, observedParentClockPhaseChangeRate, S32, 0);
  FIELD(262, grandmasterIdentity, ClockIdentity, ClockIdentity(0));
  FIELD(263, grandmasterClockQuality, ClockQuality, ClockQuality(248, 0xFE, 0xFFFF));
  FIELD(264, grandmasterPriority1, U8, 0);
  FIELD(265, grandmasterPriority2, U8, 0);
  CONSTANT(266, parentIpAddrDefault, IpAddr, IpAddr(0, 0, 0, 0));
  FIELD(267, parentIpAddr, IpAddr, IpAddr(0, 0, 0, 0));
  FIELD(268, gptpCumulativeRateOffset, S32, 0);
  walk.unnamed(269);
}

TEST(Attributes, TimePropertiesDS) {
  using E = TimePropertiesDS;
  Walk<E> walk(timePropertiesDSFactory(), "");
  FIELD(258, currentUtcOffset, NetU16, 0);
  FIELD(259, currentUtcOffsetValid, bool, false);
  FIELD(260, leap59, bool, false);
  FIELD(261, leap61, bool, false);
  FIELD(262, timeTraceable, bool, false);
  FIELD(263, frequencyTraceable, bool, false);
  FIELD(264, ptpTimescale, bool, false);
  FIELD(265, timeSource, U8, 0);
  walk.named(266, "flagField");
  walk.unnamed(267);
}

TEST(Attributes, ForeignMasterDS) {
  using E = ForeignMasterDS;
  Walk<E> walk(foreignMasterDSFactory(), "");
  FIELD(258, foreignMasterPortIdentity, PortIdentity, PortIdentity(ClockIdentity(0), 0));
  CONSTANT(259, foreignMasterIpAddrDefault, IpAddr, IpAddr(0, 0, 0, 0));
  FIELD(260, foreignMasterIpAddr, IpAddr, IpAddr(0, 0, 0, 0));
  FIELD(261, foreignMasterAnnounceMessages, U32, 1);
  FIELD(262, updateTime, Seconds, 0.0);
  walk.unnamed(263);
}

TEST(Attributes, PortDS) {
  using E = PortDS;
  // The factory arguments are the initial values of the first two attributes, so the identity
  // starts at clock 5 and port 6, not at zero.
  Walk<E> walk(portDSFactory("Ethernet1", PortIdentity(ClockIdentity(5), 6)), "");
  FIXED(258, intf, IntfId, "Ethernet1");
  FIELD(259, portIdentity, PortIdentity, PortIdentity(ClockIdentity(5), 6));
  FIELD(260, logMinPdelayReqInterval, S8, 0);
  FIELD(261, peerMeanPathDelay, S64, 0);
  walk.unnamed(262);
  walk.named(263, "peerPathDelay");
  FIELD(264, portState, PortState, psInitializing_);
  walk.named(265, "isManagementPktForwardingState");
  FIELD(266, logMinDelayReqInterval, S16, 0);
  FIELD(267, logAnnounceInterval, S8, 0);
  FIELD(268, announceReceiptTimeout, U8, 0);
  FIELD(269, logSyncInterval, S16, 0);
  FIELD(270, syncReceiptTimeout, U8, 0);
  FIELD(271, delayMechanism, DelayMechanism, e2e_);
  CONSTANT(272, versionNumber, U64, 2);
  // Defaults belong to the entity and not to the name: transportMode starts as layer2_ here but as
  // ipv4_ in IntfConfig, and logMinDelayReqInterval as 0 here but as 5 there.
  FIELD(273, transportMode, TransportMode, layer2_);
  walk.named(274, "getLogMessageInterval");
  FIELD(275, precisePeerMeanPathDelay, double, 0.0);
  FIELD(276, asCapable, bool, false);
  FIELD(277, lastUpdateTimeAsCapable, Seconds, 0.0);
  FIELD(278, neighborRateRatio, double, 0.0);
  FIELD(279, maxLostResponsesPeerDelay, U8, 3);
  // A COUNTER can also be set directly, so it goes through the whole FIELD walk before it is
  // counted up.
  COUNTER(280, lostResponsesPeerDelay, U8);
  COUNTER(281, currentPDelayReqIntervalsNRR, U8);
  COUNTER(282, currentSimpleAverageCount, U8);
  FIELD(283, firstSuccessfulPdelayTransactionTime, Seconds, 0.0);
  FIELD(284, maxCountTillSimpleAvg, U8, 20);
  FIELD(285, isMeasuringLinkDelay, bool, false);
  FIELD(286, pDelayReqIntervalsNRR, U8, 10);
  FIELD(287, linkDelayThreshold, U64, 100000);
  FIELD(288, nrrValid, bool, false);
  FIELD(289, minGptpResidenceTime, U64, 0);
  FIELD(290, maxGptpResidenceTime, U64, 0);
  FIELD(291, lastGptpResidenceTime, U64, 0);
  COUNTER(292, announceMessagesSent, U16);
  COUNTER(293, syncMessagesSent, U16);
  COUNTER(294, followUpMessagesSent, U16);
  COUNTER(295, delayReqMessagesSent, U16);
  COUNTER(296, delayRespMessagesSent, U16);
  COUNTER(297, managementMessagesSent, U16);
  COUNTER(298, pDelayReqMessagesSent, U16);
  COUNTER(299, pDelayRespMessagesSent, U16);
  COUNTER(300, pDelayRespFollowUpMessagesSent, U16);
  COUNTER(301, announceMessagesReceived, U16);
  COUNTER(302, syncMessagesReceived, U16);
  COUNTER(303, followUpMessagesReceived, U16);
  COUNTER(304, delayReqMessagesReceived, U16);
  COUNTER(305, delayRespMessagesReceived, U16);
  COUNTER(306, managementMessagesReceived, U16);
  COUNTER(307, pDelayReqMessagesReceived, U16);
  COUNTER(308, pDelayRespMessagesReceived, U16);
  COUNTER(309, pDelayRespFollowUpMessagesReceived, U16);
  COUNTER(310, gptpFollowUpMessagesSentMissed, U16);
  // This setter reads one other attribute, so the step that changes the value counts two reads:
  // that one and the getter's.
  FIELD(311, clearCountersRequestTime, Seconds, 0.0, /*reads=*/1);
  walk.named(312, "handleClearCounters");
  FIELD(313, lastClearTime, Seconds, 0.0);
  FIELD(314, role, Role, dynamic_);
  FIELD(315, syncTestRole, SyncTestRole, syncTestDisabled_);
  FIELD(316, dscpEvent, U8, 0);
  FIELD(317, dscpGeneral, U8, 0);
  FIELD(318, faultyFlag, bool, false);
  FIELD(319, enabled, bool, false);
  FIELD(320, adminDisabled, bool, false);
  walk.named(321, "disabledReason");
  FIELD(322, initialized, bool, false);
  walk.unnamed(323);
}

TEST(Attributes, Config) {
  using E = Config;
  Walk<E> walk(configFactory("root"), "root");
  FIELD(258, enabled, bool, false);
  FIELD(259, ptpMode, PtpMode, ptpDisabled_);
  FIELD(260, forwardPtpV1, bool, false);
  // The configured priorities start at 128, whereas those of DefaultDS start at 0.
  FIELD(261, priority1, U8, 128);
  FIELD(262, priority2, U8, 128);
  FIELD(263, domainNumber, U8, 0);
  FIELD(264, driftLimit, U32, 500000000);
  CONSTANT(265, srcIpDefault, IpAddr, IpAddr(0, 0, 0, 0));
  FIELD(266, srcIp, IpAddr, IpAddr(0, 0, 0, 0));
  FIELD(267, holdPtpTimeInterval, U32, 28800);
  FIELD(268, ttl, U8, 1);
  FIELD(269, globalDscpEvent, U8, 21);
  FIELD(270, globalDscpGeneral, U8, 0);
  walk.named(271, "intfConfig");
  walk.named(272, "serviceAclTypeVrfMap");
  walk.unnamed(273);
}

TEST(Attributes, IntfConfig) {
  using E = IntfConfig;
  Walk<E> walk(intfConfigFactory("Ethernet1"), "");
  FIXED(258, intf, IntfId, "Ethernet1");
  CONSTANT(259, minlogSyncInterval, S8, -7);
  CONSTANT(260, maxlogSyncInterval, S8, 17);
  // The changed value stays between the two constants above: 0 becomes 1, which lies within -7 and
  // 17.
  FIELD(261, logSyncInterval, S16, 0);
  FIELD(262, syncReceiptTimeout, U8, 3);
  FIELD(263, logMinDelayReqInterval, S16, 5);
  CONSTANT(264, minlogAnnounceInterval, S8, -3);
  CONSTANT(265, maxlogAnnounceInterval, S8, 17);
  FIELD(266, logAnnounceInterval, S8, 1);
  FIELD(267, announceReceiptTimeout, U8, 3);
  FIELD(268, role, Role, dynamic_);
  FIELD(269, syncTestEnabled, bool, false);
  CONSTANT(270, minlogMinPdelayReqInterval, S8, -3);
  CONSTANT(271, maxlogMinPdelayReqInterval, S8, 17);
  FIELD(272, logMinPdelayReqInterval, S8, 0);
  FIELD(273, delayMechanism, DelayMechanism, e2e_);
  FIELD(274, transportMode, TransportMode, ipv4_);
  FIELD(275, linkDelayThreshold, U64, 100000);
  FIELD(276, clearCountersRequestTime, Seconds, 0.0);
  FIELD(277, dscpEvent, U8, 21);
  FIELD(278, dscpEventConfigured, bool, false);
  FIELD(279, dscpGeneral, U8, 0);
  FIELD(280, dscpGeneralConfigured, bool, false);
  FIELD(281, enabled, bool, false);
  walk.unnamed(282);
}

TEST(Attributes, Status) {
  using E = Status;
  Walk<E> walk(statusFactory("root"), "root");
  FIELD(258, enabled, bool, false);
  FIELD(259, ptpSupported, bool, false);
  // The data sets start as null and are replaced by newly made entities. The getter must give back
  // the very same pointer, since pointers are compared and not contents.
  FIELD(260, defaultDS, Vek::Ptr<const DefaultDS>, nullptr);
  FIELD(261, currentDS, Vek::Ptr<const CurrentDS>, nullptr);
  FIELD(262, parentDS, Vek::Ptr<const ParentDS>, nullptr);
  FIELD(263, timePropertiesDS, Vek::Ptr<const TimePropertiesDS>, nullptr);
  walk.named(264, "intfStatus");
  walk.named(265, "aclStatusService");
  // All bits are set at first, so the changed value clears the top one and gives
  // 0x7FFFFFFFFFFFFFFF.
  FIELD(266, tcTimestampMask, U64, 0xFFFFFFFFFFFFFFFF);
  walk.unnamed(267);
}

TEST(Attributes, IntfStatus) {
  using E = IntfStatus;
  Walk<E> walk(intfStatusFactory(portDSFactory("Ethernet1", {})), "");
  walk.named(258, "portDS");
  // The interface is not an argument of the factory: it comes from the port that was passed in.
  FIXED(259, intf, IntfId, "Ethernet1");
  walk.named(260, "foreignMasterDS");
  FIELD(261, maxForeignRecords, U8, 0);
  walk.unnamed(262);
}

TEST(Attributes, HwConfig) {
  using E = HwConfig;
  Walk<E> walk(hwConfigFactory("root"), "root");
  FIELD(258, ptpMode, PtpMode, ptpDisabled_);
  FIELD(259, forwardPtpV1, bool, false);
  walk.named(260, "delayMechanism");
  walk.named(261, "intfConfig");
  walk.unnamed(262);
}

TEST(Attributes, HwIntfConfig) {
  using E = HwIntfConfig;
  Walk<E> walk(hwIntfConfigFactory("Ethernet1"), "");
  FIXED(258, intf, IntfId, "Ethernet1");
  FIELD(259, enabled, bool, false);
  FIELD(260, requestMacReset, bool, false);
  walk.unnamed(261);
}

TEST(Attributes, HwStatus) {
  using E = HwStatus;
  Walk<E> walk(hwStatusFactory("root"), "root");
  FIELD(258, ptpSupported, bool, false);
  // The one flag here that starts as true, so its walk changes it to false.
  FIELD(259, ptpForwardV1Supported, bool, true);
  FIELD(260, egressTimestampSequenceIdSupported, bool, false);
  FIELD(261, clockQuality, ClockQuality, ClockQuality(248, 0xFE, 0xFFFF));
  walk.named(262, "intfStatus");
  FIELD(263, tcTimestampMask, U64, 0xFFFFFFFFFFFFFFFF);
  walk.unnamed(264);
}

TEST(Attributes, HwIntfStatus) {
  using E = HwIntfStatus;
  Walk<E> walk(hwIntfStatusFactory("Ethernet1"), "");
  FIXED(258, intf, IntfId, "Ethernet1");
  FIELD(259, twoStepClock, bool, false);
  FIELD(260, timestampAtPacketEnd, bool, false);
  FIELD(261, timestampMultiplier, U16, 0);
  FIELD(262, timestampDivider, U16, 0);
  FIELD(263, zeroMsb32Bits, bool, false);
  walk.unnamed(264);
}

TEST(Attributes, HwTime) {
  using E = HwTime;
  Walk<E> walk(hwTimeFactory("root"), "root");
  // The pair is changed from (0, 0) to (0, 1). The two rows after it read its halves, so they must
  // stay behind it and expect 0 and 1.
  FIELD(258, fpgaAndSystemTime, FpgaAndSystemTime, FpgaAndSystemTime(0, 0));
  FIXED(259, fpgaTime, U64, 0);
  FIXED(260, systemTime, U64, 1);  // the half that the walk has changed
  walk.unnamed(261);
}

}  // namespace
}  // namespace Ptp

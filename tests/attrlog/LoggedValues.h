// Every scalar that the six data sets log, written out by hand: its identifier, its dirty bit, and
// a value other than its default with the header and the bytes that the value must have.
#pragma once

#include <Ptp/Ptp.h>

#include <vector>

namespace LoggedValues {

using namespace Ptp;

// The header fields and body that a value must have on the wire. A value with a fixed width has
// variableWidth 0 and its size in width, as {0, 4, "ee6b2800"} has; the others have variableWidth
// 1 and width 0, so that their size shows in the body alone.
struct Encoding {
  int variableWidth;
  // For a fixed width this must equal the number of bytes in body, since the expected record takes
  // both as they stand and nothing derives one from the other.
  int width;
  // Hexadecimal text, most significant byte first; the spaces only set a value's parts apart for
  // the reader.
  const char* body;
};

// A value paired with its bytes written by hand, so that an error in the encoder cannot creep into
// what the tests expect of it. Several rows share one sample, so a change here changes what all of
// them expect.
template <class T>
struct Sample {
  // Must differ from the default of each attribute that uses the sample: the tests first check
  // that an untouched copy does not hold it.
  T value;
  Encoding encoding;
};

// Stands above clockId and portId because they are built from it when the program starts, and
// initialization follows the order of definition.
inline const ClockIdentity someClock(0x0011223344556677);

// clang-format off
inline const Sample<bool>           yes      {true,                       {0, 1, "01"}};
// For a flag that starts out true, such as twoStepFlag, where setting yes would change nothing.
inline const Sample<bool>           no       {false,                      {0, 1, "00"}};
inline const Sample<Vek::U8>        u8       {200,                        {0, 1, "c8"}};
inline const Sample<Vek::S8>        s8       {-3,                         {0, 1, "fd"}};
inline const Sample<Vek::U16>       u16      {0xfe01,                     {0, 2, "fe01"}};
inline const Sample<Vek::S16>       s16      {-7,                         {0, 2, "fff9"}};
// Above the largest signed 32-bit number, 2147483647, so a value handled as signed would show.
inline const Sample<Vek::U32>       u32      {4000000000,                 {0, 4, "ee6b2800"}};
inline const Sample<Vek::S32>       s32      {-100,                       {0, 4, "ffffff9c"}};
inline const Sample<Vek::U64>       u64      {0xf102030405060708,         {0, 8, "f102030405060708"}};
// Needs more than 32 bits: cut to its low half, fffffffe, it would read as -2.
inline const Sample<Vek::S64>       s64      {-0x100000002,               {0, 8, "fffffffefffffffe"}};
// The eight bytes of the IEEE 754 double nearest to -0.1. From here on the width is variable, even
// for types whose size never changes.
inline const Sample<double>         real     {-0.1,                       {1, 0, "bfb999999999999a"}};
inline const Sample<Lorvan::NetU16> net16    {0x0125,                     {1, 0, "0125"}};
inline const Sample<Lorvan::IpAddr> address  {Lorvan::IpAddr(0x0a000001), {1, 0, "0a000001"}};
inline const Sample<ClockIdentity>  clockId  {someClock,                  {1, 0, "0011223344556677"}};
// Ten bytes: eight of clock identity, then the port number 1 in two.
inline const Sample<PortIdentity>   portId   {{someClock, 1},             {1, 0, "0011223344556677 0001"}};
// Two single bytes and then a two-byte number; 256 is 0100, which would read as 1 if its bytes
// were swapped.
inline const Sample<ClockQuality>   quality  {{6, 0x21, 256},             {1, 0, "06 21 0100"}};
// This and the enumerations below take four bytes each, whatever the size of their type in memory.
inline const Sample<PtpMode>        mode     {ptpGeneralized_,            {1, 0, "00000005"}};
inline const Sample<PortState>      state    {psSlave_,                   {1, 0, "00000009"}};
inline const Sample<DelayMechanism> mechanism{p2p_,                       {1, 0, "00000002"}};
inline const Sample<TransportMode>  transport{ipv4_,                      {1, 0, "00000001"}};
inline const Sample<Role>           master   {master_,                    {1, 0, "00000001"}};
inline const Sample<SyncTestRole>   tester   {syncTestSlave_,             {1, 0, "00000001"}};
inline const Sample<CurrentDS::PathTraceMetadata>  traceWindow{{3, 3},    {1, 0, "00000003 00000003"}};
inline const Sample<PortDS::PeerPathDelayMetadata> delayWindow{{3, 3},    {1, 0, "00000003 00000003"}};
// clang-format on

template <class E>
struct Row {
  int id;
  // Position in the dirty word, counted from 0, so bit 6 is the mask 0x40. It cannot be worked out
  // from the identifier, because identifiers that are not logged take no bit.
  int bit;
  Encoding encoding;
  // ROW pastes the attribute's name into both functions, priority1 giving priority1Is(200) and
  // priority1() == 200. The lambdas capture nothing, as the samples are at namespace scope, and so
  // they convert to plain function pointers.
  void (*set)(E&);
  bool (*holds)(const E&);
};

// What the typed tests need to know of one data set. They run through rows in order on a single
// entity, so no row may rely on another's value being unset.
template <class E>
struct Table {
  // Must match the type name in the record that publishes the entity, qualifier included.
  const char* typeName;
  // Gives a new entity with its defaults at each call.
  Vek::Ptr<E> (*make)();
  std::vector<Row<E>> rows;
  /// Identifiers of the entity that no record may carry.
  std::vector<int> unlogged;
};

// Declared and never defined, so a data set that is tested without a specialization below fails at
// link time instead of passing with no rows.
template <class E>
extern const Table<E> table;

// clang-format off
#define ROW(id, bit, name, sample)                               \
  {id, bit, sample.encoding, [](auto& e) { e.name##Is(sample.value); }, \
   [](const auto& e) { return e.name() == sample.value; }}

// Identifier 266 is not logged and takes no bit: 265 has bit 8 and 267 has bit 9.
template <>
inline const Table<DefaultDS> table<DefaultDS> = {"Ptp::DefaultDS", defaultDSFactory, {
  ROW(258,  1, twoStepFlag, no),
  ROW(259,  2, clockIdentity, clockId),
  ROW(260,  3, numberPorts, u32),
  ROW(261,  4, clockQuality, quality),
  ROW(262,  5, ptpMode, mode),
  ROW(263,  6, priority1, u8),
  ROW(264,  7, priority2, u8),
  ROW(265,  8, domainNumber, u8),
  ROW(267,  9, driftLimit, u32),
  ROW(268, 10, srcIp, address),
  ROW(269, 11, holdPtpTimeInterval, u32),
  ROW(270, 12, ttl, u8),
}, {266, 271}};

// No gap among the rows, so each bit is the identifier less 257.
template <>
inline const Table<CurrentDS> table<CurrentDS> = {"Ptp::CurrentDS", currentDSFactory, {
  ROW(258,  1, stepsRemoved, net16),
  ROW(259,  2, prevOffsetFromMaster, s64),
  ROW(260,  3, offsetFromMaster, s64),
  ROW(261,  4, meanPathDelay, s64),
  ROW(262,  5, pathDelaySnapshot, s64),
  ROW(263,  6, lastSyncLocalTime, u64),
  ROW(264,  7, realLastSyncLocalTime, u64),
  ROW(265,  8, lastSyncSystemTime, real),
  ROW(266,  9, skewNumerator, u64),
  ROW(267, 10, skewDenominator, u64),
  ROW(268, 11, gmPresent, yes),
  ROW(269, 12, gptpRateRatio, real),
  ROW(270, 13, gptpCumulativeRateOffset, s32),
  ROW(271, 14, neighborRateRatio, real),
  ROW(272, 15, localClockMeanPathDelay, s64),
  ROW(273, 16, pathTraceMetadata, traceWindow),
}, {275, 276}};

// The gap at 266 shifts the last two rows: up to 265 the bit is the identifier less 257, and from
// 267 on it is the identifier less 258.
template <>
inline const Table<ParentDS> table<ParentDS> = {"Ptp::ParentDS", parentDSFactory, {
  ROW(258,  1, parentPortIdentity, portId),
  ROW(259,  2, parentStats, yes),
  ROW(260,  3, observedParentOffsetScaledLogVariance, s16),
  ROW(261,  4, observedParentClockPhaseChangeRate, s32),
  ROW(262,  5, grandmasterIdentity, clockId),
  ROW(263,  6, grandmasterClockQuality, quality),
  ROW(264,  7, grandmasterPriority1, u8),
  ROW(265,  8, grandmasterPriority2, u8),
  ROW(267,  9, parentIpAddr, address),
  ROW(268, 10, gptpCumulativeRateOffset, s32),
}, {266, 269}};

template <>
inline const Table<TimePropertiesDS> table<TimePropertiesDS> = {"Ptp::TimePropertiesDS", timePropertiesDSFactory, {
  ROW(258, 1, currentUtcOffset, net16),
  ROW(259, 2, currentUtcOffsetValid, yes),
  ROW(260, 3, leap59, yes),
  ROW(261, 4, leap61, yes),
  ROW(262, 5, timeTraceable, yes),
  ROW(263, 6, frequencyTraceable, yes),
  ROW(264, 7, ptpTimescale, yes),
  ROW(265, 8, timeSource, u8),
}, {266, 267}};

// The gap comes right after the first row, so 260 has bit 2.
template <>
inline const Table<ForeignMasterDS> table<ForeignMasterDS> = {"Ptp::ForeignMasterDS", foreignMasterDSFactory, {
  ROW(258, 1, foreignMasterPortIdentity, portId),
  ROW(260, 2, foreignMasterIpAddr, address),
  ROW(261, 3, foreignMasterAnnounceMessages, u32),
  ROW(262, 4, updateTime, real),
}, {259, 263}};

// The factory needs an interface and a second argument, so a lambda wraps it to fit make. Bits 5
// and 59 and identifiers 263 and 321 appear in no row, and unlogged does not list those
// identifiers either; keep the holes when adding rows, or the later bits no longer match.
template <>
inline const Table<PortDS> table<PortDS> = {"Ptp::PortDS", [] { return portDSFactory(Lorvan::IntfId("Et1"), {}); }, {
  ROW(259,  1, portIdentity, portId),
  ROW(260,  2, logMinPdelayReqInterval, s8),
  ROW(261,  3, peerMeanPathDelay, s64),
  ROW(262,  4, peerPathDelayMetadata, delayWindow),
  ROW(264,  6, portState, state),
  ROW(266,  7, logMinDelayReqInterval, s16),
  ROW(267,  8, logAnnounceInterval, s8),
  ROW(268,  9, announceReceiptTimeout, u8),
  ROW(269, 10, logSyncInterval, s16),
  ROW(270, 11, syncReceiptTimeout, u8),
  ROW(271, 12, delayMechanism, mechanism),
  ROW(273, 13, transportMode, transport),
  ROW(275, 14, precisePeerMeanPathDelay, real),
  ROW(276, 15, asCapable, yes),
  ROW(277, 16, lastUpdateTimeAsCapable, real),
  ROW(278, 17, neighborRateRatio, real),
  ROW(279, 18, maxLostResponsesPeerDelay, u8),
  ROW(280, 19, lostResponsesPeerDelay, u8),
  ROW(281, 20, currentPDelayReqIntervalsNRR, u8),
  ROW(282, 21, currentSimpleAverageCount, u8),
  ROW(283, 22, firstSuccessfulPdelayTransactionTime, real),
  ROW(284, 23, maxCountTillSimpleAvg, u8),
  ROW(285, 24, isMeasuringLinkDelay, yes),
  ROW(286, 25, pDelayReqIntervalsNRR, u8),
  ROW(287, 26, linkDelayThreshold, u64),
  ROW(288, 27, nrrValid, yes),
  ROW(289, 28, minGptpResidenceTime, u64),
  ROW(290, 29, maxGptpResidenceTime, u64),
  ROW(291, 30, lastGptpResidenceTime, u64),
  ROW(292, 31, announceMessagesSent, u16),
  ROW(293, 32, syncMessagesSent, u16),
  ROW(294, 33, followUpMessagesSent, u16),
  ROW(295, 34, delayReqMessagesSent, u16),
  ROW(296, 35, delayRespMessagesSent, u16),
  ROW(297, 36, managementMessagesSent, u16),
  ROW(298, 37, pDelayReqMessagesSent, u16),
  ROW(299, 38, pDelayRespMessagesSent, u16),
  ROW(300, 39, pDelayRespFollowUpMessagesSent, u16),
  ROW(301, 40, announceMessagesReceived, u16),
  ROW(302, 41, syncMessagesReceived, u16),
  ROW(303, 42, followUpMessagesReceived, u16),
  ROW(304, 43, delayReqMessagesReceived, u16),
  ROW(305, 44, delayRespMessagesReceived, u16),
  ROW(306, 45, managementMessagesReceived, u16),
  ROW(307, 46, pDelayReqMessagesReceived, u16),
  ROW(308, 47, pDelayRespMessagesReceived, u16),
  ROW(309, 48, pDelayRespFollowUpMessagesReceived, u16),
  ROW(310, 49, gptpFollowUpMessagesSentMissed, u16),
  ROW(311, 50, clearCountersRequestTime, real),
  ROW(313, 51, lastClearTime, real),
  ROW(314, 52, role, master),
  ROW(315, 53, syncTestRole, tester),
  ROW(316, 54, dscpEvent, u8),
  ROW(317, 55, dscpGeneral, u8),
  ROW(318, 56, faultyFlag, yes),
  ROW(319, 57, enabled, yes),
  ROW(320, 58, adminDisabled, yes),
  ROW(322, 60, initialized, yes),
}, {258, 265, 272, 274, 312, 323}};

#undef ROW
// clang-format on

}  // namespace LoggedValues

// The data sets of IEEE 1588 that describe the whole clock, and the record of a foreign master.
// They have no name and no parent, and none of their setters checks a range.
//
// Model/EntityTable.h says what each kind of row gives its entity.
#pragma once

#include <Lorvan/IpAddr.h>
#include <Lorvan/NetU16.h>
#include <Ptp/Enums.h>
#include <Ptp/Model/EntityTable.h>
#include <Ptp/Values.h>

namespace Ptp {

// clang-format off
#define PTP_DEFAULT_DS_ATTRIBUTES(X)                                                       \
  X(VALUE,    258, twoStepFlag,         TwoStepFlag,         bool,           true)         \
  X(VALUE,    259, clockIdentity,       ClockIdentity,       ClockIdentity,  {})           \
  X(VALUE,    260, numberPorts,         NumberPorts,         U32,            0)            \
  /* starts at class 248, accuracy 0xFE, variance 0xFFFF */                                \
  X(VALUE,    261, clockQuality,        ClockQuality,        ClockQuality,   {})           \
  X(VALUE,    262, ptpMode,             PtpMode,             PtpMode,        ptpDisabled_) \
  X(VALUE,    263, priority1,           Priority1,           U8,             0)            \
  X(VALUE,    264, priority2,           Priority2,           U8,             0)            \
  X(VALUE,    265, domainNumber,        DomainNumber,        U8,             0)            \
  X(CONSTANT, 266, slaveOnly,                                bool,           false)        \
  X(VALUE,    267, driftLimit,          DriftLimit,          U32,            0)            \
  X(VALUE,    268, srcIp,               SrcIp,               Lorvan::IpAddr, {})           \
  X(VALUE,    269, holdPtpTimeInterval, HoldPtpTimeInterval, U32,            0)            \
  X(VALUE,    270, ttl,                 Ttl,                 U8,             0)
// clang-format on

/// The clock itself.
class DefaultDS : public Vek::Entity {
 public:
  DefaultDS();

  PTP_ENTITY(DefaultDS, PTP_DEFAULT_DS_ATTRIBUTES)
};

Vek::Ptr<DefaultDS> defaultDSFactory();

// clang-format off
#define PTP_CURRENT_DS_ATTRIBUTES(X)                                                          \
  X(VALUE,    258, stepsRemoved,             StepsRemoved,             Lorvan::NetU16, {})    \
  X(VALUE,    259, prevOffsetFromMaster,     PrevOffsetFromMaster,     S64,            0)     \
  X(VALUE,    260, offsetFromMaster,         OffsetFromMaster,         S64,            0)     \
  X(VALUE,    261, meanPathDelay,            MeanPathDelay,            S64,            0)     \
  X(VALUE,    262, pathDelaySnapshot,        PathDelaySnapshot,        S64,            0)     \
  X(VALUE,    263, lastSyncLocalTime,        LastSyncLocalTime,        U64,            0)     \
  X(VALUE,    264, realLastSyncLocalTime,    RealLastSyncLocalTime,    U64,            0)     \
  X(VALUE,    265, lastSyncSystemTime,       LastSyncSystemTime,       Model::Seconds, 0.0)   \
  X(VALUE,    266, skewNumerator,            SkewNumerator,            U64,            1)     \
  X(VALUE,    267, skewDenominator,          SkewDenominator,          U64,            1)     \
  X(VALUE,    268, gmPresent,                GmPresent,                bool,           false) \
  X(VALUE,    269, gptpRateRatio,            GptpRateRatio,            double,         1.0)   \
  X(VALUE,    270, gptpCumulativeRateOffset, GptpCumulativeRateOffset, S32,            0)     \
  X(VALUE,    271, neighborRateRatio,        NeighborRateRatio,        double,         1.0)   \
  X(VALUE,    272, localClockMeanPathDelay,  LocalClockMeanPathDelay,  S64,            0)     \
  X(WINDOW,   273, pathTraceMetadata,        PathTraceMetadata,        pathTrace)             \
  X(QUEUE,    274, pathTrace,                PathTrace,                ClockIdentity)         \
  X(FUNCTION, 275, pathTraceLen)
// clang-format on

/// The state of synchronisation with the master.
class CurrentDS : public Vek::Entity {
 public:
  CurrentDS();

  /// One more than `stepsRemoved`, cut to 8 bits.
  U8 pathTraceLen() const;

  PTP_ENTITY(CurrentDS, PTP_CURRENT_DS_ATTRIBUTES)
};

Vek::Ptr<CurrentDS> currentDSFactory();

// clang-format off
#define PTP_PARENT_DS_ATTRIBUTES(X)                                                                                     \
  X(VALUE,    258, parentPortIdentity,                    ParentPortIdentity,                    PortIdentity,   {})    \
  X(VALUE,    259, parentStats,                           ParentStats,                           bool,           false) \
  X(VALUE,    260, observedParentOffsetScaledLogVariance, ObservedParentOffsetScaledLogVariance, S16,            0)     \
  X(VALUE,    261, observedParentClockPhaseChangeRate,    ObservedParentClockPhaseChangeRate,    S32,            0)     \
  X(VALUE,    262, grandmasterIdentity,                   GrandmasterIdentity,                   ClockIdentity,  {})    \
  X(VALUE,    263, grandmasterClockQuality,               GrandmasterClockQuality,               ClockQuality,   {})    \
  X(VALUE,    264, grandmasterPriority1,                  GrandmasterPriority1,                  U8,             0)     \
  X(VALUE,    265, grandmasterPriority2,                  GrandmasterPriority2,                  U8,             0)     \
  X(CONSTANT, 266, parentIpAddrDefault,                                                          Lorvan::IpAddr, {})    \
  X(VALUE,    267, parentIpAddr,                          ParentIpAddr,                          Lorvan::IpAddr, {})    \
  X(VALUE,    268, gptpCumulativeRateOffset,              GptpCumulativeRateOffset,              S32,            0)
// clang-format on

/// The parent port and the grandmaster.
class ParentDS : public Vek::Entity {
 public:
  ParentDS();

  PTP_ENTITY(ParentDS, PTP_PARENT_DS_ATTRIBUTES)
};

Vek::Ptr<ParentDS> parentDSFactory();

// clang-format off
#define PTP_TIME_PROPERTIES_DS_ATTRIBUTES(X)                                            \
  X(VALUE,    258, currentUtcOffset,      CurrentUtcOffset,      Lorvan::NetU16, {})    \
  X(VALUE,    259, currentUtcOffsetValid, CurrentUtcOffsetValid, bool,           false) \
  X(VALUE,    260, leap59,                Leap59,                bool,           false) \
  X(VALUE,    261, leap61,                Leap61,                bool,           false) \
  X(VALUE,    262, timeTraceable,         TimeTraceable,         bool,           false) \
  X(VALUE,    263, frequencyTraceable,    FrequencyTraceable,    bool,           false) \
  X(VALUE,    264, ptpTimescale,          PtpTimescale,          bool,           false) \
  X(VALUE,    265, timeSource,            TimeSource,            U8,             0)     \
  X(FUNCTION, 266, flagField)
// clang-format on

/// The timescale that the grandmaster distributes.
class TimePropertiesDS : public Vek::Entity {
 public:
  TimePropertiesDS();

  /// The six flags, as the second octet of a message header's flagField.
  U8 flagField() const;

  PTP_ENTITY(TimePropertiesDS, PTP_TIME_PROPERTIES_DS_ATTRIBUTES)
};

Vek::Ptr<TimePropertiesDS> timePropertiesDSFactory();

// clang-format off
#define PTP_FOREIGN_MASTER_DS_ATTRIBUTES(X)                                                           \
  X(VALUE,    258, foreignMasterPortIdentity,     ForeignMasterPortIdentity,     PortIdentity,   {})  \
  X(CONSTANT, 259, foreignMasterIpAddrDefault,                                   Lorvan::IpAddr, {})  \
  X(VALUE,    260, foreignMasterIpAddr,           ForeignMasterIpAddr,           Lorvan::IpAddr, {})  \
  X(VALUE,    261, foreignMasterAnnounceMessages, ForeignMasterAnnounceMessages, U32,            1)   \
  X(VALUE,    262, updateTime,                    UpdateTime,                    Model::Seconds, 0.0)
// clang-format on

/// A master that a port has heard from.
class ForeignMasterDS : public Vek::Entity {
 public:
  ForeignMasterDS();

  PTP_ENTITY(ForeignMasterDS, PTP_FOREIGN_MASTER_DS_ATTRIBUTES)
};

Vek::Ptr<ForeignMasterDS> foreignMasterDSFactory();

}  // namespace Ptp

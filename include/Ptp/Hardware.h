// What the service asks of the timestamping hardware, and what the hardware reports.
//
// Model/EntityTable.h says what each kind of row gives its entity.
#pragma once

#include <Lorvan/IntfId.h>
#include <Ptp/Enums.h>
#include <Ptp/Model/EntityTable.h>
#include <Ptp/Values.h>

namespace Ptp {

// clang-format off
#define PTP_HW_INTF_CONFIG_ATTRIBUTES(X)                             \
  X(ARGUMENT, 258, intf,                             Lorvan::IntfId) \
  X(VALUE,    259, enabled,         Enabled,         bool, false)    \
  X(VALUE,    260, requestMacReset, RequestMacReset, bool, false)    \
  X(KEY,      0,   fwkKey)
// clang-format on

/// What the service asks of one interface.
class HwIntfConfig : public Vek::Entity {
 public:
  explicit HwIntfConfig(Lorvan::IntfId intf);

  Lorvan::IntfId fwkKey() const { return intf_; }

  PTP_ENTITY(HwIntfConfig, PTP_HW_INTF_CONFIG_ATTRIBUTES)
};

Vek::Ptr<HwIntfConfig> hwIntfConfigFactory(Lorvan::IntfId intf);

// clang-format off
#define PTP_HW_CONFIG_ATTRIBUTES(X)                                                \
  X(VALUE,    258, ptpMode,        PtpMode,        PtpMode, ptpDisabled_)          \
  X(VALUE,    259, forwardPtpV1,   ForwardPtpV1,   bool,    false)                 \
  /* an absent interface reads as 0, which names no mechanism */                   \
  X(MAP,      260, delayMechanism, DelayMechanism, Lorvan::IntfId, DelayMechanism) \
  X(CHILDREN, 261, intfConfig,     IntfConfig,     HwIntfConfig, Lorvan::IntfId)
// clang-format on

/// What the service asks of the hardware as a whole; a root.
class HwConfig : public Vek::Entity {
 public:
  explicit HwConfig(Vek::Name name);

  PTP_ENTITY(HwConfig, PTP_HW_CONFIG_ATTRIBUTES)
};

Vek::Ptr<HwConfig> hwConfigFactory(Vek::Name name);

// clang-format off
#define PTP_HW_INTF_STATUS_ATTRIBUTES(X)                                       \
  X(ARGUMENT, 258, intf,                                       Lorvan::IntfId) \
  X(VALUE,    259, twoStepClock,         TwoStepClock,         bool, false)    \
  X(VALUE,    260, timestampAtPacketEnd, TimestampAtPacketEnd, bool, false)    \
  X(VALUE,    261, timestampMultiplier,  TimestampMultiplier,  U16,  0)        \
  X(VALUE,    262, timestampDivider,     TimestampDivider,     U16,  0)        \
  X(VALUE,    263, zeroMsb32Bits,        ZeroMsb32Bits,        bool, false)    \
  X(KEY,      0,   fwkKey)
// clang-format on

/// How one interface timestamps.
class HwIntfStatus : public Vek::Entity {
 public:
  explicit HwIntfStatus(Lorvan::IntfId intf);

  Lorvan::IntfId fwkKey() const { return intf_; }

  PTP_ENTITY(HwIntfStatus, PTP_HW_INTF_STATUS_ATTRIBUTES)
};

Vek::Ptr<HwIntfStatus> hwIntfStatusFactory(Lorvan::IntfId intf);

// clang-format off
#define PTP_HW_STATUS_ATTRIBUTES(X)                                                                                          \
  X(VALUE,    258, ptpSupported,                       PtpSupported,                       bool,         false)              \
  X(VALUE,    259, ptpForwardV1Supported,              PtpForwardV1Supported,              bool,         true)               \
  X(VALUE,    260, egressTimestampSequenceIdSupported, EgressTimestampSequenceIdSupported, bool,         false)              \
  X(VALUE,    261, clockQuality,                       ClockQuality,                       ClockQuality, {})                 \
  X(CHILDREN, 262, intfStatus,                         IntfStatus,                         HwIntfStatus, Lorvan::IntfId)     \
  X(VALUE,    263, tcTimestampMask,                    TcTimestampMask,                    U64,          0xFFFFFFFFFFFFFFFF)
// clang-format on

/// What the hardware can do; a root.
class HwStatus : public Vek::Entity {
 public:
  explicit HwStatus(Vek::Name name);

  PTP_ENTITY(HwStatus, PTP_HW_STATUS_ATTRIBUTES)
};

Vek::Ptr<HwStatus> hwStatusFactory(Vek::Name name);

// clang-format off
#define PTP_HW_TIME_ATTRIBUTES(X)                                              \
  X(VALUE,   258, fpgaAndSystemTime, FpgaAndSystemTime, FpgaAndSystemTime, {}) \
  X(DERIVED, 259, fpgaTime)                                                    \
  X(DERIVED, 260, systemTime)
// clang-format on

/// A reading of the hardware clock with the system time taken at the same moment; a root.
class HwTime : public Vek::Entity {
 public:
  explicit HwTime(Vek::Name name);

  U64 fpgaTime() const { return fpgaAndSystemTime().fpgaTime(); }
  U64 systemTime() const { return fpgaAndSystemTime().systemTime(); }

  PTP_ENTITY(HwTime, PTP_HW_TIME_ATTRIBUTES)
};

Vek::Ptr<HwTime> hwTimeFactory(Vek::Name name);

}  // namespace Ptp

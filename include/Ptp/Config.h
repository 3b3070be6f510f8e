// The service's configuration: the only entities whose setters check ranges. The bounds are spelled
// in the tables as the error messages name them.
//
// Model/EntityTable.h says what each kind of row gives its entity.
#pragma once

#include <Gorsk/AccessList.h>
#include <Lorvan/IntfId.h>
#include <Lorvan/IpAddr.h>
#include <Ptp/Constants.h>
#include <Ptp/Enums.h>
#include <Ptp/Model/EntityTable.h>
#include <Ptp/Values.h>

namespace Ptp {

// clang-format off
#define PTP_INTF_CONFIG_ATTRIBUTES(X)                                                                                                     \
  X(ARGUMENT, 258, intf,                                                 Lorvan::IntfId)                                                  \
  X(CONSTANT, 259, minlogSyncInterval,                                   S8,             Constants::minlogSyncInterval1588V2)             \
  X(CONSTANT, 260, maxlogSyncInterval,                                   S8,             Constants::maxlogSyncInterval802Dot1AS)          \
  X(RANGED,   261, logSyncInterval,            LogSyncInterval,          S16,            Constants::logSyncIntervalDefault1588V2,         \
                   IntfConfig::minlogSyncInterval, IntfConfig::maxlogSyncInterval)                                                        \
  X(AT_LEAST, 262, syncReceiptTimeout,         SyncReceiptTimeout,       U8,             Constants::syncReceiptTimeoutDefault,            \
                   Ptp::Constants::minsyncReceiptTimeout)                                                                                 \
  X(RANGED,   263, logMinDelayReqInterval,     LogMinDelayReqInterval,   S16,            Constants::logMinDelayReqIntervalDefault,        \
                   Ptp::Constants::minlogMinDelayReqInterval, Ptp::Constants::maxlogMinDelayReqInterval)                                  \
  X(CONSTANT, 264, minlogAnnounceInterval,                               S8,             Constants::minlogAnnounceInterval802Dot1AS)      \
  X(CONSTANT, 265, maxlogAnnounceInterval,                               S8,             Constants::maxlogAnnounceInterval802Dot1AS)      \
  X(RANGED,   266, logAnnounceInterval,        LogAnnounceInterval,      S8,             Constants::logAnnounceIntervalDefault1588V2,     \
                   IntfConfig::minlogAnnounceInterval, IntfConfig::maxlogAnnounceInterval)                                                \
  X(RANGED,   267, announceReceiptTimeout,     AnnounceReceiptTimeout,   U8,             Constants::announceReceiptTimeoutDefault,        \
                   Ptp::Constants::minannounceReceiptTimeout, Ptp::Constants::maxannounceReceiptTimeout)                                  \
  X(VALUE,    268, role,                       Role,                     Role,           Constants::roleDefault)                          \
  X(VALUE,    269, syncTestEnabled,            SyncTestEnabled,          bool,           Constants::syncTestEnabledDefault)               \
  X(CONSTANT, 270, minlogMinPdelayReqInterval,                           S8,             Constants::minlogMinPdelayReqInterval802Dot1AS)  \
  X(CONSTANT, 271, maxlogMinPdelayReqInterval,                           S8,             Constants::maxlogMinPdelayReqInterval802Dot1AS)  \
  X(RANGED,   272, logMinPdelayReqInterval,    LogMinPdelayReqInterval,  S8,             Constants::logMinPdelayReqIntervalDefault1588V2, \
                   IntfConfig::minlogMinPdelayReqInterval, IntfConfig::maxlogMinPdelayReqInterval)                                        \
  X(VALUE,    273, delayMechanism,             DelayMechanism,           DelayMechanism, Constants::delayMechanismDefault)                \
  X(VALUE,    274, transportMode,              TransportMode,            TransportMode,  Constants::transportModeDefault)                 \
  X(VALUE,    275, linkDelayThreshold,         LinkDelayThreshold,       U64,            Constants::linkDelayThresholdDefault)            \
  /* only a request: setting it clears nothing here */                                                                                    \
  X(VALUE,    276, clearCountersRequestTime,   ClearCountersRequestTime, Model::Seconds, 0.0)                                             \
  X(RANGED,   277, dscpEvent,                  DscpEvent,                U8,             Constants::globalDscpEventDefault,               \
                   Ptp::Constants::minDscp, Ptp::Constants::maxDscp)                                                                      \
  X(VALUE,    278, dscpEventConfigured,        DscpEventConfigured,      bool,           false)                                           \
  X(RANGED,   279, dscpGeneral,                DscpGeneral,              U8,             Constants::globalDscpGeneralDefault,             \
                   Ptp::Constants::minDscp, Ptp::Constants::maxDscp)                                                                      \
  X(VALUE,    280, dscpGeneralConfigured,      DscpGeneralConfigured,    bool,           false)                                           \
  X(VALUE,    281, enabled,                    Enabled,                  bool,           false)                                           \
  X(KEY,      0,   fwkKey)
// clang-format on

/// The configuration of one interface. Its interval ranges cover both profiles.
class IntfConfig : public Vek::Entity {
 public:
  explicit IntfConfig(Lorvan::IntfId intf);

  Lorvan::IntfId fwkKey() const { return intf_; }

  PTP_ENTITY(IntfConfig, PTP_INTF_CONFIG_ATTRIBUTES)
};

Vek::Ptr<IntfConfig> intfConfigFactory(Lorvan::IntfId intf);

// clang-format off
#define PTP_CONFIG_ATTRIBUTES(X)                                                                                      \
  X(VALUE,    258, enabled,              Enabled,              bool,           false)                                 \
  X(VALUE,    259, ptpMode,              PtpMode,              PtpMode,        Constants::ptpModeDefault)             \
  X(VALUE,    260, forwardPtpV1,         ForwardPtpV1,         bool,           false)                                 \
  X(VALUE,    261, priority1,            Priority1,            U8,             Constants::priority1Default)           \
  X(VALUE,    262, priority2,            Priority2,            U8,             Constants::priority2Default)           \
  X(VALUE,    263, domainNumber,         DomainNumber,         U8,             Constants::domainNumberDefault)        \
  X(RANGED,   264, driftLimit,           DriftLimit,           U32,            Constants::driftLimitDefault,          \
                   Ptp::Constants::mindriftLimit, Ptp::Constants::maxdriftLimit)                                      \
  X(CONSTANT, 265, srcIpDefault,                               Lorvan::IpAddr, Constants::srcIpDefault)               \
  X(VALUE,    266, srcIp,                SrcIp,                Lorvan::IpAddr, Constants::srcIpDefault)               \
  X(VALUE,    267, holdPtpTimeInterval,  HoldPtpTimeInterval,  U32,            Constants::holdPtpTimeIntervalDefault) \
  X(VALUE,    268, ttl,                  Ttl,                  U8,             Constants::ttlDefault)                 \
  X(RANGED,   269, globalDscpEvent,      GlobalDscpEvent,      U8,             Constants::globalDscpEventDefault,     \
                   Ptp::Constants::minDscp, Ptp::Constants::maxDscp)                                                  \
  X(RANGED,   270, globalDscpGeneral,    GlobalDscpGeneral,    U8,             Constants::globalDscpGeneralDefault,   \
                   Ptp::Constants::minDscp, Ptp::Constants::maxDscp)                                                  \
  X(CHILDREN, 271, intfConfig,           IntfConfig,           IntfConfig,     Lorvan::IntfId)                        \
  X(CHILD,    272, serviceAclTypeVrfMap, ServiceAclTypeVrfMap, Gorsk::ServiceAclTypeVrfMap)
// clang-format on

/// The configuration of the whole clock; a root.
class Config : public Vek::Entity {
 public:
  explicit Config(Vek::Name name);

  PTP_ENTITY(Config, PTP_CONFIG_ATTRIBUTES)
};

Vek::Ptr<Config> configFactory(Vek::Name name);

}  // namespace Ptp

// The protocol's fixed numbers, as static constants of three value types without fields: write
// `Ptp::Constants::maxdriftLimit`. All values of such a type are equal, and their text is empty,
// which a descriptor's `fromText` reads back as well as the Value form.
#pragma once

#include <Lorvan/EthAddr.h>
#include <Lorvan/IpAddr.h>
#include <Ptp/Enums.h>
#include <Ptp/Model/ValueTable.h>

namespace Ptp {

// clang-format off
#define PTP_MANAGEMENT_ACTION_FIELD_TABLE(X) \
  X(CONSTANT, 2, getAction,         U8, 0)   \
  X(CONSTANT, 3, setAction,         U8, 1)   \
  X(CONSTANT, 4, responseAction,    U8, 2)   \
  X(CONSTANT, 5, commandAction,     U8, 3)   \
  X(CONSTANT, 6, acknowledgeAction, U8, 4)
// clang-format on

/// The actionField codes of IEEE 1588 management messages.
class ManagementActionField {
 public:
  constexpr bool operator==(const ManagementActionField&) const = default;

  PTP_VALUE_TYPE(ManagementActionField, PTP_MANAGEMENT_ACTION_FIELD_TABLE)
};

// clang-format off
#define PTP_FLAG_FIELD_OFFSET_TABLE(X)     \
  X(CONSTANT, 2, unicastFlag, U16, 0x0400) \
  X(CONSTANT, 3, twoStepFlag, U16, 0x0200)
// clang-format on

/// Masks of the header's 16-bit flagField, with its first octet in the high byte.
class FlagFieldOffset {
 public:
  constexpr bool operator==(const FlagFieldOffset&) const = default;

  PTP_VALUE_TYPE(FlagFieldOffset, PTP_FLAG_FIELD_OFFSET_TABLE)
};

// A log interval is the base-2 logarithm of a time in seconds. The suffixes name the two profiles,
// IEEE 802.1AS and IEEE 1588 version 2.
// clang-format off
#define PTP_CONSTANTS_TABLE(X)                                                               \
  X(CONSTANT,  2, minlogAnnounceInterval802Dot1AS,         S8,             -3)               \
  X(CONSTANT,  3, maxlogAnnounceInterval802Dot1AS,         S8,             17)               \
  X(CONSTANT,  4, minlogSyncInterval802Dot1AS,             S8,             -3)               \
  X(CONSTANT,  5, maxlogSyncInterval802Dot1AS,             S8,             17)               \
  X(CONSTANT,  6, minlogMinPdelayReqInterval802Dot1AS,     S8,             -3)               \
  X(CONSTANT,  7, maxlogMinPdelayReqInterval802Dot1AS,     S8,             17)               \
  X(CONSTANT,  8, minlogAnnounceInterval1588V2,            S8,             -3)               \
  X(CONSTANT,  9, maxlogAnnounceInterval1588V2,            S8,             4)                \
  X(CONSTANT, 10, minlogSyncInterval1588V2,                S8,             -7)               \
  X(CONSTANT, 11, maxlogSyncInterval1588V2,                S8,             3)                \
  X(CONSTANT, 12, minlogMinPdelayReqInterval1588V2,        S8,             0)                \
  X(CONSTANT, 13, maxlogMinPdelayReqInterval1588V2,        S8,             5)                \
  X(CONSTANT, 14, minlogMinDelayReqInterval,               S8,             -7)               \
  X(CONSTANT, 15, maxlogMinDelayReqInterval,               S8,             8)                \
  X(CONSTANT, 16, udpPtpEventPort,                         U16,            319)              \
  X(CONSTANT, 17, udpPtpGeneralPort,                       U16,            320)              \
  X(CONSTANT, 18, ptpPdelayIpAddr,                         Lorvan::IpAddr, {224, 0, 0, 107}) \
  X(CONSTANT, 19, ptpMcastIpAddr,                          Lorvan::IpAddr, {224, 0, 1, 129}) \
  X(FUNCTION, 20, isPdelayMessage,                         "messageType")                    \
  X(FUNCTION, 21, isEventPtpMessage,                       "messageType")                    \
  X(FUNCTION, 22, getPtpMcastIpAddr,                       "messageType")                    \
  X(FUNCTION, 23, getPtpMcastEthAddr,                      "messageType", "l2", "ptpMode")   \
  X(FUNCTION, 24, getControlField,                         "messageType")                    \
  X(CONSTANT, 25, minsyncReceiptTimeout,                   U8,             2)                \
  X(CONSTANT, 26, minannounceReceiptTimeout,               U8,             2)                \
  X(CONSTANT, 27, maxannounceReceiptTimeout,               U8,             255)              \
  X(CONSTANT, 28, mindriftLimit,                           U32,            50)               \
  X(CONSTANT, 29, maxdriftLimit,                           U32,            500'000'000)      \
  X(CONSTANT, 30, minDscp,                                 U8,             0)                \
  X(CONSTANT, 31, maxDscp,                                 U8,             63)               \
  X(CONSTANT, 32, ptpModeDefault,                          PtpMode,        ptpDisabled_)     \
  X(CONSTANT, 33, priority1Default,                        U8,             128)              \
  X(CONSTANT, 34, priority2Default,                        U8,             128)              \
  X(CONSTANT, 35, domainNumberDefault,                     U8,             0)                \
  X(CONSTANT, 36, driftLimitDefault,                       U32,            500'000'000)      \
  X(CONSTANT, 37, srcIpDefault,                            Lorvan::IpAddr, {0, 0, 0, 0})     \
  X(CONSTANT, 38, holdPtpTimeIntervalDefault,              U32,            28800)            \
  X(CONSTANT, 39, ttlDefault,                              U8,             1)                \
  X(CONSTANT, 40, globalDscpEventDefault,                  U8,             21)               \
  X(CONSTANT, 41, globalDscpGeneralDefault,                U8,             0)                \
  X(CONSTANT, 42, announceReceiptTimeoutDefault,           U8,             3)                \
  X(CONSTANT, 43, logSyncIntervalDefault802Dot1AS,         S16,            -3)               \
  X(CONSTANT, 44, logSyncIntervalDefault1588V2,            S16,            0)                \
  X(CONSTANT, 45, syncReceiptTimeoutDefault,               U8,             3)                \
  X(CONSTANT, 46, logMinDelayReqIntervalDefault,           S16,            5)                \
  X(CONSTANT, 47, logAnnounceIntervalDefault802Dot1AS,     S8,             0)                \
  X(CONSTANT, 48, logAnnounceIntervalDefault1588V2,        S8,             1)                \
  X(CONSTANT, 49, roleDefault,                             Role,           dynamic_)         \
  X(CONSTANT, 50, syncTestEnabledDefault,                  bool,           false)            \
  X(CONSTANT, 51, logMinPdelayReqIntervalDefault802Dot1AS, S8,             0)                \
  X(CONSTANT, 52, logMinPdelayReqIntervalDefault1588V2,    S8,             0)                \
  X(CONSTANT, 53, delayMechanismDefault,                   DelayMechanism, e2e_)             \
  X(CONSTANT, 54, transportModeDefault,                    TransportMode,  ipv4_)            \
  X(CONSTANT, 55, linkDelayThresholdDefault,               U64,            100'000)          \
  X(CONSTANT, 56, timerWheelGranularity,                   U8,             1)
// clang-format on

/// The limits and defaults of the configuration, and what follows from a message's type. The
/// functions take any number as a message type, also one that names no enumerator.
class Constants {
 public:
  static constexpr bool isPdelayMessage(MessageTypeNumber messageType) {
    return messageType == messagePDelayReq_ || messageType == messagePDelayResp_ ||
           messageType == messagePDelayRespFollowup_;
  }
  /// True for the messages that are timestamped.
  static constexpr bool isEventPtpMessage(MessageTypeNumber messageType) {
    constexpr U32 generalMessageBit = 8;
    return (messageType & generalMessageBit) == 0;
  }
  static constexpr Lorvan::IpAddr getPtpMcastIpAddr(MessageTypeNumber messageType) {
    return isPdelayMessage(messageType) ? ptpPdelayIpAddr : ptpMcastIpAddr;
  }
  /// The destination of a message sent over Ethernet (`l2`) or over IPv4. Over IPv4 the mode
  /// `ptpGeneralized` has one only for peer-delay messages; others raise `Vek::RangeException`.
  static Lorvan::EthAddr getPtpMcastEthAddr(MessageTypeNumber messageType, bool l2,
                                            PtpMode ptpMode);
  /// The controlField that version 2 keeps for the hardware of version 1.
  static U8 getControlField(MessageTypeNumber messageType);

  constexpr bool operator==(const Constants&) const = default;

  PTP_VALUE_TYPE(Constants, PTP_CONSTANTS_TABLE)
};

}  // namespace Ptp

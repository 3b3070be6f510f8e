// The protocol's enumerations. For each of them, shown here for `PortState`:
//
//     PortStateInstance(6), PortStateInstance("psMaster")    psMaster_, or `Vek::RangeException`
//     stringValue(psMaster_), stream << psMaster_            psMaster
//     valueToStrep(psMaster_)                                'psMaster'
//     Vek::strepToValue<PortState>("'psMaster'")             psMaster_
#pragma once

#include <Ptp/Model/Enumeration.h>

namespace Ptp {

// clang-format off
/// Why a port takes no part in the protocol; several reasons can hold at once.
#define PTP_PORT_DISABLED_REASON_TABLE(X) \
  X(0, disabledPortDSUninitialized)       \
  X(1, disabledLagMember)                 \
  X(2, disabledNoIntf)                    \
  X(3, disabledIntfDown)                  \
  X(4, disabledNotBridgedOrRouted)        \
  X(5, adminDisabled)                     \
  X(6, asCapableFalse)
PTP_ENUMERATION(PortDisabledReason, PTP_PORT_DISABLED_REASON_TABLE)

/// The states of a port in IEEE 1588. 0 is none of them.
#define PTP_PORT_STATE_TABLE(X) \
  X(1, psInitializing)          \
  X(2, psFaulty)                \
  X(3, psDisabled)              \
  X(4, psListening)             \
  X(5, psPreMaster)             \
  X(6, psMaster)                \
  X(7, psPassive)               \
  X(8, psUncalibrated)          \
  X(9, psSlave)
PTP_ENUMERATION(PortState, PTP_PORT_STATE_TABLE)

/// The messageType codes of IEEE 1588 version 2.
#define PTP_MESSAGE_TYPE_NUMBER_TABLE(X) \
  X( 0, messageSync)                     \
  X( 1, messageDelayReq)                 \
  X( 2, messagePDelayReq)                \
  X( 3, messagePDelayResp)               \
  X( 8, messageFollowUp)                 \
  X( 9, messageDelayResp)                \
  X(10, messagePDelayRespFollowup)       \
  X(11, messageAnnounce)                 \
  X(12, messageSignaling)                \
  X(13, messageManagement)
PTP_ENUMERATION(MessageTypeNumber, PTP_MESSAGE_TYPE_NUMBER_TABLE)

/// The kind of clock that the switch is. `ptpGeneralized` is IEEE 802.1AS.
#define PTP_MODE_TABLE(X)             \
  X(0, ptpDisabled)                   \
  X(1, ptpBoundaryClock)              \
  X(2, ptpEndToEndTransparentClock)   \
  X(3, ptpPeerToPeerTransparentClock) \
  X(4, ptpOrdinaryMasterClock)        \
  X(5, ptpGeneralized)
PTP_ENUMERATION(PtpMode, PTP_MODE_TABLE)

/// The version of IEEE 1588.
#define PTP_VERSION_TABLE(X) \
  X(1, v1)                   \
  X(2, v2)
PTP_ENUMERATION(PtpVersion, PTP_VERSION_TABLE)

/// The transportSpecific field of a message's header.
#define PTP_TRANSPORT_SPECIFIC_TABLE(X) \
  X(0, defaultTransport)                \
  X(1, ethernetAvb)
PTP_ENUMERATION(TransportSpecific, PTP_TRANSPORT_SPECIFIC_TABLE)

/// How a port measures the path delay: end to end, or peer to peer.
#define PTP_DELAY_MECHANISM_TABLE(X) \
  X(  1, e2e)                        \
  X(  2, p2p)                        \
  X(255, autoConfigure)
PTP_ENUMERATION(DelayMechanism, PTP_DELAY_MECHANISM_TABLE)

/// What carries a port's messages.
#define PTP_TRANSPORT_MODE_TABLE(X) \
  X(0, layer2)                      \
  X(1, ipv4)
PTP_ENUMERATION(TransportMode, PTP_TRANSPORT_MODE_TABLE)

/// Whether the protocol chooses a port's state, or the port is always a master.
#define PTP_ROLE_TABLE(X) \
  X(0, dynamic)           \
  X(1, master)
PTP_ENUMERATION(Role, PTP_ROLE_TABLE)

/// A port's side in a synchronisation test.
#define PTP_SYNC_TEST_ROLE_TABLE(X) \
  X(0, syncTestMaster)              \
  X(1, syncTestSlave)               \
  X(2, syncTestDisabled)
PTP_ENUMERATION(SyncTestRole, PTP_SYNC_TEST_ROLE_TABLE)

/// Applies `X` to the name of each enumeration, in definition order.
#define PTP_ENUMERATIONS(X) \
  X(PortDisabledReason)     \
  X(PortState)              \
  X(MessageTypeNumber)      \
  X(PtpMode)                \
  X(PtpVersion)             \
  X(TransportSpecific)      \
  X(DelayMechanism)         \
  X(TransportMode)          \
  X(Role)                   \
  X(SyncTestRole)
// clang-format on

}  // namespace Ptp

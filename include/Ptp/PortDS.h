// The port data set of IEEE 1588, with the additions of IEEE 802.1AS. It stores what it is given:
// no setter checks a range, and no state machine runs here.
//
// Model/EntityTable.h says what each kind of row gives its entity.
#pragma once

#include <Lorvan/IntfId.h>
#include <Ptp/Enums.h>
#include <Ptp/Model/EntityTable.h>
#include <Ptp/Values.h>

namespace Ptp {

// clang-format off
#define PTP_PORT_DS_ATTRIBUTES(X)                                                                                                              \
  X(ARGUMENT,       258, intf,                                                                       Lorvan::IntfId)                           \
  X(ARGUMENT_VALUE, 259, portIdentity,                         PortIdentity,                         PortIdentity)                             \
  /* every log interval is the base-2 logarithm of a number of seconds */                                                                      \
  X(VALUE,          260, logMinPdelayReqInterval,              LogMinPdelayReqInterval,              S8,             0)                        \
  X(VALUE,          261, peerMeanPathDelay,                    PeerMeanPathDelay,                    S64,            0)                        \
  X(WINDOW,         262, peerPathDelayMetadata,                PeerPathDelayMetadata,                peerPathDelay)                            \
  X(QUEUE,          263, peerPathDelay,                        PeerPathDelay,                        double)                                   \
  X(VALUE,          264, portState,                            PortState,                            PortState,      psInitializing_)          \
  X(FUNCTION,       265, isManagementPktForwardingState)                                                                                       \
  X(VALUE,          266, logMinDelayReqInterval,               LogMinDelayReqInterval,               S16,            0)                        \
  X(VALUE,          267, logAnnounceInterval,                  LogAnnounceInterval,                  S8,             0)                        \
  X(VALUE,          268, announceReceiptTimeout,               AnnounceReceiptTimeout,               U8,             0)                        \
  X(VALUE,          269, logSyncInterval,                      LogSyncInterval,                      S16,            0)                        \
  X(VALUE,          270, syncReceiptTimeout,                   SyncReceiptTimeout,                   U8,             0)                        \
  X(VALUE,          271, delayMechanism,                       DelayMechanism,                       DelayMechanism, e2e_)                     \
  X(CONSTANT,       272, versionNumber,                                                              U64,            2)                        \
  X(VALUE,          273, transportMode,                        TransportMode,                        TransportMode,  layer2_)                  \
  X(FUNCTION,       274, getLogMessageInterval,                "messageType",  "multicast")                                                    \
  /* peer delay and neighbour rate ratio (NRR) measurement */                                                                                  \
  X(VALUE,          275, precisePeerMeanPathDelay,             PrecisePeerMeanPathDelay,             double,         0.0)                      \
  X(VALUE,          276, asCapable,                            AsCapable,                            bool,           false)                    \
  X(VALUE,          277, lastUpdateTimeAsCapable,              LastUpdateTimeAsCapable,              Model::Seconds, 0.0)                      \
  X(VALUE,          278, neighborRateRatio,                    NeighborRateRatio,                    double,         0.0)                      \
  X(VALUE,          279, maxLostResponsesPeerDelay,            MaxLostResponsesPeerDelay,            U8,             3)                        \
  X(COUNTER,        280, lostResponsesPeerDelay,               LostResponsesPeerDelay,               U8)                                       \
  X(COUNTER,        281, currentPDelayReqIntervalsNRR,         CurrentPDelayReqIntervalsNRR,         U8)                                       \
  X(COUNTER,        282, currentSimpleAverageCount,            CurrentSimpleAverageCount,            U8)                                       \
  X(VALUE,          283, firstSuccessfulPdelayTransactionTime, FirstSuccessfulPdelayTransactionTime, Model::Seconds, 0.0)                      \
  X(VALUE,          284, maxCountTillSimpleAvg,                MaxCountTillSimpleAvg,                U8,             20)                       \
  X(VALUE,          285, isMeasuringLinkDelay,                 IsMeasuringLinkDelay,                 bool,           false)                    \
  X(VALUE,          286, pDelayReqIntervalsNRR,                PDelayReqIntervalsNRR,                U8,             10)                       \
  X(VALUE,          287, linkDelayThreshold,                   LinkDelayThreshold,                   U64,            100000)                   \
  X(VALUE,          288, nrrValid,                             NrrValid,                             bool,           false)                    \
  X(VALUE,          289, minGptpResidenceTime,                 MinGptpResidenceTime,                 U64,            0)                        \
  X(VALUE,          290, maxGptpResidenceTime,                 MaxGptpResidenceTime,                 U64,            0)                        \
  X(VALUE,          291, lastGptpResidenceTime,                LastGptpResidenceTime,                U64,            0)                        \
  /* the eighteen message counters that handleClearCounters clears */                                                                          \
  X(COUNTER,        292, announceMessagesSent,                 AnnounceMessagesSent,                 U16)                                      \
  X(COUNTER,        293, syncMessagesSent,                     SyncMessagesSent,                     U16)                                      \
  X(COUNTER,        294, followUpMessagesSent,                 FollowUpMessagesSent,                 U16)                                      \
  X(COUNTER,        295, delayReqMessagesSent,                 DelayReqMessagesSent,                 U16)                                      \
  X(COUNTER,        296, delayRespMessagesSent,                DelayRespMessagesSent,                U16)                                      \
  X(COUNTER,        297, managementMessagesSent,               ManagementMessagesSent,               U16)                                      \
  X(COUNTER,        298, pDelayReqMessagesSent,                PDelayReqMessagesSent,                U16)                                      \
  X(COUNTER,        299, pDelayRespMessagesSent,               PDelayRespMessagesSent,               U16)                                      \
  X(COUNTER,        300, pDelayRespFollowUpMessagesSent,       PDelayRespFollowUpMessagesSent,       U16)                                      \
  X(COUNTER,        301, announceMessagesReceived,             AnnounceMessagesReceived,             U16)                                      \
  X(COUNTER,        302, syncMessagesReceived,                 SyncMessagesReceived,                 U16)                                      \
  X(COUNTER,        303, followUpMessagesReceived,             FollowUpMessagesReceived,             U16)                                      \
  X(COUNTER,        304, delayReqMessagesReceived,             DelayReqMessagesReceived,             U16)                                      \
  X(COUNTER,        305, delayRespMessagesReceived,            DelayRespMessagesReceived,            U16)                                      \
  X(COUNTER,        306, managementMessagesReceived,           ManagementMessagesReceived,           U16)                                      \
  X(COUNTER,        307, pDelayReqMessagesReceived,            PDelayReqMessagesReceived,            U16)                                      \
  X(COUNTER,        308, pDelayRespMessagesReceived,           PDelayRespMessagesReceived,           U16)                                      \
  X(COUNTER,        309, pDelayRespFollowUpMessagesReceived,   PDelayRespFollowUpMessagesReceived,   U16)                                      \
  /* never cleared */                                                                                                                          \
  X(COUNTER,        310, gptpFollowUpMessagesSentMissed,       GptpFollowUpMessagesSentMissed,       U16)                                      \
  X(TRIGGER,        311, clearCountersRequestTime,             ClearCountersRequestTime,             Model::Seconds, 0.0, handleClearCounters) \
  X(FUNCTION,       312, handleClearCounters)                                                                                                  \
  X(VALUE,          313, lastClearTime,                        LastClearTime,                        Model::Seconds, 0.0)                      \
  X(VALUE,          314, role,                                 Role,                                 Role,           dynamic_)                 \
  X(VALUE,          315, syncTestRole,                         SyncTestRole,                         SyncTestRole,   syncTestDisabled_)        \
  X(VALUE,          316, dscpEvent,                            DscpEvent,                            U8,             0)                        \
  X(VALUE,          317, dscpGeneral,                          DscpGeneral,                          U8,             0)                        \
  X(VALUE,          318, faultyFlag,                           FaultyFlag,                           bool,           false)                    \
  X(VALUE,          319, enabled,                              Enabled,                              bool,           false)                    \
  X(VALUE,          320, adminDisabled,                        AdminDisabled,                        bool,           false)                    \
  X(MAP,            321, disabledReason,                       DisabledReason,                       PortDisabledReason, bool)                 \
  X(VALUE,          322, initialized,                          Initialized,                          bool,           false)
// clang-format on

/// One PTP port of the switch.
class PortDS : public Vek::Entity {
 public:
  // Takes the two argument rows of the table, 258 and 259, in table order. The reflective wrapper
  // gives such rows no opSet, so the interface and identity given here are how the port stays
  // known to its users. Every plain value row starts from the default in its last column:
  // `portState` at psInitializing_, `delayMechanism` at e2e_, `linkDelayThreshold` at 100000.
  // Because `initialized` starts false, a call of `handleClearCounters` on a new port changes
  // nothing until that flag has been set; a request time written earlier does not get round this.
  PortDS(Lorvan::IntfId intf, const PortIdentity& portIdentity);

  /// True in the states in which a port forwards management messages.
  bool isManagementPktForwardingState() const;

  /// The logMessageInterval to put in a message of that type; 127 where none applies.
  S16 getLogMessageInterval(MessageTypeNumber messageType, bool multicast) const;

  /// Zeroes the message counters and stamps `lastClearTime`, each with its own notification. Does
  /// nothing unless the port is `initialized`, or if the last clearing is later than the request.
  void handleClearCounters();

  // Turns the table into the entity's attributes, so a new attribute is a new row with an unused
  // id; ids run from 258 to 322 without a gap. Nothing scales or checks the values: a
  // `logSyncInterval` of -3 stands for 2^-3 = 0.125 s, and the default 0 for 1 s, so a caller must
  // not store seconds there. Message counters are U16 and hold at most 65535. Rows 292 to 309 are
  // the eighteen that get cleared; 310 keeps its count. With `lastClearTime` at 20.0, a request
  // stamped 15.0 is ignored, while one stamped 20.0 still clears, since equal is not later.
  PTP_ENTITY(PortDS, PTP_PORT_DS_ATTRIBUTES)
};

// Takes the same arguments as the constructor and hands the port back under a `Vek::Ptr`, the form
// in which the status entities take it. An `IntfStatus` is built from a `Vek::Ptr<const PortDS>`,
// so it reads the port but cannot set it, and whoever updates the port needs the non-const pointer
// returned here. `Status` finds its `intfStatus` children by the port's interface, not by its
// `portIdentity`: two ports made with the same `intf` and different identities would share one key
// there, so give each port its own interface.
Vek::Ptr<PortDS> portDSFactory(Lorvan::IntfId intf, const PortIdentity& portIdentity);

}  // namespace Ptp

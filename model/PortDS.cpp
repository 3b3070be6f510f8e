/*
 * Answers questions about a port from its current attributes and resets its message counters on
 * request. The reset goes through the ordinary setters, and two timestamps decide whether a
 * request is still outstanding.
 */
#include <Ptp/PortDS.h>
#include <Vek/Clock.h>

#include "model/EntityDefinition.h"

namespace Ptp {

PTP_DEFINE_ENTITY(PortDS)

PortDS::PortDS(Lorvan::IntfId intf, const PortIdentity& portIdentity)
    : intf_(std::move(intf)), portIdentity_(portIdentity) {}

Vek::Ptr<PortDS> portDSFactory(Lorvan::IntfId intf, const PortIdentity& portIdentity) {
  return Vek::make<PortDS>(std::move(intf), portIdentity);
}

bool PortDS::isManagementPktForwardingState() const {
  const PortState state = portState();
  return state == psPreMaster_ || state == psMaster_ || state == psUncalibrated_ ||
         state == psSlave_;
}

// Announce messages get their interval whether multicast or not; the other types handled here need
// multicast, and whatever is left gets `noInterval`.
S16 PortDS::getLogMessageInterval(MessageTypeNumber messageType, bool multicast) const {
  constexpr S16 noInterval = 0x7F;
  if (messageType == messageAnnounce_) {
    return logAnnounceInterval();
  }
  if (multicast && (messageType == messageSync_ || messageType == messageFollowUp_)) {
    return logSyncInterval();
  }
  if (multicast && messageType == messageDelayResp_) {
    return logMinDelayReqInterval();
  }
  return noInterval;
}

void PortDS::handleClearCounters() {
  // Observers rely on this order, in which the management counters come last.
  static constexpr std::array counterSetters = {
      &PortDS::announceMessagesSentIs,       &PortDS::syncMessagesSentIs,
      &PortDS::followUpMessagesSentIs,       &PortDS::delayReqMessagesSentIs,
      &PortDS::delayRespMessagesSentIs,      &PortDS::pDelayReqMessagesSentIs,
      &PortDS::pDelayRespMessagesSentIs,     &PortDS::pDelayRespFollowUpMessagesSentIs,
      &PortDS::announceMessagesReceivedIs,   &PortDS::syncMessagesReceivedIs,
      &PortDS::followUpMessagesReceivedIs,   &PortDS::delayReqMessagesReceivedIs,
      &PortDS::delayRespMessagesReceivedIs,  &PortDS::pDelayReqMessagesReceivedIs,
      &PortDS::pDelayRespMessagesReceivedIs, &PortDS::pDelayRespFollowUpMessagesReceivedIs,
      &PortDS::managementMessagesSentIs,     &PortDS::managementMessagesReceivedIs,
  };
  // A clear later than the request has already served it: requested at 100 and cleared at 101, a
  // second call does nothing. Equal times still clear.
  if (!initialized() || lastClearTime() > clearCountersRequestTime()) {
    return;
  }
  // A setter may run observers that drop the last outside reference; this one keeps the port alive
  // until the final line.
  const Vek::Ptr<PortDS> hold(this);
  for (const auto setter : counterSetters) {
    (this->*setter)(0);
  }
  // Set last, so the time recorded follows the resets and marks the request as served.
  lastClearTimeIs(Vek::now());
}

}  // namespace Ptp

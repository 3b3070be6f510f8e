/*
 * Defines the status entities; an interface's status stores no identifier of its own but takes it
 * from its PortDS.
 */
#include <Ptp/Status.h>

#include "model/EntityDefinition.h"

namespace Ptp {

PTP_DEFINE_ENTITY(IntfStatus)

IntfStatus::IntfStatus(const Vek::Ptr<const PortDS>& portDS) : portDS_(portDS) {}

Vek::Ptr<IntfStatus> intfStatusFactory(const Vek::Ptr<const PortDS>& portDS) {
  return Vek::make<IntfStatus>(portDS);
}

// Counts as a read of the attribute, whereas calling `fwkKey` directly does not.
Lorvan::IntfId IntfStatus::intf() const {
  Protocol::countRead(*this);
  return fwkKey();
}

// Without a PortDS the key is a default IntfId.
Lorvan::IntfId IntfStatus::fwkKey() const { return portDS_ ? portDS_->intf() : Lorvan::IntfId(); }

PTP_DEFINE_ENTITY(Status)

Status::Status(Vek::Name name) : Entity(std::move(name)) {}

Vek::Ptr<Status> statusFactory(Vek::Name name) { return Vek::make<Status>(std::move(name)); }

}  // namespace Ptp

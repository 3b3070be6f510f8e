/*
 * Defines the hardware configuration, status and time entities. Those for a single interface store
 * its identifier as their own member, while the others pass a name to the Entity base. Each
 * factory takes its key by value and moves it on into the new entity. On destruction the children
 * are removed both before and after the observers are dropped.
 */
#include <Ptp/Hardware.h>

#include "model/EntityDefinition.h"

namespace Ptp {

PTP_DEFINE_ENTITY(HwIntfConfig)

HwIntfConfig::HwIntfConfig(Lorvan::IntfId intf) : intf_(std::move(intf)) {}

Vek::Ptr<HwIntfConfig> hwIntfConfigFactory(Lorvan::IntfId intf) {
  return Vek::make<HwIntfConfig>(std::move(intf));
}

PTP_DEFINE_ENTITY(HwConfig)

HwConfig::HwConfig(Vek::Name name) : Entity(std::move(name)) {}

Vek::Ptr<HwConfig> hwConfigFactory(Vek::Name name) { return Vek::make<HwConfig>(std::move(name)); }

PTP_DEFINE_ENTITY(HwIntfStatus)

HwIntfStatus::HwIntfStatus(Lorvan::IntfId intf) : intf_(std::move(intf)) {}

Vek::Ptr<HwIntfStatus> hwIntfStatusFactory(Lorvan::IntfId intf) {
  return Vek::make<HwIntfStatus>(std::move(intf));
}

PTP_DEFINE_ENTITY(HwStatus)

HwStatus::HwStatus(Vek::Name name) : Entity(std::move(name)) {}

Vek::Ptr<HwStatus> hwStatusFactory(Vek::Name name) { return Vek::make<HwStatus>(std::move(name)); }

PTP_DEFINE_ENTITY(HwTime)

HwTime::HwTime(Vek::Name name) : Entity(std::move(name)) {}

Vek::Ptr<HwTime> hwTimeFactory(Vek::Name name) { return Vek::make<HwTime>(std::move(name)); }

}  // namespace Ptp

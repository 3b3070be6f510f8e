/*
 * Defines a configuration entity keyed by interface and one keyed by name; each factory moves its
 * key into the entity it makes.
 */
#include <Ptp/Config.h>

#include "model/EntityDefinition.h"

namespace Ptp {

PTP_DEFINE_ENTITY(IntfConfig)

IntfConfig::IntfConfig(Lorvan::IntfId intf) : intf_(std::move(intf)) {}

Vek::Ptr<IntfConfig> intfConfigFactory(Lorvan::IntfId intf) {
  return Vek::make<IntfConfig>(std::move(intf));
}

PTP_DEFINE_ENTITY(Config)

Config::Config(Vek::Name name) : Entity(std::move(name)) {}

Vek::Ptr<Config> configFactory(Vek::Name name) { return Vek::make<Config>(std::move(name)); }

}  // namespace Ptp

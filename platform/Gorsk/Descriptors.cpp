/*
 * Describes the two access list types to the type registry under their full names, as named
 * entities.
 */
#include <Gorsk/AccessList.h>

#include <array>

#include "platform/Vek/registry/PlatformType.h"

namespace Gorsk {

using Vek::NamedEntityType;
using Vek::platformType;

Vek::VekType* ServiceAclTypeVrfMap::_fwkType() {
  return platformType<NamedEntityType<ServiceAclTypeVrfMap>>("Gorsk::ServiceAclTypeVrfMap");
}

Vek::VekType* StatusService::_fwkType() {
  return platformType<NamedEntityType<StatusService>>("Gorsk::StatusService");
}

// Calling both functions during static initialization binds the names at load, before any other
// code asks for the types.
[[maybe_unused]] static const std::array boundAtLoad = {ServiceAclTypeVrfMap::_fwkType(),
                                                        StatusService::_fwkType()};

}  // namespace Gorsk

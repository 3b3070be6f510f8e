#include <Gorsk/AccessList.h>

namespace Gorsk {

ServiceAclTypeVrfMap::ServiceAclTypeVrfMap(Vek::Name name) : Entity(std::move(name)) {}

StatusService::StatusService(Vek::Name name) : Entity(std::move(name)) {}

}  // namespace Gorsk

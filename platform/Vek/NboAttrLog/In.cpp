#include <Vek/Exception.h>
#include <Vek/NboAttrLog/In.h>

namespace Vek::NboAttrLog {

Ptr<Entity> In::entityOf(EntityId /*id*/) { return nullptr; }

void In::throwWrongType() { throw AttrLogEntityException("Entity is the wrong type"); }

}  // namespace Vek::NboAttrLog

#include <Vek/Exception.h>
#include <Vek/NboAttrLog/Demuxer.h>
#include <Vek/NboAttrLog/In.h>

namespace Vek::NboAttrLog {

// An entity that has not been announced is not the peer's to name.
Ptr<Entity> In::entityOf(EntityId id) {
  if (demuxer_ && demuxer_->hasReleased(id)) {
    throw EntityIdUnavailableException("the record names an entity that has been released");
  }
  StreamAdapter* adapter = demuxer_ ? demuxer_->reactor(id) : nullptr;
  return adapter && adapter->isAnnounced() ? adapter->vekNotifierEntity() : nullptr;
}

void In::throwWrongType() { throw AttrLogEntityException("Entity is the wrong type"); }

}  // namespace Vek::NboAttrLog

#include <Vek/Exception.h>
#include <Vek/NboAttrLog/Demuxer.h>
#include <Vek/NboAttrLog/In.h>
#include <Vek/NboAttrLog/Probes.h>

namespace Vek::NboAttrLog {

// An entity that has not been announced is not the peer's to name. One that the peer has released
// while this side's trees refer to it is this side's copy, which they name anew, until the peer
// has read the new name.
Ptr<Entity> In::entityOf(EntityId id) {
  if (demuxer_ && demuxer_->hasReleased(id)) {
    throw EntityIdUnavailableException("the record names an entity that has been released");
  }
  StreamAdapter* adapter = demuxer_ ? demuxer_->reactor(id) : nullptr;
  if (!adapter) {
    Ptr<Entity> copy = demuxer_ ? demuxer_->namedAnew(id) : nullptr;
    if (copy) {
      reach(Probe::namesByFormerId);
    }
    return copy;
  }
  if (!adapter->isAnnounced()) {
    return nullptr;
  }
  if (!id.isForeign()) {
    demuxer_->noteNamedAsIs(*adapter);  // this side's entity as it is now
  }
  return adapter->vekNotifierEntity();
}

void In::throwWrongType() { throw AttrLogEntityException("Entity is the wrong type"); }

}  // namespace Vek::NboAttrLog

// How an entity finds, mounts and removes its attribute-log adapters.
#include <Vek/EntityAdapter.h>
#include <Vek/Exception.h>
#include <Vek/NboAttrLog/Demuxer.h>

namespace Vek {
namespace {

using Adapter = Entity::VekNboAttrLogSa;
using NboAttrLog::Demuxer;
using NboAttrLog::Out;

/// The first result that `choose` gives for the adapters that observe the entity, newest first.
template <class Choose>
Adapter* firstAdapter(const Entity& entity, Choose choose) {
  const auto& observers = entity.notifiees();
  for (auto* observer = observers.first(); observer; observer = observers.next(*observer)) {
    const PtrInterface::NotifieeConst* reactor = observer->vekRawReactor();
    if (reactor && reactor->isStreamAdapter()) {
      if (Adapter* chosen = choose(*const_cast<Adapter*>(static_cast<const Adapter*>(reactor)))) {
        return chosen;
      }
    }
  }
  return nullptr;
}

Demuxer* demuxerOf(const Out* output) { return output ? demuxFor(output->reverseLog()) : nullptr; }

}  // namespace

Ptr<const Adapter> Entity::vekNboAttrLogSa(const Ptr<const Out>& output) const {
  return const_cast<Entity*>(this)->vekNboAttrLogSa(output);
}

Ptr<Adapter> Entity::vekNboAttrLogSa(const Ptr<const Out>& output) {
  return firstAdapter(*this, [&](Adapter& adapter) {
    const bool leadsToSource = !output && adapter.hasUnifiedEntityId() && adapter.streamDemuxer();
    return leadsToSource || adapter.nboAttrLogOut() == output ? &adapter : nullptr;
  });
}

Ptr<Adapter> Entity::vekNboAttrLogSaForMsgChannel(const Ptr<Adapter>& given) const {
  if (!given) {
    return nullptr;
  }
  return firstAdapter(*this, [&](Adapter& adapter) {
    const bool isCandidate =
        given != &adapter && adapter.entityId().isOdd() && adapter.streamDemuxer();
    const bool sharesChannel = adapter.msgChannel() == given->msgChannel() ||
                               (!given->msgChannel() && adapter.hasUnifiedEntityId());
    return isCandidate && sharesChannel ? &adapter : nullptr;
  });
}

ValidPtr<Adapter> Entity::vekNboAttrLogSaIs(PtrInterface::NotifieeConst::Vek_BitSet /*flags*/,
                                            unsigned /*number*/, const Ptr<Out>& /*output*/,
                                            PtrInterface* /*owner*/) {
  throw AttrLogEntityException("entity '" + fullName() + "' has no attribute log");
}

Ptr<Adapter> Entity::vekNboAttrLogSaDel(const Ptr<const Out>& output) {
  Demuxer* demuxer = demuxerOf(output.ptr());
  Ptr<Adapter> adapter = demuxer ? vekNboAttrLogSa(output) : nullptr;
  if (adapter) {
    demuxer->reactorDel(adapter->entityId());
  }
  return adapter;
}

EntityId Entity::entityId(const Ptr<const Out>& output, bool evenWithoutRoom, bool publish,
                          bool weakly, PtrInterface::NotifieeConst::Vek_BitSet flags) const {
  auto& self = const_cast<Entity&>(*this);
  Demuxer* demuxer = demuxerOf(output.ptr());
  Ptr<Adapter> adapter = demuxer ? self.vekNboAttrLogSa(output) : nullptr;
  if (adapter && adapter->isAnnounced()) {
    return adapter->entityId();
  }
  if (!demuxer || !publish || !(evenWithoutRoom || output->hasSufficientBuffer())) {
    throw EntityIdUnavailableException("the entity has no identifier on this stream yet");
  }

  const bool interruptsRecord = output->hasOpenRecord();
  demuxer->out()->abandonRecord();
  if (!adapter) {
    flags = flags | demuxer->options().publishFlags | demuxer->exposure().flagsOf(self) |
            (weakly ? Flag::weakReference : 0);
    adapter = self.vekNboAttrLogSaIs(flags, 1, demuxer->out(), nullptr);
    adapter->reason().isOnDemand = weakly;
  }
  adapter->announce();
  if (!adapter->isAnnounced()) {
    throw EntityIdUnavailableException("the entity's parent has not announced it yet");
  }
  if (interruptsRecord) {
    throw AttrLogRecordException("an orphan record had to go first");
  }
  return adapter->entityId();
}

StreamAdapter* Entity::streamAdapterAfter(const StreamAdapter* adapter) const {
  PtrInterface::NotifieeConst* bound = adapter ? adapter->nextBound_ : firstBound_;
  while (bound && !bound->isStreamAdapter()) {
    bound = bound->nextBound_;
  }
  return static_cast<StreamAdapter*>(bound);
}

std::vector<Ptr<StreamAdapter>> Entity::streamAdapters() const {
  std::vector<Ptr<StreamAdapter>> adapters;
  for (StreamAdapter* at = nullptr; (at = streamAdapterAfter(at));) {
    adapters.emplace_back(at);
  }
  return adapters;
}

}  // namespace Vek

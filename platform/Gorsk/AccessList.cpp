/*
 * Publishes access lists to an attribute log. Mounting creates an adapter for the entity, and the
 * adapter's constructor attaches an observer that forwards the entity's notifications to it. An
 * access list can go out only beneath its parent.
 */
#include <Gorsk/AccessList.h>
#include <Vek/Exception.h>
#include <Vek/ForwardingObserver.h>

namespace Gorsk {

using Vek::NboAttrLog::Out;

AccessListEntity::VekNboAttrLogSa::VekNboAttrLogSa(Vek_BitSet flags,
                                                   const Vek::Ptr<AccessListEntity>& entity,
                                                   unsigned /*number*/, const Vek::Ptr<Out>& output,
                                                   PtrInterface* owner)
    : Entity::VekNboAttrLogSa(flags, output, owner) {
  using Observer = Vek::ForwardingObserver<Vek::ObserverOf<AccessListEntity>, VekNboAttrLogSa>;
  // The observer is given both the entity it watches and this adapter, to which it forwards.
  attach(*Vek::ValidPtr<AccessListEntity>(entity), Vek::make<Observer>(entity, this));
}

// Refuses by raising, since an orphan would be announced without a parent.
void AccessListEntity::VekNboAttrLogSa::doSerializeOrphan() {
  throw Vek::AttrLogEntityException("an access list cannot be published without its parent");
}

// Names this class's adapter as the one to mount, so lists derived from AccessListEntity share it.
Vek::ValidPtr<Vek::Entity::VekNboAttrLogSa> AccessListEntity::vekNboAttrLogSaIs(
    NotifieeConst::Vek_BitSet flags, unsigned number, const Vek::Ptr<Out>& output,
    PtrInterface* owner) {
  return VekNboAttrLogSa::mount<VekNboAttrLogSa>(*this, flags, number, output, owner);
}

ServiceAclTypeVrfMap::ServiceAclTypeVrfMap(Vek::Name name) : AccessListEntity(std::move(name)) {}

StatusService::StatusService(Vek::Name name) : AccessListEntity(std::move(name)) {}

}  // namespace Gorsk

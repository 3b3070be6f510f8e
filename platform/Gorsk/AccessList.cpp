#include <Gorsk/AccessList.h>
#include <Vek/Exception.h>
#include <Vek/ForwardingObserver.h>

namespace Gorsk {
namespace {

using Vek::NboAttrLog::Out;

class Adapter final : public Vek::Entity::VekNboAttrLogSa {
 public:
  Adapter(Vek_BitSet flags, const Vek::Ptr<AccessListEntity>& entity, unsigned /*number*/,
          const Vek::Ptr<Out>& output, PtrInterface* owner)
      : VekNboAttrLogSa(flags, output, owner) {
    using Observer = Vek::ForwardingObserver<Vek::ObserverOf<AccessListEntity>, Adapter>;
    attach(*entity, Vek::make<Observer>(entity, this));
  }

  void doSerializeOrphan() override {
    throw Vek::AttrLogEntityException("an access list cannot be published without its parent");
  }
};

}  // namespace

Vek::ValidPtr<Vek::Entity::VekNboAttrLogSa> AccessListEntity::vekNboAttrLogSaIs(
    NotifieeConst::Vek_BitSet flags, unsigned number, const Vek::Ptr<Out>& output,
    PtrInterface* owner) {
  return Adapter::mount<Adapter>(*this, flags, number, output, owner);
}

ServiceAclTypeVrfMap::ServiceAclTypeVrfMap(Vek::Name name) : AccessListEntity(std::move(name)) {}

StatusService::StatusService(Vek::Name name) : AccessListEntity(std::move(name)) {}

}  // namespace Gorsk

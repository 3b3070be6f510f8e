// The access-list entities, as far as other services hold them: named children of a service's
// configuration and status.
#pragma once

#include <Vek/EntityAdapter.h>

namespace Gorsk {

/// On an attribute log it has no attributes of its own, and travels only as its parent's child.
class AccessListEntity : public Vek::Entity {
 public:
  class VekNboAttrLogSa;

  bool vekHasAttrLogInterface() const final { return true; }
  Vek::ValidPtr<Entity::VekNboAttrLogSa> vekNboAttrLogSaIs(
      NotifieeConst::Vek_BitSet flags, unsigned number,
      const Vek::Ptr<Vek::NboAttrLog::Out>& output, PtrInterface* owner) final;

 protected:
  using Entity::Entity;
};

/// The adapter of both kinds of access list.
class AccessListEntity::VekNboAttrLogSa final : public Vek::Entity::VekNboAttrLogSa {
 public:
  VekNboAttrLogSa(Vek_BitSet flags, const Vek::Ptr<AccessListEntity>& entity, unsigned number,
                  const Vek::Ptr<Vek::NboAttrLog::Out>& output, PtrInterface* owner);

  /// Raises `Vek::AttrLogEntityException`.
  void doSerializeOrphan() override;
};

/// The access lists that guard a service.
class ServiceAclTypeVrfMap : public AccessListEntity {
 public:
  explicit ServiceAclTypeVrfMap(Vek::Name name);

  static Vek::VekType* _fwkType();
  Vek::VekType* fwkType() const override { return _fwkType(); }
};

/// The state of those access lists.
class StatusService : public AccessListEntity {
 public:
  explicit StatusService(Vek::Name name);

  static Vek::VekType* _fwkType();
  Vek::VekType* fwkType() const override { return _fwkType(); }
};

}  // namespace Gorsk

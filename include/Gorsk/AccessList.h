// The access-list entities, as far as other services hold them: named children of a service's
// configuration and status.
#pragma once

#include <Vek/EntityAdapter.h>

namespace Gorsk {

/// On an attribute log it has no attributes of its own, and travels only as its parent's child.
class AccessListEntity : public Vek::Entity {
 public:
  bool vekHasAttrLogInterface() const final { return true; }
  Vek::ValidPtr<VekNboAttrLogSa> vekNboAttrLogSaIs(NotifieeConst::Vek_BitSet flags, unsigned number,
                                                   const Vek::Ptr<Vek::NboAttrLog::Out>& output,
                                                   PtrInterface* owner) final;

 protected:
  using Entity::Entity;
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

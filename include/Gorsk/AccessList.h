// The access-list entities, as far as other services hold them: named children of a service's
// configuration and status.
#pragma once

#include <Vek/Entity.h>

namespace Gorsk {

/// The access lists that guard a service.
class ServiceAclTypeVrfMap : public Vek::Entity {
 public:
  explicit ServiceAclTypeVrfMap(Vek::Name name);

  static Vek::VekType* _fwkType();
  Vek::VekType* fwkType() const override { return _fwkType(); }
};

/// The state of those access lists.
class StatusService : public Vek::Entity {
 public:
  explicit StatusService(Vek::Name name);

  static Vek::VekType* _fwkType();
  Vek::VekType* fwkType() const override { return _fwkType(); }
};

}  // namespace Gorsk

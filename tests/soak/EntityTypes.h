// From an entity to its class, and so to its attribute table.
#pragma once

#include <Ptp/Model/TypeList.h>
#include <Ptp/Ptp.h>

namespace Soak {

using Ptp::Model::Kind;
using Vek::Entity;
using Vek::Ptr;

#define SOAK_LIST_TYPE(Type) , std::type_identity<Ptp::Type>
using EntityTypes = Ptp::Model::RowsAfter<void PTP_ENTITIES(SOAK_LIST_TYPE)>;
#undef SOAK_LIST_TYPE

/// Calls `visit` with the entity as its own class; not at all for an access list, which has no
/// attributes.
template <class Visit>
void withOwnClass(Entity& entity, const Visit& visit) {
  Ptp::Model::forEachRow(EntityTypes(), [&]<class E>(std::type_identity<E>) {
    if (entity.fwkType() == E::_fwkType()) {
      visit(static_cast<E&>(entity));
    }
  });
}

}  // namespace Soak

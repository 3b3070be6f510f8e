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

/// Calls `visit(id, key, value)` for each value that the entity holds, with a null key outside
/// collections. Not for a queue's window, which follows its members.
template <class Visit>
void forEachValue(Entity& entity, const Visit& visit) {
  withOwnClass(entity, [&]<class E>(const E& owner) {
    Ptp::Model::forEachRow(typename E::Attr::Rows(), [&]<class Row>(Row) {
      constexpr Kind kind = Row::kind;
      if constexpr (kind == Kind::children) {
        for (auto at = Row::iterator(owner); at; ++at) {
          visit(Row::id, at->fwkKey(), at.ptr());
        }
      } else if constexpr (kind == Kind::queue || kind == Kind::map) {
        for (const auto& member : Row::iterator(owner)) {
          visit(Row::id, member.fwkKey(), member.value());
        }
      } else if constexpr (kind == Kind::value || kind == Kind::reference || kind == Kind::child) {
        visit(Row::id, nullptr, Row::get(owner));
      }
    });
  });
}

}  // namespace Soak

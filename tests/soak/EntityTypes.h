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

/// Whether the entity was built from the named one: a port status from its port data set.
inline bool isBuiltFrom(Entity& entity, const Entity& named) {
  bool found = false;
  withOwnClass(entity, [&]<class E>(const E& owner) {
    Ptp::Model::forEachRow(typename E::Attr::Rows(), [&]<class Row>(Row) {
      if constexpr (Row::kind == Kind::argument) {
        if constexpr (Vek::isPtr<typename Row::Value>) {
          found = found || static_cast<const void*>(Row::get(owner).ptr()) == &named;
        }
      }
    });
  });
  return found;
}

/// Whether the entity was built from the named one, refers to it, or holds it as a key.
inline bool names(Entity& entity, const Entity& named) {
  bool found = isBuiltFrom(entity, named);
  withOwnClass(entity, [&]<class E>(const E& owner) {
    Ptp::Model::forEachRow(typename E::Attr::Rows(), [&]<class Row>(Row) {
      if constexpr (Row::kind == Kind::reference) {
        found = found || static_cast<const void*>(Row::get(owner).ptr()) == &named;
      } else if constexpr (Row::kind == Kind::map) {
        if constexpr (Vek::isPtr<typename Row::Key>) {
          for (const auto& member : Row::iterator(owner)) {
            found = found || static_cast<const void*>(member.fwkKey().ptr()) == &named;
          }
        }
      }
    });
  });
  return found;
}

}  // namespace Soak

// The members that every entity class defines out of line.
#pragma once

#include <Ptp/Model/EntityTable.h>

namespace Ptp::Model {

/// The attribute's name, or the empty text if the entity names no such attribute.
template <class... Row>
std::string_view attributeName(RowList<Row...> /*rows*/, Vek::AttributeId id) {
  static constexpr std::array<std::string_view, sizeof...(Row)> names = {
      (Row::kind == Kind::window || Row::kind == Kind::key ? std::string_view() : Row::name)...};
  const U32 index = static_cast<U32>(id) - Vek::AttributeIds::firstEntityAttribute;
  return index < names.size() ? names[index] : std::string_view();
}

template <class Entity>
Vek::String8 attributeString(const Entity& entity, Vek::AttributeId id) {
  const std::string_view name = attributeName(typename Entity::Attr::Rows(), id);
  return name.empty() ? entity.Vek::Entity::attributeString(id) : Vek::String8(name);
}

template <class Removal>
void removeRegardless(const Removal& remove) noexcept {
  try {
    remove();
  } catch (...) {
    // An observer's exception handler has raised. The child is gone, and a destructor must go on.
  }
}

template <class Entity>
void removeChildren(Entity& entity) {
  forEachRow(typename Entity::Attr::Rows(), [&]<class Row>(Row) {
    if constexpr (Row::kind == Kind::children) {
      for (auto at = Row::iterator(entity); at; ++at) {
        removeRegardless([&] { Row::delAt(entity, at); });
      }
    } else if constexpr (Row::kind == Kind::child) {
      removeRegardless([&] { Row::del(entity); });
    }
  });
}

/// Observers hear of each child leaving, and of nothing else.
template <class Entity>
void destroy(Entity& entity) {
  removeChildren(entity);
  Protocol::dropNotifiees(entity);
  removeChildren(entity);  // those that the observers created meanwhile
}

}  // namespace Ptp::Model

#define PTP_DEFINE_ENTITY(Type)                                   \
  Type::~Type() { Model::destroy(*this); }                        \
  Vek::String8 Type::attributeString(Vek::AttributeId id) const { \
    return Model::attributeString(*this, id);                     \
  }

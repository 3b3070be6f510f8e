// What the registry is told of each type, computed from the attribute tables. All of it is constant
// data, because the registration runs during static initialisation.
#pragma once

#include <Ptp/Model/Descriptors.h>
#include <Ptp/Model/TypeList.h>
#include <Vek/Builtin.h>

#include <array>
#include <span>
#include <string_view>
#include <tuple>

#include "registry/Roles.h"

namespace Ptp::Registry {

using Accessor = Vek::VekType* (*)();

// The type is held as a function to call later, so the table can be constant data although
// descriptors are only obtained at registration.
struct Parameter {
  std::string_view name;
  Accessor type;
};

// A null keyType means that the row has no key, and a null valueType occurs only for a window.
// Whether parameters is empty decides which way registerAttribute takes.
struct AttrEntry {
  std::string_view name;
  Vek::AttributeId id = 0;
  Model::Kind kind = Model::Kind::constant;
  AttrRole role{};
  Accessor valueType = nullptr;
  Accessor keyType = nullptr;
  /// Of a function, or of a child's constructor.
  std::span<const Parameter> parameters{};
};

enum class TypeKind { value, enumeration, entity };

// The spans own nothing. They must point at arrays of static storage, which is why the parameter
// and attribute lists below are variables and not just results of functions.
struct TypeEntry {
  std::string_view fullName;
  TypeKind kind;
  Accessor descriptor;
  U32 size;
  std::span<const Parameter> constructor;
  std::span<const AttrEntry> attributes;
};

template <class Rows>
inline constexpr std::array<Parameter, 0> argumentParameters{};
// Keeps the order of the rows: a list of two rows gives two parameters, the first row's first.
// Anything that is not a RowList gets the empty array above.
template <class... Row>
inline constexpr std::array<Parameter, sizeof...(Row)> argumentParameters<Model::RowList<Row...>> =
    {Parameter{Row::name, &Vek::typeOf<typename Row::Value>}...};

template <class Row, class Parameters = typename Row::Parameters>
inline constexpr std::array<Parameter, 0> functionParameters{};
// Pairs the first name with the first type, and so on. Both packs expand together, so a row with
// two types and three names does not compile.
template <class Row, class... T>
inline constexpr auto functionParameters<Row, std::tuple<T...>> = std::apply(
    [](auto... name) {
      return std::array<Parameter, sizeof...(T)>{Parameter{name, &Vek::typeOf<T>}...};
    },
    Row::parameterNames);

template <class Row>
constexpr AttrEntry attrEntry() {
  AttrEntry entry = {Row::name, Row::id, Row::kind, roleOf<Row>};
  if constexpr (Row::kind != Model::Kind::window) {
    entry.valueType = &Vek::typeOf<typename Row::Value>;
  }
  // Rows without a Key keep the null accessor, but registerWithParameters calls keyType unchecked
  // for the kind children, so those rows must have one.
  if constexpr (requires { typename Row::Key; }) {
    entry.keyType = &Vek::typeOf<typename Row::Key>;
  }
  if constexpr (Row::kind == Model::Kind::function) {
    entry.parameters = functionParameters<Row>;
  } else if constexpr (Row::kind == Model::Kind::child || Row::kind == Model::Kind::children) {
    // These are the constructor parameters of the target. A child whose target takes none is
    // therefore registered like a plain attribute.
    entry.parameters = argumentParameters<Model::ArgumentsOf<typename Row::Target>>;
  }
  return entry;
}

template <class T>
constexpr auto attrEntries() {
  // An enumerator's number doubles as its attribute id, so the one numbered 2 gets id 2, and its
  // value type is the enumeration itself.
  if constexpr (Model::EnumType<T>) {
    return std::apply(
        [](auto... enumerator) {
          return std::array{
              AttrEntry{enumerator.name, static_cast<Vek::AttributeId>(enumerator.number),
                        Model::Kind::constant, Roles::enumerator, &Vek::typeOf<T>}...};
        },
        Model::EnumTable<T>::enumerators);
  } else {
    // The list is passed only to deduce its rows. The array's type is deduced from its elements,
    // so an empty list would not compile.
    return []<class... Row>(Model::RowList<Row...>) {
      return std::array{attrEntry<Row>()...};
    }(typename T::Attr::Rows());
  }
}

// Gives the array static storage, so that the span in TypeEntry stays valid.
template <class T>
inline constexpr auto attributesOf = attrEntries<T>();

template <class T>
constexpr TypeEntry typeEntry(TypeKind kind) {
  return {Model::TableOf<T>::fullName,
          kind,
          &Vek::typeOf<T>,
          sizeof(T),
          argumentParameters<Model::ArgumentsOf<T>>,
          attributesOf<T>};
}

// The comma at the end separates the entries that PTP_TYPES strings together; an initialiser list
// may end with one.
#define PTP_VALUE_ENTRY(Type) typeEntry<Type>(TypeKind::value),
#define PTP_ENUMERATION_ENTRY(Type) typeEntry<Type>(TypeKind::enumeration),
#define PTP_ENTITY_ENTRY(Type) typeEntry<Type>(TypeKind::entity),
/// In definition order.
inline constexpr std::array allTypes = {
    PTP_TYPES(PTP_VALUE_ENTRY, PTP_ENUMERATION_ENTRY, PTP_ENTITY_ENTRY)};
#undef PTP_VALUE_ENTRY
#undef PTP_ENUMERATION_ENTRY
#undef PTP_ENTITY_ENTRY

/// Every entity has this attribute before its own.
inline constexpr AttrEntry hasAttrLogInterface = {
    "vekHasAttrLogInterface", Vek::AttributeIds::hasAttrLogInterface, Model::Kind::function,
    Roles::hasAttrLog, &Vek::typeOf<bool>};

}  // namespace Ptp::Registry

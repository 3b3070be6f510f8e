// The flags with which each attribute is registered. They follow from the kind of its row, but for
// five attributes that have their own.
#pragma once

#include <Ptp/Model/TypeList.h>
#include <Vek/VekAttr.h>

namespace Ptp::Registry {

// Both parts reach the registry unchanged. They do not choose how an attribute is registered:
// registerAttribute decides that from the row's kind and parameters.
struct AttrRole {
  Vek::VekAttr::AttrFlags flags;
  Vek::VekAttr::VekAttrIntrospectionFlags introspection;
};

namespace Roles {
using Introspection = Vek::VekAttr::VekAttrIntrospectionFlags;
// clang-format off
inline constexpr AttrRole value          = {{0x0220143, 0x01000400}, Introspection::stored};
inline constexpr AttrRole argument       = {{0x0220109, 0x40000400}, Introspection::stored};
inline constexpr AttrRole field          = {{0x022010f, 0x00000400}, Introspection::stored};
inline constexpr AttrRole reference      = {{0x8220143, 0x01000400}, Introspection::stored};
inline constexpr AttrRole map            = {{0x1a20143, 0x01000400}, Introspection::stored};
inline constexpr AttrRole queue          = {{0x5a20143, 0x01000400}, Introspection::stored};
// Shares its first word with reference; the second adds 0x10000000, as it does for children.
inline constexpr AttrRole child          = {{0x8220143, 0x11000400}, Introspection::stored};
inline constexpr AttrRole children       = {{0x9a20143, 0x11000400}, Introspection::keyedChildren};
inline constexpr AttrRole constant       = {{0x0220001, 0x40000410}, Introspection::computed};
// Not reached through roleOfKind: attrEntries gives it to each enumerator directly, although those
// entries have the kind constant.
inline constexpr AttrRole enumerator     = {{0x0020001, 0x40200400}, Introspection::computed};
inline constexpr AttrRole derived        = {{0x0220001, 0x00000400}, Introspection::computed};
inline constexpr AttrRole key            = {{0x0200001, 0x00000400}, Introspection::computed};
inline constexpr AttrRole function       = {{0x0020001, 0x00000400}, Introspection::function};
// Differs from function only in the second word, 0x410 against 0x400. roleOf picks it, since the
// kind alone cannot tell the two apart.
inline constexpr AttrRole staticFunction = {{0x0020001, 0x00000410}, Introspection::function};
inline constexpr AttrRole hasAttrLog     = {{0x0022001, 0x00000400}, Introspection::function};
// clang-format on
}  // namespace Roles

// A window gets the empty role, because attrEntry asks for a role for every row, even one that
// registerAttribute then leaves out. There is no default case, so compilers that check switches
// over enumerations can point out a kind added without a role.
constexpr AttrRole roleOfKind(Model::Kind kind) {
  using enum Model::Kind;
  // clang-format off
  switch (kind) {
    case constant:  return Roles::constant;
    case function:  return Roles::function;
    case argument:  return Roles::argument;
    case field:     return Roles::field;
    case value:     return Roles::value;
    case derived:   return Roles::derived;
    case key:       return Roles::key;
    case reference: return Roles::reference;
    case queue:     return Roles::queue;
    case map:       return Roles::map;
    case children:  return Roles::children;
    case child:     return Roles::child;
    case window:    break;  // never registered
  }
  // clang-format on
  return {};
}

// A pointer to a member function does not count as a pointer here, so only a free or static
// function matches. A row with no member named function simply fails the concept instead of
// stopping the build.
template <class Row>
concept StaticFunction = std::is_pointer_v<decltype(Row::function)>;

// The test for a static function comes before the kind. The specialisations below replace both,
// and must be declared before anything uses roleOf for their rows, so a new one belongs in this
// header.
template <class Row>
inline constexpr AttrRole roleOf = StaticFunction<Row> ? Roles::staticFunction
                                                       : roleOfKind(Row::kind);

// clang-format off
template <> inline constexpr AttrRole roleOf<IntfConfig::Attr::intf> =
    {{0x0220109, 0x00000400}, Roles::Introspection::stored};
template <> inline constexpr AttrRole roleOf<PortDS::Attr::portIdentity> =
    {{0x022014b, 0x01000400}, Roles::Introspection::stored};
template <> inline constexpr AttrRole roleOf<IntfStatus::Attr::portDS> =
    {{0x8220109, 0x40000400}, Roles::Introspection::stored};
// Computed here, while the attribute of the same name in IntfConfig is stored.
template <> inline constexpr AttrRole roleOf<IntfStatus::Attr::intf> =
    {{0x0220001, 0x40000400}, Roles::Introspection::computed};
// Has the introspection of a function, yet the first word of derived with 0x4 added: 0x0220005
// against 0x0220001.
template <> inline constexpr AttrRole roleOf<CurrentDS::Attr::pathTraceLen> =
    {{0x0220005, 0x00000400}, Roles::Introspection::function};
// clang-format on

}  // namespace Ptp::Registry

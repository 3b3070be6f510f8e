// Attribute tables: every type declares each of its attributes once, as one row
//
//     X(KIND, identifier, name, further columns...)
//
// A row expands to a descriptor `Type::Attr::name`, an empty struct that holds the row's columns as
// constants and inherits the operations of its kind. `Type::Attr::Rows` lists the descriptors in
// table order; registration, the attribute log and reflection are all computed from that list.
//
// This header has the kinds that value types and entities share:
//
//     X(CONSTANT, id, name, type, value)          a static constant of the type
//     X(FUNCTION, id, name, "parameter", ...)     a function that the type declares above its table
#pragma once

#include <Vek/Types.h>

#include <array>
#include <cstddef>
#include <limits>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Ptp {

using Vek::S16;
using Vek::S32;
using Vek::S64;
using Vek::S8;
using Vek::U16;
using Vek::U32;
using Vek::U64;
using Vek::U8;

namespace Model {

enum class Kind {
  constant,
  function,
  argument,  ///< given to the constructor, and fixed from then on
  field,     ///< of a value type; given to the constructor, and can be set
  value,     ///< of an entity; has a setter that notifies
  derived,   ///< computed from other attributes
  key,       ///< `fwkKey`, under which a parent files the entity
  reference,
  window,
  queue,
  map,
  children,
  child,
};

template <class... Row>
struct RowList {
  static constexpr std::size_t size = sizeof...(Row);
};

template <class First, class... Rest>
First firstRow(RowList<First, Rest...>);
template <class Rows>
using FirstRow = decltype(firstRow(Rows()));

/// Calls `visit(Row())` for each row, in table order.
template <class... Row, class Visit>
constexpr void forEachRow(RowList<Row...> /*rows*/, Visit&& visit) {
  (visit(Row()), ...);
}

template <class... Left, class... Right>
constexpr RowList<Left..., Right...> operator+(RowList<Left...> /*left*/,
                                               RowList<Right...> /*right*/) {
  return {};
}

template <class Row>
concept ConstructorArgument = Row::isArgument;

template <class... Row>
constexpr auto selectArguments(RowList<Row...> /*rows*/) {
  return (RowList<>() + ... +
          std::conditional_t<ConstructorArgument<Row>, RowList<Row>, RowList<>>());
}

/// The rows whose values the constructor takes.
template <class Rows>
using ArgumentRows = decltype(selectArguments(Rows()));

template <class Row, class Queue>
concept WindowOf = (Row::kind == Kind::window && Row::id + 1 == Queue::id &&
                    Row::member == Queue::member);

template <class Queue, class... Row>
constexpr bool hasWindow(RowList<Row...> /*rows*/) {
  return (WindowOf<Row, Queue> || ...);
}

/// One instance for each row, so that the compiler names the row that is wrong.
template <class Row, Vek::AttributeId NextId, bool IsLast>
constexpr bool checkRow() {
  if constexpr (Row::kind == Kind::key) {
    static_assert(IsLast && Row::id == Vek::AttributeIds::fwkKey,
                  "a KEY row comes last, and has the identifier 0");
  } else {
    static_assert(Row::id == NextId, "identifiers must run without a gap, in table order");
  }
  if constexpr (Row::kind == Kind::queue) {
    static_assert(hasWindow<Row>(typename Row::Owner::Attr::Rows()),
                  "a QUEUE row needs its WINDOW row just before it, or a copy's indexes go wrong");
  }
  if constexpr (requires { Row::lowest; }) {
    using Limits = std::numeric_limits<typename Row::Value>;
    constexpr auto highest = [] {
      if constexpr (requires { Row::highest; }) {
        return Row::highest;
      } else {
        return Limits::max();  // an AT_LEAST row
      }
    }();
    static_assert(std::cmp_greater_equal(Row::lowest, Limits::min()) &&
                      std::cmp_less_equal(highest, Limits::max()),
                  "a range lies within its row's type");
    static_assert(std::cmp_greater_equal(Row::initialValue, Row::lowest) &&
                      std::cmp_less_equal(Row::initialValue, highest),
                  "a row's default lies within its range");
  }
  return true;
}

template <Vek::AttributeId FirstId, class... Row, int... Place>
constexpr bool checkRows(RowList<Row...> /*rows*/,
                         std::integer_sequence<int, Place...> /*places*/) {
  return (checkRow<Row, FirstId + Place, Place + 1 == sizeof...(Row)>() && ...);
}

/// The result and the parameter types of a static or a member function.
template <class Function>
struct Signature;
template <class R, class... P>
struct Signature<R (*)(P...)> {
  using Result = std::remove_cvref_t<R>;
  using Parameters = std::tuple<std::remove_cvref_t<P>...>;
};
template <class R, class C, class... P>
struct Signature<R (C::*)(P...)> : Signature<R (*)(P...)> {};
template <class R, class C, class... P>
struct Signature<R (C::*)(P...) const> : Signature<R (*)(P...)> {};

template <class T>
struct ConstantRow {
  static constexpr Kind kind = Kind::constant;
  using Value = T;
};

template <class Function>
struct FunctionRow {
  static constexpr Kind kind = Kind::function;
  using Value = typename Signature<Function>::Result;
  using Parameters = typename Signature<Function>::Parameters;
};

template <class... Name>
constexpr std::array<std::string_view, sizeof...(Name)> names(Name... name) {
  return {name...};
}

template <class T>
class ValueDescriptor;
template <class E>
class EntityDescriptor;
template <class T>
class ValueWrapper;
template <class E>
class EnumWrapper;
template <class E>
class EntityWrapper;

/// Lets a macro put a comma before every row.
template <class Ignored, class... Row>
using RowsAfter = RowList<Row...>;

}  // namespace Model
}  // namespace Ptp

// Each kind has two expansions: PTP_MEMBERS_<kind> inside the type, PTP_ROW_<kind> inside its
// `Attr`.
#define PTP_MEMBERS(kind, ...) PTP_MEMBERS_##kind(__VA_ARGS__)
#define PTP_ROW(kind, ...) PTP_ROW_##kind(__VA_ARGS__)
#define PTP_ROW_NAME(kind, number, attr, ...) , attr

#define PTP_ROW_IDENTITY(number, attr)           \
  using Owner = Self;                            \
  static constexpr Vek::AttributeId id = number; \
  static constexpr std::string_view name = #attr;

#define PTP_MEMBERS_CONSTANT(number, attr, Type, ...) \
 public:                                              \
  static constexpr Type attr = __VA_ARGS__;
#define PTP_ROW_CONSTANT(number, attr, Type, ...) \
  struct attr : Model::ConstantRow<Type> {        \
    PTP_ROW_IDENTITY(number, attr)                \
    static constexpr Type constant = Self::attr;  \
  };

#define PTP_MEMBERS_FUNCTION(...)
#define PTP_ROW_FUNCTION(number, attr, ...)                           \
  struct attr : Model::FunctionRow<decltype(&Self::attr)> {           \
    PTP_ROW_IDENTITY(number, attr)                                    \
    static constexpr auto function = &Self::attr;                     \
    static constexpr auto parameterNames = Model::names(__VA_ARGS__); \
  };

/// Expands a table inside its type: the members, then the descriptors.
#define PTP_TABLE(Type, TABLE, firstId)                         \
  TABLE(PTP_MEMBERS)                                            \
 public:                                                        \
  struct Attr {                                                 \
    using Self = Type;                                          \
    static constexpr std::string_view shortName = #Type;        \
    static constexpr std::string_view fullName = "Ptp::" #Type; \
    TABLE(PTP_ROW)                                              \
    using Rows = Model::RowsAfter<void TABLE(PTP_ROW_NAME)>;    \
  };                                                            \
  static_assert(Model::checkRows<firstId>(Attr::Rows(),         \
                                          std::make_integer_sequence<int, Attr::Rows::size>()));

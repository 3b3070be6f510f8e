// Takes keys, values and arguments out of their wrappers.
#pragma once

#include <Ptp/Model/Table.h>
#include <Vek/GenericIf.h>

#include <array>
#include <span>
#include <string_view>
#include <tuple>

namespace Ptp::Reflect {

using Vek::GenericIf;
using Vek::Ptr;

/// Whether a reference to an entity may be null.
enum class Null { legal, refused };

/// Where a request takes a value from, as a message names it: "Ptp::Config.intfConfig, key".
struct Place {
  std::string_view holder;          ///< the full name of the type
  std::string_view attribute = {};  ///< none for what the type itself is built from
  std::string_view role = {};       ///< none for the attribute's value; "key", "argument", ...
  std::string_view name = {};       ///< of an argument

  Place argument(std::string_view argument) const {
    return {holder, attribute, "argument", argument};
  }
};

/// As "Ptp::Config.intfConfig, argument intf: expected Lorvan::IntfId, given bool".
Vek::String8 messageAbout(const Place& place, std::string_view expected, std::string_view given);
/// The name of what the wrapper holds, or "nothing".
std::string_view nameOfGiven(const GenericIf* given);

/// Raises the type error. `text` is what it names: the wrong type, or what is missing.
[[noreturn]] void refuseGiven(const Place& place, std::string_view text,
                              const Vek::VekType& expected, const GenericIf* given);

/// Raise the errors of an operation that the attribute does not serve, and of a key where it takes
/// none. `text` is what the error names; `served` lists the operations, as "opGet or opSet".
[[noreturn]] void refuseOp(const Place& place, std::string_view text, GenericIf::OpId op,
                           std::string_view served);
[[noreturn]] void refuseKey(const Place& place, std::string_view text, const GenericIf* key);

/// What a wrapper of another type offers as the expected one; raises the type error if nothing.
const void* contentOfOther(const GenericIf* given, const Vek::VekType& expected,
                           std::string_view name, const Place& place);

/// Raises the type error with `name` if nothing was given.
template <class T>
T take(const GenericIf* given, std::string_view name, const Place& place, Null null = Null::legal) {
  const Vek::VekType& expected = *Vek::typeOf<T>();
  if constexpr (Vek::isPtr<T>) {
    T entity = nullptr;
    try {
      entity = given ? given->as<T>() : nullptr;
    } catch (const Vek::TypeException& error) {
      refuseGiven(place, error.text().view(), expected, given);
    }
    if (!entity && null == Null::refused) {
      refuseGiven(place, name, expected, given);
    }
    return entity;
  } else {
    const void* content =
        given && given->type() == &expected ? given->contentAs(&expected) : nullptr;
    if (!content) [[unlikely]] {
      content = contentOfOther(given, expected, name, place);
    }
    return *static_cast<const T*>(content);
  }
}

/// Reads a list from left to right, so that the first faulty argument decides the error.
class ArgumentReader {
 public:
  /// `purpose` follows "a list of the arguments (...)" in the error of a list that is none.
  ArgumentReader(const GenericIf* list, const Place& place, std::span<const std::string_view> names,
                 Null null, std::string_view purpose);

  template <class T>
  T next(std::string_view name) {
    if (position_ == list_.size()) {
      refuseGiven(place_.argument(name), name, *Vek::typeOf<T>(), nullptr);
    }
    return take<T>(list_[position_++].ptr(), name, place_.argument(name), null_);
  }

  /// `receiver` is what the error of a surplus names.
  void requireEnd(std::string_view receiver) const;

 private:
  const GenericIf::List& list_;
  Place place_;
  std::span<const std::string_view> names_;
  Null null_;
  std::size_t position_ = 0;
};

/// The whole list, as one argument for each row. `receiver` is blamed for a surplus.
template <class... Row>
auto takeArguments(const GenericIf* list, Model::RowList<Row...> /*rows*/,
                   std::string_view receiver, const Place& place, Null null,
                   std::string_view purpose = {}) {
  static constexpr std::array<std::string_view, sizeof...(Row)> names = {Row::name...};
  ArgumentReader reader(list, place, names, null, purpose);
  // Braces, unlike parentheses, keep the order.
  std::tuple<typename Row::Value...> arguments{reader.next<typename Row::Value>(Row::name)...};
  reader.requireEnd(receiver);
  return arguments;
}

template <class Function, std::size_t Position>
struct ParameterRow {
  static constexpr std::string_view name = Function::parameterNames[Position];
  using Value = std::tuple_element_t<Position, typename Function::Parameters>;
};

template <class Function, std::size_t... Position>
Model::RowList<ParameterRow<Function, Position>...> parameterRows(std::index_sequence<Position...>);

/// The parameters of a function's row, as rows.
template <class Function>
using ParametersOf =
    decltype(parameterRows<Function>(std::make_index_sequence<Function::parameterNames.size()>()));

}  // namespace Ptp::Reflect

// Takes keys, values and arguments out of their wrappers.
#pragma once

#include <Ptp/Model/Table.h>
#include <Vek/GenericIf.h>

#include <string_view>
#include <tuple>

namespace Ptp::Reflect {

using Vek::GenericIf;
using Vek::Ptr;

/// Whether a reference to an entity may be null.
enum class Null { legal, refused };

/// Raises the type error with `name` if nothing was given.
template <class T>
T take(const GenericIf* given, std::string_view name, Null null = Null::legal) {
  if constexpr (Vek::isPtr<T>) {
    T entity = given ? given->as<T>() : nullptr;
    if (!entity && null == Null::refused) {
      GenericIf::throwTypeException(name);
    }
    return entity;
  } else {
    const void* content = given ? given->contentAs(Vek::typeOf<T>()) : nullptr;
    if (!content) [[unlikely]] {
      GenericIf::throwTypeException(name);
    }
    return *static_cast<const T*>(content);
  }
}

/// Reads a list from left to right, so that the first faulty argument decides the error.
class ArgumentReader {
 public:
  ArgumentReader(const GenericIf* list, Null null) : list_(GenericIf::listIn(list)), null_(null) {}

  template <class T>
  T next(std::string_view name) {
    if (position_ == list_.size()) {
      GenericIf::throwTypeException(name);
    }
    return take<T>(list_[position_++].ptr(), name, null_);
  }

  void requireEnd(std::string_view receiver) const {
    if (position_ != list_.size()) {
      GenericIf::throwUnknownArgException(receiver);
    }
  }

 private:
  const GenericIf::List& list_;
  Null null_;
  std::size_t position_ = 0;
};

/// The whole list, as one argument for each row. `receiver` is blamed for a surplus.
template <class... Row>
auto takeArguments(const GenericIf* list, Model::RowList<Row...> /*rows*/,
                   std::string_view receiver, Null null) {
  ArgumentReader reader(list, null);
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

// The message of the `Vek::RangeException` that an operation raises, for comparing with a literal.
#pragma once

#include <Vek/Exception.h>
#include <Vek/Text.h>

#include <string>

namespace Support {

template <class Operation>
std::string rangeErrorOf(const Operation& operation) {
  try {
    operation();
  } catch (const Vek::RangeException& error) {
    return std::string(error.message().view());
  }
  return "(nothing raised)";
}

template <class T>
std::string parseErrorOf(const Vek::String8& text) {
  return rangeErrorOf([&] { Vek::strepToValue<T>(text); });
}

}  // namespace Support

// Reads a value of an attribute's declared type from an attribute-log input. Enumerations are not
// read here: what becomes of a number that names no enumerator depends on where it stands.
#pragma once

#include <Ptp/Model/ScalarRows.h>
#include <Ptp/Model/ValueTable.h>
#include <Vek/NboAttrLog/In.h>

#include <type_traits>

namespace Ptp::Model {

template <class Declared>
Stored<Declared> readValue(Vek::NboAttrLog::In& in) {
  if constexpr (std::is_same_v<Declared, bool>) {
    return in.nextbool();
  } else if constexpr (std::is_same_v<Declared, double>) {
    return in.nextdouble();
  } else if constexpr (std::is_same_v<Declared, Seconds>) {
    return in.nextSeconds();
  } else if constexpr (std::is_same_v<Declared, Vek::Name>) {
    return in.nextString();
  } else if constexpr (Vek::isPtr<Declared>) {
    return in.nextEntity<std::remove_cvref_t<decltype(*Declared())>>();
  } else {
    return nextField<Declared>(&in);
  }
}

}  // namespace Ptp::Model

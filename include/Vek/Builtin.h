// The descriptors of the language's own types, and `typeOf<T>()`, which finds any type's.
//
// They are bound as "bool", "U8", "S8", "U16", "S16", "U32", "S32", "U64", "S64", "F64",
// "Vek::String8" and "void*", which stands for the result of a function that has none.
#pragma once

#include <Vek/Ptr.h>
#include <Vek/String8.h>

#include <concepts>
#include <type_traits>

namespace Vek {

template <class T, class... Choice>
concept OneOf = (std::same_as<T, Choice> || ...);

template <class T>
struct Builtin {
  static_assert(OneOf<T, bool, U8, S8, U16, S16, U32, S32, U64, S64, double, String8, void*>,
                "this type has no descriptor: use Vek::U64 or Vek::S64 for a long integer, "
                "double for a float, and Vek::String8 for a text");

  static VekType* _fwkType();
};

/// An enumeration supplies `_fwkType(E*)` in its namespace. A reference has its target's type.
template <class T>
VekType* typeOf() {
  if constexpr (std::is_void_v<T>) {
    return Builtin<void*>::_fwkType();
  } else if constexpr (isPtr<T>) {
    return std::remove_cvref_t<decltype(*T())>::_fwkType();
  } else if constexpr (std::is_enum_v<T> && requires { _fwkType(static_cast<T*>(nullptr)); }) {
    return _fwkType(static_cast<T*>(nullptr));
  } else if constexpr (requires { T::_fwkType(); }) {
    return T::_fwkType();
  } else {
    return Builtin<T>::_fwkType();
  }
}

}  // namespace Vek

// The name of an entity, a type or an attribute. It serves wherever a `String8` does.
#pragma once

#include <Vek/String8.h>

#include <utility>

namespace Vek {

class Name : public String8 {
 public:
  using String8::String8;
  constexpr Name() = default;
  Name(String8 text) : String8(std::move(text)) {}

  static VekType* _fwkType();
};

}  // namespace Vek

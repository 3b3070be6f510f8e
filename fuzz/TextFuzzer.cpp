// The first byte picks a type, and the rest is a text for its parser. Whatever parses must print as
// a text that parses to the same.
#include <Vek/Reflection.h>

#include "fuzz/Choices.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const auto& types = Vek::VekType::boundTypes();
  const Vek::VekType& type = *types[data[0] % types.size()];
  Vek::Ptr<Vek::GenericIf> value;
  try {
    value = type.fromText(
        Vek::String8(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)));
  } catch (const Vek::Exception&) {
    return 0;
  }
  // A value without fields prints as the empty text, which is not its own text form.
  if (const Vek::String8 printed = value ? value->strRep() : Vek::String8(); !printed.empty()) {
    Fuzz::require(type.fromText(printed)->strRep() == printed, "round trip of", printed.c_str());
  }
  return 0;
}

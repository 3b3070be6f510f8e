// The input picks a type, and replaces a part or all of its default's text; starting from that, the
// search gets into the long forms. Whatever parses must print as a text that parses to the same.
#include <Vek/Reflection.h>

#include "fuzz/Choices.h"

namespace {

Vek::String8 textFor(const Vek::VekType& type, Fuzz::Choices& choices) {
  std::string text;
  try {
    text = type.genericIf(static_cast<const void*>(nullptr), true)->strRep().view();
  } catch (const Vek::GenericIfException&) {
    // An entity has no default.
  }
  const std::size_t start = choices.below(text.size() + 1);
  const std::size_t kept = choices.below(text.size() - start + 1);
  text.replace(start, text.size() - start - kept, choices.ConsumeRemainingBytesAsString());
  return Vek::String8(text);
}

// False for a type without a comparison, too.
bool isEqual(Vek::GenericIf& left, const Vek::Ptr<Vek::GenericIf>& right) {
  try {
    return left.attributeOp({0, Vek::GenericIf::OpId::opEqual}, right, nullptr)->as<bool>();
  } catch (const Vek::GenericIfException&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fuzz::Choices choices(data, size);
  const Vek::VekType& type = *choices.among(Vek::VekType::boundTypes());
  const Vek::String8 text = textFor(type, choices);
  Vek::Ptr<Vek::GenericIf> value;
  try {
    value = type.fromText(text);
  } catch (const Vek::Exception&) {
    return 0;
  }
  // A value without fields prints as the empty text, which is not its own text form.
  if (const Vek::String8 printed = value ? value->strRep() : Vek::String8(); !printed.empty()) {
    const Vek::Ptr<Vek::GenericIf> again = type.fromText(printed);
    Fuzz::require(again->strRep() == printed, "round trip of", printed.c_str());
    // Equal texts could hide a loss in printing. A NaN does not equal even itself.
    Fuzz::require(isEqual(*value, again) == isEqual(*value, value), "value of", printed.c_str());
  }
  return 0;
}

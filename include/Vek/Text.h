// Text forms ("streps") of numbers and strings, and the pieces that parsers are built from.
//
// An integer is written in decimal. A string stands between single quotes, with `\\`, `\'` and, for
// a control character, `\xHH`, so that any bytes survive the round trip.
//
// A reader takes a position and an end, skips leading white space, and leaves the position after
// what it read. It accepts any input, never reads past the end, and raises `RangeException` for
// text that it cannot read. The pointer argument of a reader only selects the overload.
#pragma once

#include <Vek/Exception.h>
#include <Vek/Name.h>
#include <Vek/String8.h>
#include <Vek/Types.h>

#include <bit>
#include <concepts>
#include <limits>
#include <string_view>
#include <type_traits>

namespace Vek {

template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool>;

/// Formats as `printf` does.
[[gnu::format(printf, 1, 2)]] String8 format(const char* pattern, ...);

template <Integer T>
String8 valueToStrep(T number) {
  if constexpr (std::is_signed_v<T>) {
    return format("%lld", static_cast<S64>(number));
  } else {
    return format("%llu", static_cast<U64>(number));
  }
}
/// As "True" or "False". A template, so that nothing else converts to it.
template <std::same_as<bool> T>
String8 valueToStrep(T truth) {
  return truth ? "True" : "False";
}
/// The shortest text that reads back as the same number.
String8 valueToStrep(double number);
String8 valueToStrep(const String8& text);
/// An object by its type and address, for error messages.
String8 valueToStrepOfRawPtr(const void* object, std::string_view type);

/// Consumes `pattern`, in which a blank matches any run of white space, also an empty one.
void needString(String8::IteratorConst& position, const String8::IteratorConst& end,
                std::string_view pattern);

/// Consumes the word if it comes next.
bool acceptWord(String8::IteratorConst& position, const String8::IteratorConst& end,
                std::string_view word);

/// The name that an integer type's descriptor is bound to, as "U8" or "S64".
template <Integer T>
constexpr std::string_view integerTypeName() {
  constexpr std::string_view names[2][4] = {{"U8", "U16", "U32", "U64"},
                                            {"S8", "S16", "S32", "S64"}};
  return names[std::is_signed_v<T> ? 1 : 0][std::bit_width(sizeof(T)) - 1];
}

/// Reads an integer from `min` to `max` and returns its two's-complement bits. `type` names the
/// integer type in the message of a number that does not fit.
U64 sequenceToBits(String8::IteratorConst& position, const String8::IteratorConst& end, S64 min,
                   U64 max, std::string_view type);

/// Refuses a number that does not fit. An unsigned type also takes the negative numbers of its
/// width, as their bit pattern.
template <Integer T>
T sequenceToValue(String8::IteratorConst& position, const String8::IteratorConst& end, T* /*tag*/) {
  return static_cast<T>(sequenceToBits(position, end,
                                       std::numeric_limits<std::make_signed_t<T>>::min(),
                                       std::numeric_limits<T>::max(), integerTypeName<T>()));
}

/// Also takes "true" and "false".
bool sequenceToValue(String8::IteratorConst& position, const String8::IteratorConst& end,
                     bool* tag);
double sequenceToValue(String8::IteratorConst& position, const String8::IteratorConst& end,
                       double* tag);
String8 sequenceToValue(String8::IteratorConst& position, const String8::IteratorConst& end,
                        String8* tag);

/// A class is read by its text constructor.
template <std::constructible_from<String8::IteratorConst&, const String8::IteratorConst&> T>
T sequenceToValue(String8::IteratorConst& position, const String8::IteratorConst& end, T* /*tag*/) {
  return T(position, end);
}

/// Raises `cause` again, with the name of the attribute whose value could not be read.
[[noreturn]] void rethrowFromDeserializeAttr(const RangeException& cause,
                                             std::string_view attribute);

/// Raises `RangeException` unless `position` is the end of `text`.
void needEnd(String8::IteratorConst position, const String8& text);

/// Reads a whole text as one value.
template <class T>
T strepToValue(const String8& text, T* tag = nullptr) {
  String8::IteratorConst position = text.begin();
  T value = sequenceToValue(position, text.end(), tag);
  needEnd(position, text);
  return value;
}

}  // namespace Vek

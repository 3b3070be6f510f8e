/*
 * Writes values as text and reads them back. The sequenceTo functions take the position by
 * reference, skip leading space, move the position past what they have read and throw a range
 * exception if the text does not fit. Strings stand in single quotes, and reading one undoes the
 * escapes that valueToStrep puts in. needEnd refuses whatever is left over after a value.
 */
#include <Vek/Text.h>

#include <array>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace Vek {
namespace {

using Iterator = String8::IteratorConst;

constexpr char quote = '\'';
constexpr char escape = '\\';

// Spelled out, because the classes of <cctype> follow the host's locale.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isControl(char c) { return static_cast<U8>(c) < 0x20 || c == 0x7f; }

void skipSpace(Iterator& position, Iterator end) {
  while (position != end && isSpace(*position)) {
    ++position;
  }
}

bool accept(Iterator& position, Iterator end, char expected) {
  if (position == end || *position != expected) {
    return false;
  }
  ++position;
  return true;
}

// Reads what follows a backslash.
char readEscaped(Iterator& position, Iterator end) {
  for (const char literal : {quote, escape}) {
    if (accept(position, end, literal)) {
      return literal;
    }
  }
  constexpr int digits = 2;
  U8 byte = 0;
  // Exactly two hex digits must follow the x: "41" gives 'A', while in "4g" from_chars stops after
  // one digit and the escape is refused.
  if (!accept(position, end, 'x') || end - position < digits ||
      std::from_chars(position, position + digits, byte, 16).ptr != position + digits) {
    throwRangeException("bad escape in string");
  }
  position += digits;
  return static_cast<char>(byte);
}

}  // namespace

String8 format(const char* pattern, ...) {
  std::array<char, 128> small;
  std::va_list arguments;
  va_start(arguments, pattern);
  const int length = std::vsnprintf(small.data(), small.size(), pattern, arguments);
  va_end(arguments);
  if (length < 0) {
    throwRangeException(String8("cannot format ") + pattern);
  }
  const auto size = static_cast<std::size_t>(length);
  // The length leaves out the terminator, so 127 characters fit in the array. At 128 the last one
  // has been cut off, and the text is formatted again into a string of the right size.
  if (size < small.size()) {
    return String8(std::string_view(small.data(), size));
  }
  std::string large(size, '\0');
  // The first pass has used up the arguments, so the list must be started afresh.
  va_start(arguments, pattern);
  std::vsnprintf(large.data(), size + 1, pattern, arguments);
  va_end(arguments);
  return large;
}

String8 valueToStrep(double number) {
  std::array<char, 32> text;
  // This form of to_chars writes the shortest text that reads back as the same number, at most 24
  // characters as in -2.2250738585072014e-308, so it cannot run out of room.
  const char* end = std::to_chars(text.data(), text.data() + text.size(), number).ptr;
  return String8(std::string_view(text.data(), end));
}

String8 valueToStrep(const String8& text) {
  constexpr std::string_view hexDigits = "0123456789abcdef";
  std::string strep(1, quote);
  for (const char c : text) {
    if (isControl(c)) {
      // Control characters lie below 0x20 or are 0x7f, so c is not negative here and both indexes
      // are in range: a newline, 0x0a, becomes \x0a. Bytes above 0x7f are copied as they are.
      strep += {escape, 'x', hexDigits[c >> 4], hexDigits[c & 0xf]};
    } else if (c == quote || c == escape) {
      strep += {escape, c};
    } else {
      strep += c;
    }
  }
  strep += quote;
  return strep;
}

void needString(Iterator& position, const Iterator& end, std::string_view pattern) {
  for (const char expected : pattern) {
    // A space in the pattern stands for any amount of space in the text, including none; other
    // characters must match exactly.
    if (expected == ' ') {
      skipSpace(position, end);
    } else if (!accept(position, end, expected)) {
      const std::size_t first = pattern.find_first_not_of(' ');
      const std::size_t last = pattern.find_last_not_of(' ');
      throwRangeException("expected \"" + String8(pattern.substr(first, last - first + 1)) + "\"");
    }
  }
}

bool acceptWord(Iterator& position, const Iterator& end, std::string_view word) {
  skipSpace(position, end);
  // Without a match the position has moved past the space only, so callers can try one word after
  // another.
  const bool comesNext = std::string_view(position, end).starts_with(word);
  position += comesNext ? word.size() : 0;
  return comesNext;
}

bool sequenceToValue(Iterator& position, const Iterator& end, bool* /*tag*/) {
  if (acceptWord(position, end, "True") || acceptWord(position, end, "true")) {
    return true;
  }
  if (!acceptWord(position, end, "False") && !acceptWord(position, end, "false")) {
    throwRangeException("expected True or False");
  }
  return false;
}

double sequenceToValue(Iterator& position, const Iterator& end, double* /*tag*/) {
  skipSpace(position, end);
  double number = 0;
  const auto [next, error] = std::from_chars(position, end, number);
  if (error != std::errc()) {
    throwRangeException("expected a number that fits a double");
  }
  position = next;
  return number;
}

U64 sequenceToBits(Iterator& position, const Iterator& end, S64 min, U64 max,
                   std::string_view type) {
  skipSpace(position, end);
  const Iterator start = position;
  const bool negative = accept(position, end, '-');
  U64 magnitude = 0;
  const auto [next, error] = std::from_chars(position, end, magnitude);
  if (error == std::errc::invalid_argument) {
    throwRangeException("expected an integer");
  }
  // Negating as unsigned gives the magnitude of min without overflow: for a min of -128 the limit
  // is 128, so -128 passes and -129 does not. With a min of 0, the only negative form that passes
  // is -0.
  const U64 limit = negative ? 0 - static_cast<U64>(min) : max;
  if (error == std::errc::result_out_of_range || magnitude > limit) {
    const char* article = type.starts_with('S') ? "an " : "a ";
    throwRangeException("expected " + String8(article) + String8(type) +
                        format(", an integer from %lld to %llu, given ", min, max) +
                        String8(std::string_view(start, next)));
  }
  position = next;
  // Negative numbers come back as two's complement bits: -1 is 0xffffffffffffffff.
  return negative ? 0 - magnitude : magnitude;
}

String8 sequenceToValue(Iterator& position, const Iterator& end, String8* /*tag*/) {
  skipSpace(position, end);
  if (!accept(position, end, quote)) {
    throwRangeException("expected a quoted string");
  }
  std::string text;
  while (!accept(position, end, quote)) {
    if (position == end) {
      throwRangeException("unterminated string");
    }
    const char c = *position++;
    // readEscaped consumes the character after a backslash, so an escaped quote does not reach the
    // loop's test and end the string.
    text += c == escape ? readEscaped(position, end) : c;
  }
  return text;
}

void rethrowFromDeserializeAttr(const RangeException& cause, std::string_view attribute) {
  throwRangeException("attribute " + String8(attribute) + ": " + cause.message());
}

void needEnd(Iterator position, const String8& text) {
  if (position != text.end()) {
    const S64 column = position - text.begin();
    throwRangeException(format("junk at column %lld deserializing ", column) + text);
  }
}

String8 valueToStrepOfRawPtr(const void* object, std::string_view type) {
  return "<" + String8(type) + format(" at %p>", object);
}

}  // namespace Vek

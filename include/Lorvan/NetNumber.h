// An unsigned number held in network byte order, without alignment, as it stands in a packet.
//
// Comparisons, the text form (decimal) and the attribute log all work on the numeric value.
#pragma once

#include <Vek/Builtin.h>
#include <Vek/NboAttrLog/Out.h>
#include <Vek/Text.h>

#include <array>
#include <bit>
#include <compare>
#include <concepts>
#include <iosfwd>

namespace Lorvan {

template <std::unsigned_integral T>
class NetNumber {
 public:
  /// Most significant first.
  using Bytes = std::array<Vek::U8, sizeof(T)>;

  constexpr NetNumber() = default;
  constexpr NetNumber(T value) { valueIs(value); }
  NetNumber(Vek::NboAttrLog::In* in, Vek::StreamBogon /*tag*/) : NetNumber(in->nextInteger<T>()) {}
  NetNumber(Vek::String8::IteratorConst& position, const Vek::String8::IteratorConst& end)
      : NetNumber(Vek::sequenceToValue(position, end, static_cast<T*>(nullptr))) {}

  static Vek::VekType* _fwkType() {
    static_assert(Vek::OneOf<T, Vek::U16, Vek::U64>,
                  "this type has no descriptor: only NetU16 and NetU64 have one");
    return descriptor();
  }
  Vek::VekType* fwkType() const { return _fwkType(); }

  constexpr T value() const { return Vek::NboAttrLog::networkOrder(std::bit_cast<T>(bytes_)); }
  constexpr void valueIs(T value) {
    bytes_ = std::bit_cast<Bytes>(Vek::NboAttrLog::networkOrder(value));
  }
  constexpr explicit operator T() const { return value(); }
  constexpr const Bytes& bytes() const { return bytes_; }

  constexpr bool operator==(const NetNumber& other) const { return value() == other.value(); }
  constexpr std::strong_ordering operator<=>(const NetNumber& other) const {
    return value() <=> other.value();
  }

 private:
  static Vek::VekType* descriptor();

  Bytes bytes_{};
};

template <class T>
Vek::String8 valueToStrep(const NetNumber<T>& number) {
  return Vek::valueToStrep(number.value());
}

template <class T>
std::ostream& operator<<(std::ostream& stream, const NetNumber<T>& number) {
  return stream << valueToStrep(number);
}

template <class T>
Vek::NboAttrLog::Out& operator<<(Vek::NboAttrLog::Out& out, const NetNumber<T>& number) {
  return out << number.value();
}

/// Lets the writer through a `Ptr<Out>` be named in this namespace too.
using Vek::NboAttrLog::operator<<;

}  // namespace Lorvan

// An IPv4 address, held as its four bytes in network order. The default is 0.0.0.0.
//
// Its number, which the attribute log carries, has the first byte on top: 10.0.0.1 is 0x0a000001.
#pragma once

#include <Lorvan/NetNumber.h>

#include <array>
#include <bit>
#include <iosfwd>

namespace Lorvan {

class IpAddr {
 public:
  using Bytes = std::array<Vek::U8, 4>;

  constexpr IpAddr() = default;
  constexpr IpAddr(Vek::U8 a, Vek::U8 b, Vek::U8 c, Vek::U8 d)
      : number_(std::bit_cast<NetNumber<Vek::U32>>(Bytes{a, b, c, d})) {}
  constexpr explicit IpAddr(Vek::U32 value) : number_(value) {}
  IpAddr(Vek::NboAttrLog::In* in, Vek::StreamBogon tag) : number_(in, tag) {}

  static Vek::VekType* _fwkType();
  Vek::VekType* fwkType() const { return _fwkType(); }

  constexpr Vek::U32 value() const { return number_.value(); }
  constexpr const Bytes& bytes() const { return number_.bytes(); }
  /// As "10.0.0.1".
  Vek::String8 stringValue() const;

  constexpr bool operator==(const IpAddr&) const = default;

 private:
  NetNumber<Vek::U32> number_;
};

Vek::String8 valueToStrep(const IpAddr& address);
IpAddr sequenceToValue(Vek::String8::IteratorConst& position,
                       const Vek::String8::IteratorConst& end, IpAddr* tag);
std::ostream& operator<<(std::ostream& stream, const IpAddr& address);

inline Vek::NboAttrLog::Out& operator<<(Vek::NboAttrLog::Out& out, const IpAddr& address) {
  return out << address.value();
}

}  // namespace Lorvan

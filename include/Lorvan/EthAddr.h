// An Ethernet address, held as its six bytes in the order of the wire. The default is all zero.
#pragma once

#include <Vek/String8.h>
#include <Vek/Types.h>

#include <array>
#include <iosfwd>

namespace Lorvan {

class EthAddr {
 public:
  using Bytes = std::array<Vek::U8, 6>;

  constexpr EthAddr() = default;
  constexpr EthAddr(Vek::U8 a, Vek::U8 b, Vek::U8 c, Vek::U8 d, Vek::U8 e, Vek::U8 f)
      : bytes_{a, b, c, d, e, f} {}

  static Vek::VekType* _fwkType();
  Vek::VekType* fwkType() const { return _fwkType(); }

  constexpr const Bytes& bytes() const { return bytes_; }
  /// As "01:80:c2:00:00:0e".
  Vek::String8 stringValue() const;

  constexpr bool operator==(const EthAddr&) const = default;

 private:
  Bytes bytes_{};
};

Vek::String8 valueToStrep(const EthAddr& address);
EthAddr sequenceToValue(Vek::String8::IteratorConst& position,
                        const Vek::String8::IteratorConst& end, EthAddr* tag);
std::ostream& operator<<(std::ostream& stream, const EthAddr& address);

}  // namespace Lorvan

/*
 * Prints clock and port identities and clock quality as text, and hashes a port identity.
 */
#include <Ptp/Values.h>
#include <Vek/Text.h>

#include <array>
#include <bit>

namespace Ptp {

Vek::String8 ClockIdentity::stringValue() const { return Vek::format("%016llx", value_.value()); }

// Mixes in the object's bytes one at a time, so equal identities hash alike only while the class
// has no padding.
U32 PortIdentity::hash() const {
  U32 hash = 0;
  for (const U8 byte : std::bit_cast<std::array<U8, sizeof(PortIdentity)>>(*this)) {
    hash += byte;
    hash += hash << 10;
    hash ^= hash >> 6;
  }
  hash += hash << 3;
  hash ^= hash >> 11;
  return hash + (hash << 15);
}

// Clock identity 1 with port 5 gives "0000000000000001:5".
Vek::String8 PortIdentity::stringValue() const {
  return Vek::format("%s:%d", clockIdentity_.stringValue().c_str(), portNumber());
}

Vek::String8 ClockQuality::stringValue() const {
  return Vek::format("cls:%2x acc:%2x var:%4x", clockClass_, clockAccuracy_,
                     offsetScaledLogVariance_.value());
}

}  // namespace Ptp

// The parts of an attribute-log record that both directions share. docs/wire-format.md has the
// bytes.
#pragma once

#include <Vek/String8.h>
#include <Vek/Types.h>

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstring>

namespace Vek {

/// Names an entity on one stream. Each side numbers the entities that it introduces; the top bit
/// says "introduced by the other side" and is flipped on reading, so the two never collide.
class EntityId {
 public:
  constexpr EntityId() = default;
  constexpr explicit EntityId(U64 value) : value_(value) {}

  /// The addressee of the records that concern the stream itself.
  static constexpr EntityId stream() { return EntityId(1); }
  /// What this side calls the entity that the peer calls `value`.
  static constexpr EntityId fromPeer(U64 value) {
    return EntityId(value <= 1 ? value : value ^ foreignBit);
  }

  constexpr U64 value() const { return value_; }
  constexpr bool isOdd() const { return (value_ & 1) != 0; }
  constexpr bool isForeign() const { return (value_ & foreignBit) != 0; }
  constexpr bool isReserved() const { return (value_ & ~foreignBit) <= 1; }
  constexpr bool operator==(const EntityId&) const = default;

 private:
  static constexpr U64 foreignBit = 1ULL << 63;

  U64 value_ = 0;
};

/// A type's full name, as an orphan record carries it.
struct TypeId {
  String8 fullName;
};

namespace Connection::Out {
enum class TransactToken : U8 { open = 1, close = 3 };
}

namespace NboAttrLog {

struct MsgHeader {
  static constexpr U8 instantiation = 151;  ///< `auxiliary` of a record that announces a child

  EntityId entityId;
  AttributeId attrId = 0;
  bool variableWidth = true;
  U8 width = 0;  ///< of a fixed-width body, in bytes
  U8 auxiliary = 0;
  bool resendRequest = false;  ///< answer with the attribute's value instead of applying the record
};

inline constexpr std::size_t lengthSize = 4;
inline constexpr std::size_t headerSize = 16;
/// Bounds of a record's length field, which counts the header, both tokens and the body.
inline constexpr std::size_t minRecordLength = headerSize + 2;
inline constexpr std::size_t maxRecordLength = 65536;

template <std::unsigned_integral T>
constexpr T networkOrder(T value) {
  if constexpr (std::endian::native == std::endian::big || sizeof(T) == 1) {
    return value;
  } else if constexpr (sizeof(T) == 2) {
    return __builtin_bswap16(value);
  } else if constexpr (sizeof(T) == 4) {
    return __builtin_bswap32(value);
  } else {
    return __builtin_bswap64(value);
  }
}

template <std::unsigned_integral T>
void storeNumber(U8* bytes, T value) {
  value = networkOrder(value);
  std::memcpy(bytes, &value, sizeof value);
}

template <std::unsigned_integral T>
T loadNumber(const U8* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return networkOrder(value);
}

inline void storeHeader(U8* bytes, const MsgHeader& header) {
  storeNumber(bytes, header.entityId.value());
  storeNumber(bytes + 8, static_cast<U32>(header.attrId));
  bytes[12] = header.variableWidth;
  bytes[13] = header.width;
  bytes[14] = header.auxiliary;
  bytes[15] = header.resendRequest;
}

/// Reads a header that the peer has written.
inline MsgHeader loadHeader(const U8* bytes) {
  return {.entityId = EntityId::fromPeer(loadNumber<U64>(bytes)),
          .attrId = static_cast<AttributeId>(loadNumber<U32>(bytes + 8)),
          .variableWidth = bytes[12] != 0,
          .width = bytes[13],
          .auxiliary = bytes[14],
          .resendRequest = bytes[15] != 0};
}

}  // namespace NboAttrLog
}  // namespace Vek

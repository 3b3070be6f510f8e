// Attribute-log records as plain bytes: built by hand, and taken apart again. Written from
// docs/wire-format.md; it shares no code with the platform's encoder.
//
//     stream->receive(Wire::value(3, 263, Wire::u8(128)) + Wire::marker(3, 270, Wire::Mark::end));
//
// Identifiers are as the sender writes them: `theirs(id)` for an entity that the receiver
// introduced.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Support::Wire {

/// A class of its own, so that `+` and the printer are found.
struct Bytes : std::vector<unsigned char> {
  using vector::vector;
  explicit Bytes(std::span<const unsigned char> bytes) : vector(bytes.begin(), bytes.end()) {}

  Bytes& operator+=(const Bytes& more) {
    insert(end(), more.begin(), more.end());
    return *this;
  }
  friend Bytes operator+(Bytes head, const Bytes& tail) { return head += tail; }
  Bytes first(std::size_t count) const { return Bytes(std::span(*this).first(count)); }
  Bytes from(std::size_t offset) const { return Bytes(std::span(*this).subspan(offset)); }
};

inline std::string toHex(const Bytes& bytes) {
  std::string digits;
  for (const unsigned char byte : bytes) {
    digits += {"0123456789abcdef"[byte / 16], "0123456789abcdef"[byte % 16]};
  }
  return digits;
}
inline void PrintTo(const Bytes& bytes, std::ostream* out) { *out << toHex(bytes); }

/// Pairs of hexadecimal digits; spaces between pairs are for the reader.
inline Bytes hex(std::string_view digits) {
  Bytes bytes;
  for (std::size_t at = 0; at < digits.size(); ++at) {
    if (digits[at] != ' ') {
      bytes.push_back(
          static_cast<unsigned char>(std::stoi(std::string(digits.substr(at++, 2)), nullptr, 16)));
    }
  }
  return bytes;
}

// Items.

inline Bytes number(std::uint64_t value, int width) {
  Bytes bytes;
  while (width-- > 0) {
    bytes.push_back(static_cast<unsigned char>(value >> 8 * width));
  }
  return bytes;
}
inline Bytes u8(std::uint64_t value) { return number(value, 1); }
inline Bytes u16(std::uint64_t value) { return number(value, 2); }
inline Bytes u32(std::uint64_t value) { return number(value, 4); }
inline Bytes u64(std::uint64_t value) { return number(value, 8); }
inline Bytes f64(double value) { return u64(std::bit_cast<std::uint64_t>(value)); }
inline Bytes text(std::string_view value) {
  return u32(value.size()) + Bytes(value.begin(), value.end());
}
constexpr std::uint64_t theirs(std::uint64_t id) { return id ^ std::uint64_t(1) << 63; }

inline std::uint64_t numberAt(const Bytes& bytes, std::size_t offset, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    value = value << 8 | bytes.at(offset + i);
  }
  return value;
}

// Records.

struct Record {
  std::uint64_t entity = 0;
  int attribute = 0;
  int variableWidth = 1;
  int width = 0;
  int auxiliary = 0;
  int resend = 0;
  Bytes body = {};

  bool operator==(const Record&) const = default;

  Bytes bytes() const {
    return u32(18 + body.size()) + u64(entity) + u32(static_cast<std::uint32_t>(attribute)) +
           u8(variableWidth) + u8(width) + u8(auxiliary) + u8(resend) + u8(1) + body + u8(3);
  }
};
using Records = std::vector<Record>;

inline void PrintTo(const Record& record, std::ostream* out) {
  *out << "{entity " << record.entity << ", attribute " << record.attribute << ", header "
       << record.variableWidth << ' ' << record.width << ' ' << record.auxiliary << ' '
       << record.resend << ", body " << toHex(record.body) << '}';
}

/// Raises unless the bytes are whole, well-framed records.
inline Records decode(const Bytes& bytes) {
  Records records;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto field = [&](std::size_t offset, std::size_t width) {
      return static_cast<int>(numberAt(bytes, at + offset, width));
    };
    const int length = field(0, 4);
    if (length < 18 || length > 65536 || field(20, 1) != 1 || field(length + 3, 1) != 3) {
      throw std::runtime_error("broken framing at byte " + std::to_string(at));
    }
    records.push_back({numberAt(bytes, at + 4, 8), field(12, 4), field(16, 1), field(17, 1),
                       field(18, 1), field(19, 1),
                       Bytes(std::span(bytes).subspan(at + 21, length - 18))});
    at += 4 + length;
  }
  return records;
}

enum class Mark { begin = 0, abort = 1, end = 2 };

/// A value, a member, a child or, with the attribute negated, a removal. Readers go by the
/// attribute, not by the header's widths.
inline Bytes value(std::uint64_t entity, int attribute, const Bytes& body = {}) {
  return Record{.entity = entity, .attribute = attribute, .body = body}.bytes();
}
inline Bytes resendRequest(std::uint64_t entity, int attribute, const Bytes& body) {
  return Record{.entity = entity, .attribute = attribute, .resend = 1, .body = body}.bytes();
}
/// The last item of a record that introduces an entity, if anything follows it.
inline const Bytes stateFollows = u8(1);
inline const Bytes stateAndWholeFollow = u8(2);

inline Bytes orphan(std::uint64_t id, std::string_view type, const Bytes& arguments = {},
                    const Bytes& follows = {}) {
  return value(1, 136, u8(1) + text(type) + u8(3) + arguments + u8(4) + u64(id) + follows);
}
inline Bytes release(std::uint64_t id, std::uint64_t recordsSeen = 0, bool isStillNamed = false) {
  return value(1, 137, u64(id) + u64(recordsSeen) + u8(isStillNamed ? 1 : 0));
}
inline Bytes marker(std::uint64_t entity, int attribute, Mark kind) {
  return value(entity, 138, u32(attribute) + u8(static_cast<int>(kind)) + u32(0));
}
inline Bytes syncMode(std::uint64_t entity, unsigned mode) { return value(entity, 135, u32(mode)); }
enum class Signal {
  again = 0,
  sent = 1,
  whole = 2,
  notYet = 3,
  refused = 4,
  referredWhole = 5,
  passesOn = 6
};
inline Bytes signal(std::uint64_t entity, Signal kind) {
  return value(entity, 139, u8(static_cast<int>(kind)));
}
inline Bytes lastRecord(std::uint64_t recordsSeen = 0) { return value(1, 140, u64(recordsSeen)); }
inline Bytes ready(std::uint64_t recordsSeen) { return value(1, 141, u64(recordsSeen)); }

/// One word for each record: "orphan", "release", "finish", "begin 270", "abort 270", "end 270", a
/// signal's name, or the attribute's number, as "263" and "-270".
using Outline = std::vector<std::string>;
inline Outline outline(const Records& records) {
  Outline words;
  for (const Record& record : records) {
    if (record.entity == 1) {
      words.push_back(
          Outline{"orphan", "release", "", "", "finish", "ready"}.at(record.attribute - 136));
    } else if (record.attribute == 139) {
      words.push_back(
          Outline{"again", "sent", "whole", "notYet", "refused", "referredWhole", "passesOn"}.at(
              record.body.at(0)));
    } else if (record.attribute == 138) {
      const Outline kinds = {"begin ", "abort ", "end "};
      words.push_back(kinds.at(record.body.at(4)) + std::to_string(numberAt(record.body, 0, 4)));
    } else {
      words.push_back(std::to_string(record.attribute));
    }
  }
  return words;
}
inline Outline outline(const Bytes& bytes) { return outline(decode(bytes)); }

}  // namespace Support::Wire

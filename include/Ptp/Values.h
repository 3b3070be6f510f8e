// The protocol's small copyable values.
//
// Each has a default, a constructor from its fields, a text form (`valueToStrep`, or `<<` to a
// stream) that `Vek::strepToValue<Type>` reads back, and an attribute-log encoding (`out << value`,
// `Type(in, Vek::StreamBogon())`). In a text the fields may come in any order; one that is left out
// is 0, and a number that does not fit its field raises `Vek::RangeException`.
#pragma once

#include <Lorvan/NetU16.h>
#include <Lorvan/NetU64.h>
#include <Ptp/Model/ValueTable.h>
#include <Vek/String8.h>

#include <compare>

namespace Ptp {

// clang-format off
#define PTP_CLOCK_IDENTITY_TABLE(X)           \
  X(FIXED_FIELD, 2, value, Lorvan::NetU64, 0) \
  X(FUNCTION,    3, stringValue)
// clang-format on

/// The clockIdentity of IEEE 1588.
class ClockIdentity {
 public:
  constexpr explicit ClockIdentity(Lorvan::NetU64 value) : value_(value) {}

  /// Sixteen hexadecimal digits.
  Vek::String8 stringValue() const;

  constexpr std::strong_ordering operator<=>(const ClockIdentity&) const = default;

  PTP_VALUE_TYPE(ClockIdentity, PTP_CLOCK_IDENTITY_TABLE)
};

// clang-format off
#define PTP_PORT_IDENTITY_TABLE(X)                 \
  X(FIELD,     2, clockIdentity, ClockIdentity, 0) \
  X(NET_FIELD, 3, portNumber,    U16,           0) \
  X(FUNCTION,  4, hash)                            \
  X(FUNCTION,  5, stringValue)
// clang-format on

/// The portIdentity of IEEE 1588, held as the ten bytes that a message carries.
class PortIdentity {
 public:
  constexpr PortIdentity(const ClockIdentity& clockIdentity, U16 portNumber)
      : clockIdentity_(clockIdentity), portNumber_(portNumber) {}

  /// Jenkins' one-at-a-time hash of the ten bytes.
  U32 hash() const;
  /// As "001122fffe334455:1".
  Vek::String8 stringValue() const;

  /// By clock, then by port number.
  constexpr std::strong_ordering operator<=>(const PortIdentity&) const = default;

  PTP_VALUE_TYPE(PortIdentity, PTP_PORT_IDENTITY_TABLE)
};

// clang-format off
#define PTP_TIME_INTERVAL_TABLE(X) \
  X(FIXED_FIELD, 2, value, S64, 0)
// clang-format on

class TimeInterval {
 public:
  constexpr explicit TimeInterval(S64 value) : value_(value) {}

  constexpr std::strong_ordering operator<=>(const TimeInterval&) const = default;

  PTP_VALUE_TYPE(TimeInterval, PTP_TIME_INTERVAL_TABLE)
};

// clang-format off
#define PTP_PATH_TRACE_LENGTH_TABLE(X) \
  X(FIELD,    2, value, U8, 0)         \
  X(CONSTANT, 3, min,   U8, 0)         \
  X(CONSTANT, 4, max,   U8, 255)
// clang-format on

/// The number of clocks in a path trace. It has no comparisons: compare `value()`.
class PathTraceLength {
 public:
  constexpr explicit PathTraceLength(U8 value) : value_(value) {}

  PTP_VALUE_TYPE(PathTraceLength, PTP_PATH_TRACE_LENGTH_TABLE)
};

// clang-format off
#define PTP_CLOCK_QUALITY_TABLE(X)                                                    \
  X(FIELD,    2, clockClass,              U8,             248)                        \
  X(FIELD,    3, clockAccuracy,           U8,             0xFE)    /* unknown */      \
  X(FIELD,    4, offsetScaledLogVariance, Lorvan::NetU16, 0xFFFF)  /* not computed */ \
  X(FUNCTION, 5, stringValue)
// clang-format on

/// The clockQuality of IEEE 1588.
class ClockQuality {
 public:
  constexpr ClockQuality(U8 clockClass, U8 clockAccuracy, Lorvan::NetU16 offsetScaledLogVariance)
      : clockClass_(clockClass),
        clockAccuracy_(clockAccuracy),
        offsetScaledLogVariance_(offsetScaledLogVariance) {}

  /// As "cls:f8 acc:fe var:ffff"; short numbers are padded with blanks.
  Vek::String8 stringValue() const;

  constexpr bool operator==(const ClockQuality&) const = default;

  PTP_VALUE_TYPE(ClockQuality, PTP_CLOCK_QUALITY_TABLE)
};

// clang-format off
#define PTP_FPGA_AND_SYSTEM_TIME_TABLE(X) \
  X(FIXED_FIELD, 2, fpgaTime,   U64, 0)   \
  X(FIXED_FIELD, 3, systemTime, U64, 0)
// clang-format on

/// A time read from the timestamping hardware, and the system time taken with it.
class FpgaAndSystemTime {
 public:
  constexpr FpgaAndSystemTime(U64 fpgaTime, U64 systemTime)
      : fpgaTime_(fpgaTime), systemTime_(systemTime) {}

  constexpr bool operator==(const FpgaAndSystemTime&) const = default;

  PTP_VALUE_TYPE(FpgaAndSystemTime, PTP_FPGA_AND_SYSTEM_TIME_TABLE)
};

static_assert(sizeof(ClockIdentity) == 8 && sizeof(PortIdentity) == 10 && sizeof(ClockQuality) == 4,
              "these values have the layout that they have in a message");

}  // namespace Ptp

// The source of every choice in a run. The same seed gives the same choices on every platform.
#pragma once

#include <Lorvan/IntfId.h>
#include <Vek/Text.h>

#include <algorithm>
#include <array>
#include <bit>
#include <initializer_list>
#include <limits>
#include <random>

namespace Soak {

using Vek::U32;
using Vek::U64;
using Vek::U8;

class Random {
 public:
  explicit Random(U64 seed) : engine_(seed) {}

  U64 bits() { return engine_(); }
  /// A source of its own, for choices that must not move this one's: it draws nothing from it.
  Random branch(U64 salt) const {
    std::mt19937_64 copy = engine_;
    return Random(copy() ^ salt);
  }
  U32 below(std::size_t bound) { return static_cast<U32>(bits() % bound); }
  /// Never true for 0.
  bool oneIn(U32 odds) { return odds != 0 && below(odds) == 0; }

  template <class T>
  T oneOf(std::initializer_list<T> choices) {
    return choices.begin()[below(choices.size())];
  }
  template <class Container>
  auto& among(Container& choices) {
    return choices[below(choices.size())];
  }

  /// Mostly from a few values, so that attributes return to earlier ones and keys meet again.
  template <class T>
  T value() {
    if constexpr (std::is_same_v<T, bool>) {
      return oneIn(2);
    } else if constexpr (std::is_same_v<T, double>) {
      using Limits = std::numeric_limits<double>;
      return oneIn(2) ? below(1000) / 4.0
                      : oneOf({0.0, -0.0, 1.0, -1e300, Limits::infinity(), Limits::quiet_NaN()});
    } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
      return static_cast<T>(oneIn(4) ? bits() : U64{below(12)} - 2);
    } else if constexpr (std::is_same_v<T, Lorvan::IntfId>) {
      return Lorvan::IntfId(oneIn(20) ? "" : Vek::format("Et%u", below(6)));
    } else if constexpr (std::is_same_v<T, Vek::Name>) {
      return oneOf({"", "red", "green"});
    } else {
      std::array<U8, sizeof(T)> bytes{};
      if (!oneIn(4)) {
        std::generate(bytes.begin(), bytes.end(), [this] { return static_cast<U8>(bits()); });
      }
      return oneIn(8) ? T() : std::bit_cast<T>(bytes);
    }
  }

 private:
  std::mt19937_64 engine_;
};

}  // namespace Soak

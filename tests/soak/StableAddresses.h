// A map of foreign masters is ordered by their addresses, so a run replays only if those do. While
// a `StableAddresses` exists, blocks of that size come from an array that has the same address in
// every process (the program is not position-independent), in an order that starts anew with it.
#pragma once

#include <cstddef>

namespace Soak {

class StableAddresses {
 public:
  StableAddresses();
  StableAddresses(const StableAddresses&) = delete;
  StableAddresses& operator=(const StableAddresses&) = delete;
  ~StableAddresses();

  static std::size_t blocksInUse();
};

}  // namespace Soak

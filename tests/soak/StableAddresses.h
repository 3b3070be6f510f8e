// A map of foreign masters is ordered by their addresses, so a run replays only if those do. While
// a `StableAddresses` exists, blocks of that size come from memory at one fixed address, the same
// in every process and every build, in an order that starts anew with it.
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

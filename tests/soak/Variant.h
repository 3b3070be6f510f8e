// The classes of cases that only some seeds take, each for about one seed in sixteen. A seed's
// class comes from a generator of its own, so that a seed which takes none draws the same numbers
// as before there were any; the salt keeps the seeds that CMakeLists.txt replays plain.
#pragma once

#include "tests/soak/Random.h"

namespace Soak {

enum class Variant : U8 {
  plain,
  longLine,        ///< four or five hosts in a line
  bulkRemovals,    ///< collections beyond every bound, that an arriving copy cuts down
  unknownEnums,    ///< longer enumerations: values that use them, and keys that are refused
  writingWatcher,  ///< a host writes to copies that were published read-only to it
  resends,         ///< the peer asks again for what it has been sent
  finishing,       ///< rounds that end with `finish` while changes are on their way
  churning,        ///< keys that come and go in bulk, so that the stream forgets which
  puttingBack,     ///< a guest that makes a child again as a take-over removes it
  lending,         ///< a port or a foreign master record of one host's in another's status tree
  lendingBoth,     ///< a port and a foreign master record of one host's, both in another's status
};

inline Variant variantOf(U64 seed) {
  constexpr U32 classes = 6;
  // Lots that no seed replayed at the time had drawn, when each class was added.
  constexpr U32 churningLot = 8;  // and the next two
  constexpr U32 lendingBothLot = 14;
  const U32 lot = Random(seed ^ 0x27d4eb2f165667c5ULL).below(16);
  if (lot >= churningLot && lot <= churningLot + 2) {
    return static_cast<Variant>(static_cast<U32>(Variant::churning) + lot - churningLot);
  }
  if (lot == lendingBothLot) {
    return Variant::lendingBoth;
  }
  return lot < classes ? static_cast<Variant>(lot + 1) : Variant::plain;
}

inline const char* nameOf(Variant variant) {
  constexpr std::array names = {"plain",           "long line", "bulk removals", "unknown enums",
                                "writing watcher", "resends",   "finishing",     "churning",
                                "putting back",    "lending",   "lending both"};
  return names[static_cast<std::size_t>(variant)];
}

}  // namespace Soak

// Takes decisions from the fuzzer's input. When that runs out, every choice is the first.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace Fuzz {

class Choices : public FuzzedDataProvider {
 public:
  using FuzzedDataProvider::FuzzedDataProvider;

  bool hasMore() { return remaining_bytes() != 0; }
  unsigned below(std::size_t count) { return ConsumeIntegralInRange<unsigned>(0, count - 1); }
  bool oneIn(unsigned odds) { return below(odds) == odds - 1; }
  template <class Range>
  auto& among(Range& range) {
    return range[below(std::size(range))];
  }
};

/// Makes a broken property a finding.
inline void require(bool holds, const char* property, const char* detail = "") {
  if (!holds) {
    std::fprintf(stderr, "broken: %s %s\n", property, detail);
    std::abort();
  }
}

}  // namespace Fuzz

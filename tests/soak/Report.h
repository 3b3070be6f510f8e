// What a run has to say: why it failed and, when asked, each step on the way.
#pragma once

#include <cstdio>
#include <stdexcept>

namespace Soak {

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline bool tracing = false;

/// Allocates nothing, so that a traced run is the same run.
template <class... Argument>
void trace(const char* pattern, Argument... arguments) {
  if (tracing) {
    std::printf(pattern, arguments...);
    std::putchar('\n');
  }
}

}  // namespace Soak

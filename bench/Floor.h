// The least that a notifying setter can do. It lives in a file of its own, so that the benchmarks
// call it out of line and the compiler cannot see through the virtual call.
#pragma once

#include <vector>

namespace Bench {

struct FloorObserver {
  virtual ~FloorObserver() = default;
  virtual void onValue() = 0;
};

struct FloorSubject {
  void valueIs(unsigned newValue);

  unsigned value = 0;
  std::vector<FloorObserver*> observers;
};

}  // namespace Bench

/*
 * Stores a changed value before notifying observers in order; equal values notify nobody.
 */
#include "bench/Floor.h"

namespace Bench {

void FloorSubject::valueIs(unsigned newValue) {
  if (value == newValue) {
    return;
  }
  value = newValue;
  for (FloorObserver* observer : observers) {
    observer->onValue();
  }
}

}  // namespace Bench

/*
 * Gives seconds from the steady clock, or the fixed value set by nowIs until an empty one clears
 * it.
 */
#include <Vek/Clock.h>

#include <chrono>

namespace Vek {
namespace {

constinit std::optional<double> stoppedAt;

}  // namespace

double now() {
  if (stoppedAt) {
    return *stoppedAt;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void nowIs(std::optional<double> seconds) { stoppedAt = seconds; }

}  // namespace Vek

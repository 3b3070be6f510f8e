// The platform's clock.
#pragma once

#include <optional>

namespace Vek {

/// Seconds on the system's monotonic clock, which all processes of a machine share.
double now();

/// Stops the clock at a time, for tests; `std::nullopt` lets it run again. No other thread may be
/// reading the clock.
void nowIs(std::optional<double> seconds);

}  // namespace Vek

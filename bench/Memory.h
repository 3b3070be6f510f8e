#pragma once

namespace Bench {

/// Measures and prints what the library allocates. False if any limit is broken.
bool checkMemory();

}  // namespace Bench

// Tells the platform's registry of the namespace, its types and their attributes.
#pragma once

namespace Ptp::Registry {

/// Registers everything, at most once in a process, even if that attempt raises. Does nothing while
/// the registry is not ready. It asks for the descriptors, which call it in turn.
[[gnu::visibility("hidden")]] void vekInitPtp();

}  // namespace Ptp::Registry

// The descriptors of the entities' attributes, looked up by name when the library is loaded.
#pragma once

#include <Vek/VekType.h>

namespace Ptp::Registry {

struct TypeEntry;

/// Null for a queue's window, which has no descriptor, and while the type is not registered.
const Vek::VekAttr* cachedAttr(const Vek::VekType& type, Vek::AttributeId id);

/// Looks up the attributes of one entity. Called once for each.
[[gnu::visibility("hidden")]] void fillDescriptorCache(const TypeEntry& entity);

}  // namespace Ptp::Registry

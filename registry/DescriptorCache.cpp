#include "registry/DescriptorCache.h"

#include "registry/TypeTable.h"

namespace Ptp::Registry {
namespace {

struct CacheEntry {
  const Vek::VekType* owner = nullptr;
  Vek::AttributeId id = 0;
  std::string_view name;
  const Vek::VekAttr* descriptor = nullptr;

  /// A registration that had to wait for the registry comes after the first attempt.
  const Vek::VekAttr* lookUp() const {
    return descriptor ? descriptor : owner->attrScope().rawAttr(Vek::String8(name));
  }
};

constexpr std::array inherited = {
    AttrEntry{"vekNboAttrLogSaForMsgChannel", Vek::AttributeIds::adapterForMsgChannel},
    hasAttrLogInterface};

constexpr std::size_t cacheSize() {
  std::size_t size = 0;
  for (const TypeEntry& type : allTypes) {
    size += type.kind == TypeKind::entity ? inherited.size() + type.attributes.size() : 0;
  }
  return size;
}

// Written only while the library is loaded, since any thread may read it.
constinit std::array<CacheEntry, cacheSize()> cache{};
constinit std::size_t filled = 0;

void fill(const Vek::VekType* owner, std::span<const AttrEntry> attributes) {
  for (const AttrEntry& attribute : attributes) {
    CacheEntry& entry = cache.at(filled++);
    entry = {owner, attribute.id, attribute.name};
    entry.descriptor = entry.lookUp();
  }
}

}  // namespace

void fillDescriptorCache(const TypeEntry& entity) {
  fill(entity.descriptor(), inherited);
  fill(entity.descriptor(), entity.attributes);
}

// A search will do: the cache is read only to word an error.
const Vek::VekAttr* cachedAttr(const Vek::VekType& type, Vek::AttributeId id) {
  for (const CacheEntry& entry : cache) {
    if (entry.owner == &type && entry.id == id) {
      return entry.lookUp();
    }
  }
  return nullptr;
}

}  // namespace Ptp::Registry

// What loading the library does, and what its file tells a tool that does not load it.
#include <algorithm>
#include <ios>

#include "registry/DescriptorCache.h"
#include "registry/Registration.h"
#include "registry/TypeTable.h"

namespace Ptp::Registry {
namespace {

constexpr std::size_t typeNamesSize() {
  std::size_t size = 0;
  for (const TypeEntry& type : allTypes) {
    size += type.fullName.size() + 1;
  }
  return size;
}

/// The full names, each with its closing zero, from the last type to the first.
constexpr auto typeNames() {
  std::array<char, typeNamesSize()> bytes{};
  std::size_t start = bytes.size();
  for (const TypeEntry& type : allTypes) {
    start -= type.fullName.size() + 1;
    std::copy(type.fullName.begin(), type.fullName.end(), bytes.data() + start);
  }
  return bytes;
}

#ifdef __clang__
[[clang::no_sanitize("address")]]  // it would pad the section
#endif
[[gnu::section(".vek.type"), gnu::used, gnu::retain]] constexpr auto typeSection = typeNames();

struct Loader {
  Loader() {
    for (const TypeEntry& type : allTypes) {
      type.descriptor()->typeNodeIs(Vek::Name(type.fullName));
      if (type.kind == TypeKind::entity) {
        fillDescriptorCache(type);
      }
    }
    vekInitPtp();
  }

  std::ios_base::Init standardStreams;
};

const Loader loader;

}  // namespace
}  // namespace Ptp::Registry

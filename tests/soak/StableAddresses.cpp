#include "tests/soak/StableAddresses.h"

#include <Ptp/ClockDataSets.h>

#include <sys/mman.h>

#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>

#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(address, size)
#define ASAN_UNPOISON_MEMORY_REGION(address, size)
#endif

namespace {

constexpr std::size_t blockSize = sizeof(Ptp::ForeignMasterDS);
// Other classes share the size: the widest runs hold some twenty copies of trees of 200 children.
constexpr std::size_t blockCount = 65536;

struct alignas(__STDCPP_DEFAULT_NEW_ALIGNMENT__) Block {
  std::byte bytes[blockSize];
};

// Low enough for the sanitizers' layouts, and far above where the program and its heap start.
const auto base = reinterpret_cast<void*>(std::uintptr_t{0x70000000});

Block* blocks = nullptr;
constinit std::bitset<blockCount> inUse;
std::size_t next = 0;
bool active = false;

// At the fixed address, unless something holds it already: then runs still pass or fail alike, but
// a seed may take another course than in other processes.
void mapBlocks() {
  void* memory = mmap(base, sizeof(Block) * blockCount, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (memory != base) {
    std::fputs("soak: the stable addresses are taken, so seeds may not replay alike\n", stderr);
    if (memory != MAP_FAILED) {
      munmap(memory, sizeof(Block) * blockCount);
    }
    memory = mmap(nullptr, sizeof(Block) * blockCount, PROT_READ | PROT_WRITE,
                  MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  }
  if (memory == MAP_FAILED) {
    std::fputs("soak: no memory for the stable addresses\n", stderr);
    std::abort();
  }
  blocks = static_cast<Block*>(memory);
  ASAN_POISON_MEMORY_REGION(blocks, sizeof(Block) * blockCount);
}

// Going round leaves a freed block poisoned for as long as possible.
void* takeBlock() {
  for (std::size_t tried = 0; tried < blockCount; ++tried) {
    const std::size_t index = next++ % blockCount;
    if (!inUse[index]) {
      inUse[index] = true;
      ASAN_UNPOISON_MEMORY_REGION(&blocks[index], sizeof(Block));
      return &blocks[index];
    }
  }
  // Not an allocation that fails: the stream would report it as a record that it cannot apply.
  std::fputs("soak: the blocks of stable addresses are used up\n", stderr);
  std::abort();
}

}  // namespace

void* operator new(std::size_t size) {
  void* memory = active && size == blockSize ? takeBlock() : std::malloc(size);
  return memory ? memory : throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
  auto* block = static_cast<Block*>(memory);
  if (!blocks || std::less<>()(block, blocks) || !std::less<>()(block, blocks + blockCount)) {
    std::free(memory);
    return;
  }
  inUse[static_cast<std::size_t>(block - blocks)] = false;
  ASAN_POISON_MEMORY_REGION(block, sizeof(Block));
}

void operator delete(void* memory, std::size_t /*size*/) noexcept { operator delete(memory); }

namespace Soak {

StableAddresses::StableAddresses() {
  if (!blocks) {
    mapBlocks();
  }
  next = 0;
  active = true;
}

StableAddresses::~StableAddresses() { active = false; }

std::size_t StableAddresses::blocksInUse() { return inUse.count(); }

}  // namespace Soak

#include <Vek/GenericIfValue.h>

#include <array>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VEK_POISON(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define VEK_UNPOISON(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define VEK_POISON(block, size) static_cast<void>(size)
#define VEK_UNPOISON(block, size) static_cast<void>(size)
#endif

namespace Vek {
namespace {

// Blocks of up to `classes` times `granule` bytes, each rounded up, and at most `kept` of each
// size.
constexpr std::size_t granule = 16;
constexpr std::size_t classes = 8;
constexpr std::size_t kept = 8;

std::size_t classOf(std::size_t size) { return (size - 1) / granule; }

/// A thread's spare blocks. It is plain data, so that it is reached without a call; the first
/// block that it keeps has it emptied when the thread ends. A block that is freed after that goes
/// to the heap.
class Spares {
 public:
  void* take(std::size_t size) {
    const std::size_t kind = classOf(size);
    if (kind >= classes || closed_) {
      return ::operator new(size);
    }
    if (counts_[kind] == 0) {
      return ::operator new((kind + 1) * granule);
    }
    void* block = blocks_[kind][--counts_[kind]];
    VEK_UNPOISON(block, (kind + 1) * granule);
    return block;
  }

  void give(void* block, std::size_t size) {
    const std::size_t kind = classOf(size);
    if (kind >= classes || closed_ || counts_[kind] == kept) {
      ::operator delete(block);
      return;
    }
    if (!emptiedAtExit_) [[unlikely]] {
      emptyAtExit();
    }
    VEK_POISON(block, (kind + 1) * granule);
    blocks_[kind][counts_[kind]++] = block;
  }

  void close() {
    closed_ = true;
    for (std::size_t kind = 0; kind < classes; ++kind) {
      while (counts_[kind] != 0) {
        void* block = blocks_[kind][--counts_[kind]];
        VEK_UNPOISON(block, (kind + 1) * granule);
        ::operator delete(block);
      }
    }
  }

 private:
  void emptyAtExit();

  std::array<std::array<void*, kept>, classes> blocks_;
  std::array<std::size_t, classes> counts_;
  bool emptiedAtExit_;
  bool closed_;
};

[[gnu::tls_model("initial-exec")]] constinit thread_local Spares spares{};

void Spares::emptyAtExit() {
  struct Closer {
    Closer() = default;
    Closer(const Closer&) = delete;
    Closer& operator=(const Closer&) = delete;
    ~Closer() { spares.close(); }
  };
  static thread_local const Closer closer;
  emptiedAtExit_ = true;
}

}  // namespace

void* valueWrapperStorage(std::size_t size) { return spares.take(size); }

void valueWrapperStorageDel(void* block, std::size_t size) noexcept { spares.give(block, size); }

}  // namespace Vek

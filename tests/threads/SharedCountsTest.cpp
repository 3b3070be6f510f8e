// Meant for ThreadSanitizer (`make test-tsan`), which sees the races that a count alone may miss.
#include <Vek/Ptr.h>
#include <Vek/String8.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// In each round four threads copy and drop pointers to one `Shared`, and whichever owner lets go
// last destroys it. The destructor's plain write to `payload` would race with a thread that still
// reads it, which might then see 0 instead of 7.
struct Shared : Vek::PtrInterface {
  explicit Shared(std::atomic<int>& deaths) : deaths(deaths) {}
  ~Shared() override {
    payload = 0;
    ++deaths;
  }

  std::atomic<int>& deaths;
  int payload = 7;
};

TEST(SharedCounts, PointersAndTextsDieOnceOnWhicheverThreadIsLast) {
  constexpr int rounds = 200;
  Vek::VFPtrInterface::enableThreadSafePointers = true;
  std::atomic<int> deaths = 0;
  std::atomic<int> misreads = 0;
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::jthread> threads;
    const auto use = [&misreads, object = Vek::make<Shared>(deaths), text = Vek::String8("text")] {
      for (int i = 0; i < 50; ++i) {
        const std::pair copies(object, text);
        misreads += copies.first->payload != 7 || copies.second + "s" != "texts";
      }
    };
    while (threads.size() < 4) {
      // Each thread gets its own copy of `use`. The original dies before the vector joins the
      // threads, so this thread may also be the last owner.
      threads.emplace_back(use);
    }
  }
  Vek::VFPtrInterface::enableThreadSafePointers = false;
  EXPECT_EQ(deaths, rounds);
  EXPECT_EQ(misreads, 0);
}

}  // namespace

// What the model does without memory.
#include <cstdlib>
#include <new>

#include "tests/support/Recorder.h"

namespace {

// While this is set, the replaced operator new fails for the whole program, the test framework's
// own allocations included.
bool memoryIsExhausted = false;

}  // namespace

// Out of line, or the compiler sees `free` meet the result of `new`.
[[gnu::noinline]] void* operator new(std::size_t size) {
  // The memory comes from malloc because a new expression here would call this same operator. It
  // also has to match the free in operator delete.
  void* memory = memoryIsExhausted ? nullptr : std::malloc(size);
  return memory ? memory : throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t /*size*/) noexcept { operator delete(memory); }
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete[](void* memory) noexcept { operator delete(memory); }
void operator delete[](void* memory, std::size_t /*size*/) noexcept { operator delete(memory); }

namespace Ptp {
namespace {

/// Runs an operation while every allocation fails.
bool needsMemory(const std::function<void()>& operation) {
  // The caller has already built the std::function, so failures hit what the operation itself
  // allocates.
  memoryIsExhausted = true;
  bool failed = false;
  try {
    operation();
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  // Cleared before the result is handed back, so that the expectation around the call can allocate
  // for its message.
  memoryIsExhausted = false;
  return failed;
}

struct Counting : PortDS::Notifiee {
  void onPortState() override { ++calls; }
  void onSyncMessagesSent() override { ++calls; }
  int calls = 0;
};

TEST(WithoutMemory, EightObserversCanRegisterAndHearOfScalars) {
  const auto port = portDSFactory("Ethernet1", {});
  Counting observers[8];
  EXPECT_FALSE(needsMemory([&] {
    for (Counting& observer : observers) {
      observer.notifierIs(port);
      observer.isRegisteredNotifieeIs(true);
    }
    port->portStateIs(psMaster_);
    port->syncMessagesSentInc(1);
  }));
  // One call is for the port state and one for the counter.
  for (const Counting& observer : observers) {
    EXPECT_EQ(observer.calls, 2);
  }
}

TEST(WithoutMemory, TheOldAccessListChildStays) {
  Support::Watched config(configFactory("config"));
  const auto old = config->serviceAclTypeVrfMapIs("old");
  // Built beforehand, so that the failure comes from the setter and not from making its argument.
  const Vek::Name name = "new";
  EXPECT_TRUE(needsMemory([&] { config->serviceAclTypeVrfMapIs(name); }));
  EXPECT_EQ(config->serviceAclTypeVrfMap(), old);
  EXPECT_EQ(old->parent(), config.entity);
  // Still 1, from installing the old child: the failed replacement is not counted.
  EXPECT_EQ(config->version(), 1U);
}

TEST(WithoutMemory, CollectionsStayAsTheyWere) {
  Support::Watched hardware(hwConfigFactory("hardware"));
  const Lorvan::IntfId intf = "Ethernet1";
  EXPECT_TRUE(needsMemory([&] { hardware->intfConfigIs(intf); }));
  EXPECT_TRUE(needsMemory([&] { hardware->delayMechanismIs(intf, e2e_); }));
  // The failed calls must leave no half-made entry, no version step and no callback behind.
  EXPECT_EQ(hardware->intfConfigSize() + hardware->delayMechanismSize(), 0U);
  EXPECT_EQ(hardware->version(), 0U);
  EXPECT_EQ(hardware.take(), Support::Calls());
}

}  // namespace
}  // namespace Ptp

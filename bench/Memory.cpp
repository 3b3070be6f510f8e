#include "bench/Memory.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bench/Fixtures.h"

namespace {

Vek::U64 allocations = 0;

}  // namespace

// Out of line, or the compiler takes the pairing with malloc and free for a mismatch.
[[gnu::noinline]] void* operator new(std::size_t size) {
  ++allocations;
  if (void* memory = std::malloc(size)) {
    return memory;
  }
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, std::size_t /*size*/) noexcept {
  std::free(memory);
}

namespace Bench {
namespace {

using Vek::NboAttrLog::Stream;

/// With the allocator's own overhead.
double heapInUse() {
  const auto heap = mallinfo2();
  return static_cast<double>(heap.uordblks + heap.hblkhd);
}

template <class Action>
double allocationsOnceWarm(Action action) {
  U64 before = 0;
  for (int round = 0; round < 2; ++round) {
    before = allocations;
    for (int i = 0; i < 100'000; ++i) {
      action();
    }
  }
  return static_cast<double>(allocations - before);
}

bool report(const char* what, double measured, double limit) {
  std::printf("%-58s %8.0f  at most %5.0f  %s\n", what, measured, limit,
              measured <= limit ? "ok" : "BROKEN");
  return measured <= limit;
}

bool checkChanges() {
  const auto port = makePort(1);
  auto counters = watch(port, 8);
  Vek::S64 value = 0;
  const auto change = [&] { port->peerMeanPathDelayIs(++value); };
  bool ok = report("allocations in setters, 8 observers", allocationsOnceWarm(change), 0);
  ok &= report("allocations in adders, 8 observers",
               allocationsOnceWarm([&] { port->syncMessagesSentInc(1); }), 0);

  counters.pop_back();  // the adapter is the eighth
  const auto sender = Vek::make<Stream>();
  const auto receiver = Vek::make<Stream>();
  sender->publish(port);
  const auto replicate = [&] {
    change();
    transfer(*sender, *receiver);
  };
  ok &= report("allocations in sending and applying records", allocationsOnceWarm(replicate), 0);

  allocationsOnceWarm(change);  // fills the output, since nothing takes its bytes any longer
  const double before = heapInUse();
  for (int i = 0; i < 10'000'000; ++i) {
    change();
  }
  return report("bytes of growth, ten million changes to a stalled peer", heapInUse() - before,
                0) &&
         ok;
}

// The owed keys go up to a limit and start again, so there is some growth, which more keys do not
// add to.
bool checkKeys() {
  const auto config = Ptp::hwConfigFactory("hardware");
  const auto sender = Vek::make<Stream>(Vek::NboAttrLog::StreamOptions{.bufferLimit = 1});
  sender->publish(config);
  transfer(*sender, *Vek::make<Stream>());
  const double before = heapInUse();
  double most = before;
  for (unsigned number = 0; number < 300'000; ++number) {
    const Lorvan::IntfId key(Vek::format("Ethernet%u", number));
    config->intfConfigIs(key);
    config->delayMechanismIs(key, Ptp::p2p_);
    config->intfConfigDel(key);
    config->delayMechanismDel(key);
    most = number % 7 == 0 ? std::max(most, heapInUse()) : most;
  }
  return report("bytes at the peak, 300,000 passing keys to a stalled peer", most - before, 32768);
}

bool checkFootprint() {
  constexpr unsigned count = 4096;
  std::vector<Vek::Ptr<Ptp::PortDS>> ports;
  ports.reserve(count);
  const double empty = heapInUse();
  while (ports.size() < count) {
    ports.push_back(makePort(ports.size() + 1));
  }
  const double built = heapInUse();

  // The most that a port costs is while it still owes its whole state.
  const auto stream = Vek::make<Stream>();
  for (const auto& port : ports) {
    stream->publish(port);
    stream->consume(stream->out()->pending().size());  // makes room for the next orphan record
  }
  const double mounted = heapInUse();
  const auto drain = [](Stream& sender) {
    while (sender.wantsToSend()) {
      sender.consume(sender.pending().size());
    }
  };
  drain(*stream);
  const double sent = heapInUse();

  // Published through a status, a port has an interface's status, with an adapter of its own.
  const auto status = Ptp::statusFactory("ptp");
  for (const auto& port : ports) {
    status->intfStatusIs(port);
  }
  const double filed = heapInUse();
  const auto other = Vek::make<Stream>();
  other->publish(status);
  drain(*other);
  const double relayed = heapInUse();

  bool ok = report("bytes per port data set", (built - empty) / count, 1024);
  ok &=
      report("bytes more per port and stream, all still to send", (mounted - built) / count, 1024);
  ok &= report("bytes more per port and stream, all sent", (sent - built) / count, 1024);
  return report("bytes more per port of a status and stream, all sent", (relayed - filed) / count,
                1536) &&
         ok;
}

}  // namespace

bool checkMemory() {
  bool ok = checkChanges();
  ok &= checkKeys();
  return checkFootprint() && ok;
}

}  // namespace Bench

// Each iteration ends when the second process has confirmed all of its items.
#include <sys/socket.h>

#include <array>

#include "bench/Fixtures.h"
#include "bench/Peer.h"

namespace Bench {
namespace {

// Packed to 8 + 4 + 8 = 20 bytes, so a batch holds 65536 / 20 = 3276 records and takes 65,520
// bytes.
struct [[gnu::packed]] PackedRecord {
  U64 entity;
  U32 attribute;
  U64 value;
};
using Batch = std::array<PackedRecord, 65536 / sizeof(PackedRecord)>;

constexpr U64 batchesPerIteration = 64;
// 64 batches of 3276 records make 209,664 changes.
constexpr U64 changesPerIteration = batchesPerIteration * Batch().size();

void receivePackedRecords(const Channel& channel) {
  FloorCounter counter;
  FloorObserver* observer = &counter;
  // Hides the observer's real type from the compiler, which must then make the virtual call for
  // each record.
  benchmark::DoNotOptimize(observer);
  U64 stored = 0;
  Batch batch;
  // Waits for a full batch; a short read means that the sender has gone, and ends the loop.
  while (recv(channel.data(), batch.data(), sizeof batch, MSG_WAITALL) == sizeof batch) {
    for (const PackedRecord& record : batch) {
      stored = record.value;
      benchmark::DoNotOptimize(stored);
      observer->onValue();
    }
    // The count grows by whole batches, so it meets this multiple exactly once per iteration. It
    // is never reset, just like the sender's `changes`.
    if (counter.heard % changesPerIteration == 0) {
      channel.tell(counter.heard);
    }
  }
}

void floorReplicate(benchmark::State& state) {
  const Peer peer(receivePackedRecords);
  Batch batch;
  U64 changes = 0;
  bool allArrived = true;
  for ([[maybe_unused]] auto iteration : state) {
    for (U64 i = 0; i < batchesPerIteration; ++i) {
      for (PackedRecord& record : batch) {
        record = {3, 261, ++changes};
      }
      send(peer.data(), batch.data(), sizeof batch, MSG_NOSIGNAL);
    }
    // An empty answer from a dead process equals no number, so it fails the row too.
    allArrived &= peer.hear() == changes;
  }
  finish(state, changes, allArrived);
}
// Wall time is needed because CPU time here would leave out the second process's work.
BENCHMARK(floorReplicate)->Name("floor_replicate")->UseRealTime();

// Answers when the value shows that an iteration is over, so a lost change makes the count wrong.
void receiveChanges(const Channel& channel) {
  const auto stream = channel.openStream();
  Vek::Ptr<PortCounter> counter;
  // The counter can be made only once the copy exists, so the loop below tests for it first.
  stream->entityHandlerIs([&](const Vek::Ptr<Vek::Entity>& copy) {
    counter = Vek::make<PortCounter>(Vek::dynamicCast<Ptp::PortDS>(copy));
  });
  for (U64 target = changesPerIteration; stream->isOpen();) {
    serveOnce(*stream);
    // Equality is enough: the sender stops at the target until it is answered, so the value cannot
    // run past it. The targets are 209,664, then 419,328, and so on.
    if (counter && static_cast<U64>(counter->notifier()->peerMeanPathDelay()) == target) {
      channel.tell(counter->heard);
      target += changesPerIteration;
    }
  }
}

void replicate(benchmark::State& state) {
  const Peer peer(receiveChanges);
  const auto stream = peer.openStream();
  const auto port = makePort(1);
  stream->publish(port);
  // Sends the port's initial state before the timing starts, leaving only changes to be measured.
  drain(*stream);
  Vek::S64 changes = 0;
  bool allArrived = true;
  for ([[maybe_unused]] auto iteration : state) {
    for (U64 i = 0; i < changesPerIteration; ++i) {
      if (!stream->out()->hasSufficientBuffer()) {
        drain(*stream);  // or changes would be coalesced
      }
      port->peerMeanPathDelayIs(++changes);
    }
    drain(*stream);
    allArrived &= peer.hear() == static_cast<U64>(changes);
  }
  finish(state, changes, allArrived);
}
BENCHMARK(replicate)->UseRealTime();

U64 completePorts(const Ptp::Status& status) {
  U64 ports = 0;
  for (const Ptp::IntfStatus& child : status.intfStatusIterator()) {
    // Counts a port only if both its own data and its interface's status have arrived; the sender
    // sets maxForeignRecords to 5 for this.
    ports += child.portDS()->initialized() && child.maxForeignRecords() != 0 ? 1 : 0;
  }
  return ports;
}

// The receiver answers as soon as its copy is whole, and again when it has counted the ports and
// dropped its copies.
void receiveStatuses(const Channel& channel) {
  // The number heard is ignored: it only starts a round, and its absence, when the peer closes,
  // ends the loop.
  while (channel.hear()) {
    auto stream = channel.openStream();
    Vek::Ptr<Ptp::Status> status;
    stream->wholeHandlerIs(
        [&](const Vek::Ptr<Vek::Entity>& copy) { status = Vek::dynamicCast<Ptp::Status>(copy); });
    // The second condition keeps a connection that closes early from leaving this waiting for a
    // copy that cannot come; the count is then 0.
    while (!status && stream->isOpen()) {
      serveOnce(*stream);
    }
    channel.tell(0);
    const U64 ports = status ? completePorts(*status) : 0;
    // Both are dropped before the second answer, so the next round cannot begin while this stream
    // still reads the shared socket.
    stream = nullptr;
    status = nullptr;
    channel.tell(ports);
  }
}

void fullSync(benchmark::State& state) {
  const Peer peer(receiveStatuses);
  const U64 ports = state.range(0);
  const auto status = Ptp::statusFactory("status");
  for (unsigned number = 1; number <= ports; ++number) {
    status->intfStatusIs(makePort(number))->maxForeignRecordsIs(5);
  }
  bool allArrived = true;
  for ([[maybe_unused]] auto iteration : state) {
    peer.tell(0);
    auto stream = peer.openStream();
    stream->publish(status);
    drain(*stream);
    // This first answer only marks the end of the timed part; the count comes with the second.
    peer.hear();

    state.PauseTiming();
    // Dropping the stream, counting and the receiver's teardown all fall in the pause. Waiting for
    // the second answer also keeps rounds apart.
    stream = nullptr;
    allArrived &= peer.hear() == ports;
    state.ResumeTiming();
  }
  // Items are ports, so the 512 and 4096 rows compare as cost per port.
  finish(state, state.iterations() * ports, allArrived);
}
BENCHMARK(fullSync)->Name("full_sync")->Arg(512)->Arg(4096)->UseRealTime();

}  // namespace
}  // namespace Bench

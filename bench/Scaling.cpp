// Costs that must grow neither with the size of the state nor at a peer's choice. No socket is
// used.
#include "bench/Fixtures.h"

namespace Bench {
namespace {

using namespace Vek::NboAttrLog;

// Once into an empty copy, and once over the members that it then has.
void queueSync(benchmark::State& state) {
  const U64 members = state.range(0);
  const auto port = makePort(1);
  while (port->peerPathDelaySize() < members) {
    port->peerPathDelayEnq(1);
  }
  bool allArrived = true;
  for ([[maybe_unused]] auto iteration : state) {
    const auto sender = Vek::make<Stream>();
    const auto receiver = Vek::make<Stream>();
    receiver->wholeHandlerIs([&](const Vek::Ptr<Vek::Entity>& copy) {
      allArrived &= Vek::dynamicCast<Ptp::PortDS>(copy)->peerPathDelaySize() == members;
    });
    sender->publish(port);
    transfer(*sender, *receiver);
    port->vekNboAttrLogSa(sender->out())->doThis();
    transfer(*sender, *receiver);
  }
  finish(state, state.iterations() * members, allArrived);
}
BENCHMARK(queueSync)->Name("queue_sync")->Arg(16000)->Arg(64000)->UseRealTime();

// Multiples of 42043 share one bucket of a standard hash table that has grown to this size.
void orphans(benchmark::State& state) {
  constexpr U64 count = 42000;
  Out out;
  for (U64 number = 1; number <= count; ++number) {
    writeRecord(out, {.entityId = Vek::EntityId::stream(), .attrId = Vek::AttributeIds::orphan},
                [&] {
                  out.currentPayloadSectionIs(Out::PayloadSection::type);
                  out << Vek::TypeId{"Ptp::ParentDS"};
                  out.currentPayloadSectionIs(Out::PayloadSection::arguments);
                  out.currentPayloadSectionIs(Out::PayloadSection::identifier);
                  out << Vek::EntityId(1 + number * state.range(0));
                });
  }
  bool allArrived = true;
  for ([[maybe_unused]] auto iteration : state) {
    const auto receiver = Vek::make<Stream>();
    receiver->receive(out.pending());
    allArrived &= receiver->reactorCount() == count;
  }
  finish(state, state.iterations() * count, allArrived);
}
BENCHMARK(orphans)->Arg(2)->Arg(42043)->UseRealTime();

}  // namespace
}  // namespace Bench

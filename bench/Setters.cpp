/*
 * Times a setter with one and with eight observers attached, first on a FloorSubject and then on a
 * port, and hands `finish` whether the last observer heard every change.
 */
#include "bench/Fixtures.h"

namespace Bench {
namespace {

void floorSet(benchmark::State& state) {
  std::vector<FloorCounter> counters(state.range(0));
  FloorSubject subject;
  for (FloorCounter& counter : counters) {
    subject.observers.push_back(&counter);
  }
  U64 changes = 0;
  for ([[maybe_unused]] auto iteration : state) {
    // Each value differs from the one before, so no call repeats the last.
    subject.valueIs(++changes);
  }
  finish(state, changes, counters.back().heard == changes);
}
BENCHMARK(floorSet)->Name("floor_set")->Arg(1)->Arg(8)->UseRealTime();

void set(benchmark::State& state) {
  const auto port = makePort(1);
  const auto counters = watch(port, state.range(0));
  Vek::S64 changes = 0;
  for ([[maybe_unused]] auto iteration : state) {
    port->peerMeanPathDelayIs(++changes);
  }
  finish(state, changes, counters.back()->heard == static_cast<U64>(changes));
}
BENCHMARK(set)->Arg(1)->Arg(8)->UseRealTime();

}  // namespace
}  // namespace Bench

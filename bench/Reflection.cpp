// The attribute is `portState`: all that a port has of 32 bits are enumerations.
#include "bench/Fixtures.h"

namespace Bench {
namespace {

template <class Attribute>
void reflectGet(benchmark::State& state, const Attribute& attribute) {
  const auto wrapper = Vek::wrap(makePort(1));
  U64 masters = 0;
  for ([[maybe_unused]] auto iteration : state) {
    masters += wrapper->get(attribute)->template as<Ptp::PortState>() == Ptp::psMaster_ ? 1 : 0;
  }
  finish(state, state.iterations(), masters == static_cast<U64>(state.iterations()));
}

// Two prepared values take turns, so that every write is a change.
template <class Attribute>
void reflectSet(benchmark::State& state, const Attribute& attribute) {
  const auto port = makePort(1);
  const auto wrapper = Vek::wrap(port);
  const std::array values = {Vek::wrap(Ptp::psSlave_), Vek::wrap(Ptp::psMaster_)};
  const U32 version = port->version();
  U64 writes = 0;
  for ([[maybe_unused]] auto iteration : state) {
    wrapper->set(attribute, values[writes++ % values.size()]);
  }
  finish(state, writes, port->version() == static_cast<U32>(version + writes));
}

constexpr Vek::AttributeId id = Ptp::PortDS::Attr::portState::id;
const Vek::String8 name = "portState";

BENCHMARK_CAPTURE(reflectGet, id, id)->Name("reflect_get_id")->UseRealTime();
BENCHMARK_CAPTURE(reflectSet, id, id)->Name("reflect_set_id")->UseRealTime();
BENCHMARK_CAPTURE(reflectGet, name, name)->Name("reflect_get_name")->UseRealTime();
BENCHMARK_CAPTURE(reflectSet, name, name)->Name("reflect_set_name")->UseRealTime();

}  // namespace
}  // namespace Bench

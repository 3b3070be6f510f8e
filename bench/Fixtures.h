// The observers and entities that the rows share.
#pragma once

#include <Ptp/Ptp.h>
#include <Vek/Text.h>
#include <benchmark/benchmark.h>

#include "bench/Floor.h"

namespace Bench {

using Vek::U32;
using Vek::U64;

// Overrides the observer's virtual call, so its count is the number of changes a subject reported.
struct FloorCounter final : FloorObserver {
  void onValue() override { ++heard; }
  U64 heard = 0;
};

// Registers itself in its constructor and counts changes of peerMeanPathDelay alone; changes to
// other attributes leave `heard` as it was.
struct PortCounter final : Ptp::PortDS::NotifieeConst {
  explicit PortCounter(const Vek::Ptr<const Ptp::PortDS>& port) {
    notifierIs(port);
    isRegisteredNotifieeIs(true);
  }
  void onPeerMeanPathDelay() override { ++heard; }
  U64 heard = 0;
};

inline std::vector<Vek::Ptr<PortCounter>> watch(const Vek::Ptr<Ptp::PortDS>& port, U64 observers) {
  std::vector<Vek::Ptr<PortCounter>> counters;
  while (counters.size() < observers) {
    counters.push_back(Vek::make<PortCounter>(port));
  }
  return counters;
}

/// A port in service.
inline Vek::Ptr<Ptp::PortDS> makePort(unsigned number) {
  // The clock identity is the same for every port, so `number` alone tells them apart: 7 gives
  // Ethernet7 with port number 7.
  const Ptp::PortIdentity identity(Ptp::ClockIdentity(0x001122fffe334455), number);
  auto port = Ptp::portDSFactory(Lorvan::IntfId(Vek::format("Ethernet%u", number)), identity);
  port->portStateIs(Ptp::psMaster_);
  port->logSyncIntervalIs(-3);
  port->neighborRateRatioIs(1.000001);
  port->syncMessagesSentIs(1000);
  port->enabledIs(true);
  port->initializedIs(true);
  return port;
}

inline void transfer(Vek::NboAttrLog::Stream& from, Vek::NboAttrLog::Stream& to) {
  while (from.wantsToSend()) {
    // The bytes are delivered before they are consumed, and the loop asks again because consuming
    // can make room for more. Only one direction is carried: whatever `to` wants to send stays
    // there.
    const auto bytes = from.pending();
    to.receive(bytes);
    from.consume(bytes.size());
  }
}

/// Ends a row: reports its items, or an error unless each of them arrived.
inline void finish(benchmark::State& state, U64 items, bool allArrived) {
  state.SetItemsProcessed(static_cast<std::int64_t>(items));
  // The error marks the run as failed, which Main.cpp's table turns into exit status 1.
  if (!allArrived) {
    state.SkipWithError("the receiver's count is wrong");
  }
}

}  // namespace Bench

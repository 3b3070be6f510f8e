// One end of a simulated connection: a stream with random options whose passes pause anywhere, and
// the bytes that are on their way from it.
#pragma once

#include <Vek/NboAttrLog/Stream.h>

#include <string>

#include "tests/soak/Random.h"

namespace Soak {

class Endpoint : public Vek::NboAttrLog::Stream {
 public:
  static constexpr std::size_t everything = ~std::size_t{0};

  /// The name is for traces and failures.
  Endpoint(Random& random, const Vek::Name& name);

  /// Runs the flows, and puts up to `size` bytes on the wire.
  void send(std::size_t size);
  /// Hands up to `size` bytes from the wire to the other end.
  void deliver(Endpoint& peer, std::size_t size);
  bool isDrained() const { return isIdle() && wire_.empty(); }

  /// Counts the records sent since the last call. Answers are left out: a release, since the death
  /// of an entity may be the peer's doing, and the signals that answer one of the peer's.
  std::size_t takeRecordCount() { return std::exchange(records_, 0); }

  bool continueFlowOut() override;

 private:
  void countRecords(std::span<const U8> bytes);

  Random& random_;
  U32 pauseOdds_;
  U32 stepsLeft_ = 0;  // of one `send`, which must end even if a flow spins
  std::vector<U8> wire_;
  std::vector<U8> uncounted_;
  std::size_t records_ = 0;
};

}  // namespace Soak

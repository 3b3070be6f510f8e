// One end of a simulated connection: a stream with random options whose passes pause anywhere, and
// the bytes that are on their way from it. In some runs it also writes records that this library
// never writes itself, as a peer may: keys of enumerations that are longer on its side, and
// requests to send again what it has been sent.
#pragma once

#include <Vek/NboAttrLog/Stream.h>

#include <string>

#include "tests/soak/Random.h"
#include "tests/soak/Variant.h"

namespace Soak {

class Endpoint : public Vek::NboAttrLog::Stream {
 public:
  static constexpr std::size_t everything = ~std::size_t{0};

  /// The name is for traces and failures. The variant says what it writes beside the stream's own
  /// records. In the variant with watchers, only an end that faces higher hosts may publish
  /// read-only, so that no copy has two sources which each refuse what the other's answers bring.
  Endpoint(Random& random, const Vek::Name& name, Variant variant = Variant::plain,
           bool facesHigherHosts = false);

  /// Runs the flows, and puts up to `size` bytes on the wire.
  void send(std::size_t size);
  /// Hands up to `size` bytes from the wire to the other end.
  void deliver(Endpoint& peer, std::size_t size);
  bool isDrained() const { return isIdle() && wire_.empty(); }

  /// Counts the records sent since the last call. Answers are left out: a release, since the death
  /// of an entity may be the peer's doing, and the signals that answer one of the peer's.
  std::size_t takeRecordCount() { return std::exchange(records_, 0); }
  /// Counts the releases sent since the last call. The peer may answer each with the state of a
  /// tree of its own that still refers to its copy of the entity.
  std::size_t takeReleaseCount() { return std::exchange(releases_, 0); }
  /// Counts the offers sent since the last call that pass another stream's state on: a relay
  /// makes one as a state arrives at its copy from the other side.
  std::size_t takePassedOnCount() { return std::exchange(passedOn_, 0); }
  std::size_t passedOn() const { return passedOn_; }
  /// The entity of the last such offer, as this end names it.
  Vek::EntityId lastPassedOn() const { return lastPassedOn_; }
  /// Whether the peer has been handed the last such offer.
  bool hasDeliveredPassedOn() const { return passedOn_ != 0 && delivered_ >= passedOnEnd_; }
  /// The offers of a state of its own that this end has sent, such as those of what names an
  /// entity that the peer let go while a record that named it crossed the release.
  std::size_t againCount() const { return again_; }
  /// Records with a key that the peer does not know: each may cost the peer an error.
  std::size_t forgeries() const { return forgeries_; }
  /// Errors that the host has caused, and expects: each is one error fewer to explain.
  std::size_t excused() const { return excused_; }
  void excuse() { ++excused_; }
  /// Off while the network drains, which it must be able to.
  void forgesIs(bool forges) { forges_ = forges; }
  /// Whether this side may ask again for a value of the entity. Without a filter it may always.
  void mayAskIs(std::function<bool(Vek::Entity& entity)> filter) { mayAsk_ = std::move(filter); }

  bool continueFlowOut() override;

 private:
  void countRecords(std::span<const U8> bytes);
  void hear(std::span<const U8> bytes);
  void noteEnumKey(std::span<const U8> record);
  void forgeSomething();

  Random& random_;
  U32 pauseOdds_;
  U32 stepsLeft_ = 0;  // of one `send`, which must end even if a flow spins
  std::vector<U8> wire_;
  std::vector<U8> uncounted_;
  std::size_t records_ = 0;
  std::size_t releases_ = 0;
  std::size_t passedOn_ = 0;
  Vek::EntityId lastPassedOn_;
  std::size_t counted_ = 0;      // bytes of the records counted so far
  std::size_t passedOnEnd_ = 0;  // where the last offer that passes a state on ends among them
  std::size_t delivered_ = 0;
  std::size_t again_ = 0;
  Variant variant_;
  std::vector<U8> unheard_;  // of a record from the peer
  // Records to write again: with another key, or as requests.
  std::vector<std::vector<U8>> forgeable_;
  std::size_t forgeries_ = 0;
  std::size_t excused_ = 0;
  bool forges_ = true;
  std::function<bool(Vek::Entity& entity)> mayAsk_;
};

}  // namespace Soak

// Two streams joined in memory. Nothing moves until a test moves it.
//
//     Link link({.bufferLimit = 1});
//     auto copy = link.share(entity);   // publish on `near`, drain, and take `far`'s copy
//     entity->priority1Is(7);
//     link.drain();
#pragma once

#include <Vek/NboAttrLog/Stream.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/Wire.h"

namespace Support {

using Errors = std::vector<std::string>;

/// A stream, and what its handlers have been told. Alone, it is the peer of hand-built records.
class End {
 public:
  using Stream = Vek::NboAttrLog::Stream;

  explicit End(Vek::NboAttrLog::StreamOptions options = {})
      : End(Vek::make<Stream>(std::move(options))) {}
  explicit End(Vek::Ptr<Stream> made) : stream(std::move(made)) {
    stream->entityHandlerIs([this](const Vek::Ptr<Vek::Entity>& copy) { copies.push_back(copy); });
    stream->wholeHandlerIs(
        [this](const Vek::Ptr<Vek::Entity>& copy) { wholes.push_back(copy.ptr()); });
    stream->errorHandlerIs([this](const std::exception& e) { errors_.emplace_back(e.what()); });
    stream->closeHandlerIs([this] { ++closes; });
  }
  End(const End&) = delete;
  End& operator=(const End&) = delete;
  /// An error that the test has not taken fails it.
  ~End() {
    stream = nullptr;
    EXPECT_EQ(errors_, Errors());
  }

  Stream* operator->() const { return stream.ptr(); }

  /// The messages since the last time.
  Errors takeErrors() { return std::exchange(errors_, {}); }

  /// The latest entity of that class that the peer has introduced, or null.
  template <class E>
  Vek::Ptr<E> copy() const {
    for (auto entity = copies.rbegin(); entity != copies.rend(); ++entity) {
      if (Vek::Ptr<E> typed = Vek::dynamicCast<E>(*entity)) {
        return typed;
      }
    }
    return nullptr;
  }

  /// Runs the flows once and takes up to `limit` bytes. With a `bufferLimit` of 1, a pass pauses
  /// after each record that asks for room.
  Wire::Bytes take(std::size_t limit = SIZE_MAX) const {
    const auto pending = stream->pending();
    Wire::Bytes bytes(pending.first(std::min(limit, pending.size())));
    if (stream) {
      stream->consume(bytes.size());
    }
    return bytes;
  }

  /// Takes bytes until the stream has no more.
  Wire::Bytes takeAll() const {
    Wire::Bytes bytes;
    for (int step = 0; step < maxSteps && wantsToSend(); ++step) {
      bytes += take();
    }
    EXPECT_FALSE(wantsToSend()) << "the stream never stops sending";
    return bytes;
  }

  bool wantsToSend() const { return stream && stream->wantsToSend(); }

  static constexpr int maxSteps = 100000;

  Vek::Ptr<Stream> stream;  ///< a test may drop it
  /// Holds them; clear it to let released copies die.
  std::vector<Vek::Ptr<Vek::Entity>> copies;
  std::vector<const Vek::Entity*> wholes;  ///< not held
  int closes = 0;

 private:
  Errors errors_;
};

class Link {
 public:
  /// What has crossed the link.
  struct Traffic {
    Wire::Bytes forth;  ///< from `near` to `far`
    Wire::Bytes back;
  };

  explicit Link(Vek::NboAttrLog::StreamOptions nearOptions = {},
                Vek::NboAttrLog::StreamOptions farOptions = {})
      : near(std::move(nearOptions)), far(std::move(farOptions)) {}

  /// One `End::take`, delivered to the other end.
  Wire::Bytes stepForth(std::size_t limit = SIZE_MAX) { return step(near, far, limit); }
  Wire::Bytes stepBack(std::size_t limit = SIZE_MAX) { return step(far, near, limit); }

  /// Moves bytes both ways until neither end has any. Both must then be idle.
  Traffic drain() {
    Traffic traffic;
    for (int i = 0; i < End::maxSteps && (near.wantsToSend() || far.wantsToSend()); ++i) {
      traffic.forth += stepForth();
      traffic.back += stepBack();
    }
    EXPECT_TRUE(!near.stream || near->isIdle());
    EXPECT_TRUE(!far.stream || far->isIdle());
    return traffic;
  }

  /// Publishes the entity at the near end, drains, and returns the far end's copy.
  template <class E>
  Vek::Ptr<E> share(const Vek::Ptr<E>& entity, Vek::U32 flags = 0) {
    const std::size_t known = far.copies.size();
    near->publish(entity, flags);
    drain();
    return Vek::dynamicCast<E>(far.copies.at(known));
  }

  End near;
  End far;

 private:
  static Wire::Bytes step(const End& from, const End& to, std::size_t limit) {
    Wire::Bytes bytes = from.stream ? from.take(limit) : Wire::Bytes();
    if (to.stream && !bytes.empty()) {
      to->receive(bytes);
    }
    return bytes;
  }
};

}  // namespace Support

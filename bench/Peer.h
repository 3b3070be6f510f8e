// A second process, joined to this one by two Unix sockets: one for the data under measurement,
// and one on which it answers with a count.
#pragma once

#include <Vek/NboAttrLog/SocketStream.h>
#include <sys/types.h>

#include <functional>
#include <optional>

namespace Bench {

class Channel {
 public:
  Channel(int data, int control) : data_(data), control_(control) {}

  int data() const { return data_; }
  /// A stream on a duplicate of the data socket.
  Vek::Ptr<Vek::NboAttrLog::SocketStream> openStream() const;

  void tell(Vek::U64 count) const;
  /// Waits for a count; nothing if the other process has gone.
  std::optional<Vek::U64> hear() const;

 private:
  int data_;
  int control_;
};

class Peer : public Channel {
 public:
  /// Runs `serve` in the second process, which ends when that returns.
  explicit Peer(const std::function<void(const Channel&)>& serve) : Peer(start(serve)) {}
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  ~Peer();

 private:
  struct Started {
    int data;
    int control;
    pid_t process;
  };
  static Started start(const std::function<void(const Channel&)>& serve);
  explicit Peer(Started started) : Channel(started.data, started.control), started_(started) {}

  Started started_;
};

/// Waits until the stream's socket is ready, and lets the stream use it.
void serveOnce(Vek::NboAttrLog::SocketStream& stream);
/// Sends all that the stream owes.
void drain(Vek::NboAttrLog::SocketStream& stream);

}  // namespace Bench

// A stream on a connected stream socket, driven by the host's own event loop:
//
//     auto stream = Vek::make<Vek::NboAttrLog::SocketStream>(socket);
//     stream->publish(entity);
//     while (stream->isOpen()) {
//       pollfd watch = {stream->fd(), stream->events(), 0};
//       poll(&watch, 1, -1);
//       stream->handleEvents(watch.revents);
//     }
//
// Polling must be level-triggered, since one call may leave bytes unread or unsent.
//
// It never blocks and raises no SIGPIPE. It owns the socket, and closes it when the stream ends.
// The host decides who is at the other end: nothing here authenticates a peer.
#pragma once

#include <Vek/NboAttrLog/Stream.h>

namespace Vek::NboAttrLog {

class SocketStream : public Stream {
 public:
  /// Raises `ConnectionException` for a negative descriptor, as a failed `accept()` returns, and
  /// for one that is no stream socket or that listens; the descriptor then stays the caller's.
  explicit SocketStream(int fd, StreamOptions options = {});
  ~SocketStream() override;

  /// -1 once the stream has closed, which `poll` ignores.
  int fd() const { return fd_; }
  /// What to poll for. Ask anew each time: any change of an entity may add POLLOUT.
  short events() const;
  /// Does a bounded amount of the reading and writing that is possible now.
  void handleEvents(short revents);
  /// Writes what the socket takes now, without waiting for `poll`.
  void flush();

  void close() override;

 private:
  bool readOnce();
  void handleWriteError(int error);
  void closeSocket();

  int fd_;
};

}  // namespace Vek::NboAttrLog

// What a host does around a `SocketStream`.
#pragma once

#include <Vek/NboAttrLog/SocketStream.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <stdexcept>

namespace Support {

using Vek::NboAttrLog::SocketStream;

/// Two connected sockets whose buffers are as small as the system allows.
inline std::array<int, 2> socketPair() {
  std::array<int, 2> fds{};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds.data()) != 0) {
    throw std::runtime_error("socketpair");
  }
  for (const int fd : fds) {
    const int size = 1;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  }
  return fds;
}

/// Runs the stream until the condition holds or the stream closes.
template <class Condition>
void runUntil(SocketStream& stream, const Condition& done) {
  constexpr int giveUpAfterMs = 120000;  // only so that a fault fails instead of hanging
  while (stream.isOpen() && !done()) {
    pollfd watch = {stream.fd(), stream.events(), 0};
    if (poll(&watch, 1, giveUpAfterMs) == 0) {
      throw std::runtime_error("the stream is stuck");
    }
    stream.handleEvents(watch.revents);
  }
}

inline void runUntilIdle(SocketStream& stream) {
  runUntil(stream, [&] { return stream.isIdle(); });
}
inline void runUntilClosed(SocketStream& stream) {
  runUntil(stream, [] { return false; });
}

}  // namespace Support

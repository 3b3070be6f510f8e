/*
 * Forks a second process and carries data and counts between the two. Starting makes both socket
 * pairs before the fork, after which each side keeps one end of each. The destructor ends the data
 * connection first and then waits for the other process, so a serving function must return once
 * its sockets close.
 */
#include "bench/Peer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <system_error>

namespace Bench {
namespace {

using Vek::NboAttrLog::SocketStream;

int checked(int result, const char* call) {
  if (result < 0) {
    throw std::system_error(errno, std::generic_category(), call);
  }
  return result;
}

std::array<int, 2> socketPair() {
  std::array<int, 2> ends{};
  checked(socketpair(AF_UNIX, SOCK_STREAM, 0, ends.data()), "socketpair");
  return ends;
}

}  // namespace

Vek::Ptr<SocketStream> Channel::openStream() const {
  return Vek::make<SocketStream>(checked(dup(data_), "dup"));
}

void Channel::tell(Vek::U64 count) const { send(control_, &count, sizeof count, MSG_NOSIGNAL); }

std::optional<Vek::U64> Channel::hear() const {
  Vek::U64 count = 0;
  // A closed socket gives 0 and an error -1; neither equals the 8 bytes of a count, so both yield
  // nothing.
  const bool heard = recv(control_, &count, sizeof count, MSG_WAITALL) == sizeof count;
  return heard ? std::optional(count) : std::nullopt;
}

Peer::Started Peer::start(const std::function<void(const Channel&)>& serve) {
  const auto data = socketPair();
  const auto control = socketPair();
  const pid_t process = checked(fork(), "fork");
  // The child closes end 0 and the parent end 1. A child that kept a copy of the parent's end
  // would never see the connection close.
  const int other = process == 0 ? 0 : 1;
  close(data[other]);
  close(control[other]);
  if (process == 0) {
    serve(Channel(data[1], control[1]));
    // Skips the exit handlers and the buffered output inherited from the parent, which would
    // otherwise run or be printed twice.
    _exit(0);
  }
  return {data[0], control[0], process};
}

Peer::~Peer() {
  // Unlike close, this also ends the connection for duplicates of the descriptor, so the wait
  // below does not hang on one that is still open.
  shutdown(started_.data, SHUT_RDWR);
  close(started_.data);
  close(started_.control);
  waitpid(started_.process, nullptr, 0);
}

void serveOnce(SocketStream& stream) {
  pollfd watch = {stream.fd(), stream.events(), 0};
  poll(&watch, 1, -1);
  stream.handleEvents(watch.revents);
}

void drain(SocketStream& stream) {
  stream.flush();
  while (stream.wantsToSend()) {
    serveOnce(stream);
  }
}

}  // namespace Bench

#include <Vek/Exception.h>
#include <Vek/NboAttrLog/SocketStream.h>
#include <Vek/Text.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace Vek::NboAttrLog {
namespace {

constexpr std::size_t readSize = 65536;
// Bounds one call, so that a busy peer cannot starve the host's other work.
constexpr int transfersPerCall = 8;

template <class Call>
ssize_t uninterrupted(Call call) {
  ssize_t result = 0;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

String8 describe(const char* operation, int error) {
  return operation + String8(": ") + String8(std::generic_category().message(error));
}

}  // namespace

// A failed `socket()` or `accept()` gives -1, which `poll` would ignore for ever, and no peer's
// bytes ever come from a pipe, a datagram socket or a listening one.
SocketStream::SocketStream(int fd, StreamOptions options) : Stream(std::move(options)), fd_(fd) {
  const auto option = [fd](int name) {
    int value = -1;
    socklen_t size = sizeof(value);
    return getsockopt(fd, SOL_SOCKET, name, &value, &size) == 0 ? value : -1;
  };
  const char* needed = fd < 0                           ? "an open socket"
                       : option(SO_TYPE) != SOCK_STREAM ? "a stream socket"
                       : option(SO_ACCEPTCONN) != 0     ? "a connected socket"
                                                        : nullptr;
  if (needed) {
    throw ConnectionException(
        format("a socket stream needs %s, not the descriptor %d", needed, fd));
  }
}

SocketStream::~SocketStream() { closeSocket(); }

short SocketStream::events() const { return wantsToSend() ? POLLIN | POLLOUT : POLLIN; }

void SocketStream::handleEvents(short revents) {
  if (isBusy()) {
    return;  // the socket stays ready, so `poll` reports it again
  }
  const Hold hold(*this);
  if ((revents & ~POLLOUT) != 0) {
    for (int i = 0; i < transfersPerCall && readOnce(); ++i) {
    }
  }
  flush();
}

// True if it is worth reading again.
bool SocketStream::readOnce() {
  if (!isOpen() || isDropped()) {
    return false;
  }
  std::array<U8, readSize> bytes;  // NOLINT(*-member-init): filled by the read
  const ssize_t size =
      uninterrupted([&] { return recv(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT); });
  if (size > 0) {
    receive(std::span(bytes).first(static_cast<std::size_t>(size)));
  } else if (size == 0) {
    receiveEnd();
  } else if (errno != EAGAIN) {
    endStream(describe("recv", errno));
  }
  return size > 0;
}

void SocketStream::flush() {
  const Hold hold(*this);
  for (int i = 0; i < transfersPerCall; ++i) {
    const std::span<const U8> bytes = pending();
    if (bytes.empty()) {
      return;
    }
    const ssize_t size = uninterrupted(
        [&] { return send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL); });
    if (size < 0) {
      handleWriteError(errno);
      return;
    }
    consume(static_cast<std::size_t>(size));
  }
}

// What the peer sent before it went away still counts. Inside a record that must wait: the next
// `handleEvents` meets the same error.
void SocketStream::handleWriteError(int error) {
  if (error == EAGAIN || isBusy()) {
    return;
  }
  shutdown(fd_, SHUT_RD);
  std::array<U8, 1> next{};
  while (recv(fd_, next.data(), next.size(), MSG_DONTWAIT | MSG_PEEK) > 0 && readOnce()) {
  }
  endStream(describe("send", error));
}

void SocketStream::close() {
  closeSocket();
  Stream::close();
}

void SocketStream::closeSocket() {
  if (fd_ >= 0) {
    ::close(std::exchange(fd_, -1));
  }
}

}  // namespace Vek::NboAttrLog

// Streams on real sockets, and between real processes.
#include <Ptp/Ptp.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "tests/attrlog/Sockets.h"
#include "tests/support/Link.h"

namespace {

/// While set, every other transfer is interrupted and the rest move a few bytes.
bool unsteady = false;
// Counts the transfers failed on purpose, so that a test can tell that the replaced functions were
// really in use.
int interruptions = 0;

bool interrupts(std::size_t& size) {
  static unsigned calls = 0;
  if (!unsteady) {
    return false;
  }
  // The count goes on across calls and both directions. Odd calls go through and even ones fail,
  // so the sizes let through run 2, 4, 6, 1, 3, 5, 7 and then repeat: each length from 1 to 7
  // turns up. A smaller request keeps its size.
  size = std::min<std::size_t>(size, 1 + ++calls % 7);
  if (calls % 2 != 0) {
    return false;
  }
  ++interruptions;
  errno = EINTR;
  return true;
}

}  // namespace

// These take the place of the C library's for the whole program.
extern "C" ssize_t send(int fd, const void* bytes, std::size_t size, int flags) {
  // With no address, `sendto` does what `send` does on a connected socket. Calling `send` here
  // would only call this function again; `recvfrom` below serves `recv` in the same way.
  return interrupts(size) ? -1 : sendto(fd, bytes, size, flags, nullptr, 0);
}
extern "C" ssize_t recv(int fd, void* bytes, std::size_t size, int flags) {
  return interrupts(size) ? -1 : recvfrom(fd, bytes, size, flags, nullptr, nullptr);
}

namespace {

using namespace Ptp;
using namespace Support;
using namespace Wire;
using testing::ElementsAre;
using testing::HasSubstr;

struct SocketEnd : End {
  explicit SocketEnd(int fd) : End(Vek::make<SocketStream>(fd)) {}
  // The cast holds because the only constructor hands `End` a SocketStream. Once a test has set
  // `stream` to null, this must not be called.
  SocketStream& socket() const { return static_cast<SocketStream&>(*stream); }
};

void writeAll(int fd, const Bytes& bytes) {
  // A short write counts as a failure, so this suits only what the socket's buffer can take at
  // once. The assertion leaves this function alone and not the calling test.
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

/// Serves both ends until `poll` has nothing for either.
void exchange(SocketStream& first, SocketStream& second) {
  for (;;) {
    // The events are asked for anew in each round, since an end wants POLLOUT only while it has
    // output waiting. Both ends live in this thread, so when a poll without waiting finds nothing,
    // nothing more can come.
    pollfd watched[] = {{first.fd(), first.events(), 0}, {second.fd(), second.events(), 0}};
    if (poll(watched, 2, 0) == 0) {
      return;
    }
    first.handleEvents(watched[0].revents);
    second.handleEvents(watched[1].revents);
  }
}

Vek::Ptr<CurrentDS> longTrace(unsigned length) {
  const auto current = currentDSFactory();
  for (unsigned index = 0; index < length; ++index) {
    // Each value is its position plus one, so a lost or shifted element shows at the end: position
    // 4999 must hold 5000.
    current->pathTraceEnq(ClockIdentity(index + 1));
  }
  return current;
}

// A failed `socket()` or `accept()` gives -1, on which `poll` would wait for ever, and no peer's
// bytes ever come from a pipe, a datagram socket or a listening one. The descriptor stays the
// caller's.
TEST(SocketStream, RefusesADescriptorThatIsNoConnectedStreamSocket) {
  std::array<int, 2> pipeEnds{};
  ASSERT_EQ(pipe(pipeEnds.data()), 0);
  const int datagram = socket(AF_INET, SOCK_DGRAM, 0);
  const int listening = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(datagram, 0);
  ASSERT_GE(listening, 0);
  ASSERT_EQ(listen(listening, 1), 0);
  const struct {
    int fd;
    const char* what;
  } cases[] = {{-1, "an open socket"},
               {-2, "an open socket"},
               {pipeEnds[0], "a stream socket"},
               {datagram, "a stream socket"},
               {listening, "a connected socket"}};
  for (const auto& [fd, what] : cases) {
    try {
      Vek::make<SocketStream>(fd);
      // Reached only if the constructor has not thrown.
      ADD_FAILURE() << "a stream on " << fd;
    } catch (const Vek::ConnectionException& error) {
      EXPECT_EQ(error.message(), "a socket stream needs " + std::string(what) +
                                     ", not the descriptor " + std::to_string(fd));
    }
  }
  for (const int fd : {pipeEnds[0], pipeEnds[1], datagram, listening}) {
    // `close` gives 0 only for an open descriptor, so this shows that no failed constructor has
    // closed one.
    EXPECT_EQ(close(fd), 0);
  }
}

TEST(SocketStream, AFullSocketNeverBlocksAndLosesNothing) {
  const auto fds = socketPair();
  const SocketEnd near(fds[0]);
  const SocketEnd far(fds[1]);
  near->publish(longTrace(5000));
  // Nobody reads at the far end yet, so the trace does not fit and the rest has to wait. A
  // blocking send would hang the test here.
  near.socket().flush();
  EXPECT_EQ(near.socket().events(), POLLIN | POLLOUT);

  exchange(near.socket(), far.socket());
  // POLLOUT must be gone once the output is empty. A socket with room is always writable, so
  // `exchange` would otherwise never see a quiet poll and never return.
  EXPECT_EQ(near.socket().events(), POLLIN);
  EXPECT_EQ(far.copy<CurrentDS>()->pathTraceSize(), 5000U);
  EXPECT_EQ(far.copy<CurrentDS>()->pathTrace(4999), ClockIdentity(5000));
}

TEST(SocketStream, InterruptionsShortWritesAndSplitReadsAreOrdinary) {
  const auto fds = socketPair();
  const SocketEnd near(fds[0]);
  const SocketEnd far(fds[1]);
  near->publish(longTrace(20));
  unsteady = true;
  exchange(near.socket(), far.socket());
  unsteady = false;
  // Guards the test itself: if the library did not go through the replaced functions, the rest
  // could pass without a single interruption.
  EXPECT_GT(interruptions, 100);
  EXPECT_TRUE(near->isIdle());
  EXPECT_EQ(far.copy<CurrentDS>()->pathTrace(19), ClockIdentity(20));
}

TEST(SocketStream, APeerThatVanishesInMidRecordLeavesAReadableCopy) {
  const auto fds = socketPair();
  SocketEnd end(fds[0]);
  const Bytes cut = value(3, 260, u32(48));
  // The ttl record is whole and must count, while the last record lacks its final byte and must
  // not: numberPorts stays 0 and does not become 48.
  writeAll(fds[1], orphan(3, "Ptp::DefaultDS") + value(3, 270, u8(9)) + cut.first(cut.size() - 1));
  close(fds[1]);
  runUntilClosed(end.socket());

  EXPECT_THAT(end.takeErrors(), ElementsAre(HasSubstr("in the middle of a record")));
  EXPECT_EQ(end.closes, 1);
  EXPECT_EQ(end.socket().fd(), -1);
  EXPECT_EQ(end.copy<DefaultDS>()->ttl(), 9);
  EXPECT_EQ(end.copy<DefaultDS>()->numberPorts(), 0U);
}

TEST(SocketStream, WritingToAVanishedPeerRaisesNoSignalAndKeepsItsLastWords) {
  // The default action of SIGPIPE ends the process, so a send that raised it would take the whole
  // test program down. The former handler is put back afterwards.
  const auto previous = std::signal(SIGPIPE, SIG_DFL);
  const auto fds = socketPair();
  SocketEnd end(fds[0]);
  writeAll(fds[1], orphan(3, "Ptp::DefaultDS") + value(3, 270, u8(9)));
  close(fds[1]);
  end->publish(parentDSFactory());
  // The peer has already closed, so this send fails while its two records still lie unread in the
  // socket. They must be read before the stream closes, which the ttl of 9 shows.
  end.socket().flush();
  std::signal(SIGPIPE, previous);

  EXPECT_THAT(end.takeErrors(), ElementsAre(HasSubstr("send: ")));
  EXPECT_EQ(end.closes, 1);
  EXPECT_EQ(end.copy<DefaultDS>()->ttl(), 9);
}

TEST(SocketStream, APeerThatDiesWithBytesUnreadEndsItWithAnError) {
  const auto fds = socketPair();
  SocketEnd end(fds[0]);
  end->publish(foreignMasterDSFactory());
  // The bytes must have reached the peer's socket before it closes. Closing with unread input
  // resets the connection, so `recv` fails here and does not report an ordinary end.
  runUntilIdle(end.socket());
  close(fds[1]);
  runUntilClosed(end.socket());
  EXPECT_THAT(end.takeErrors(), ElementsAre(HasSubstr("recv: ")));
}

/// The second one takes few bytes at a time, so that the rest waits at the first.
std::array<int, 2> tcpPair() {
  sockaddr_in address{};
  // The port stays 0, so the system picks a free one. `getsockname` then writes it into the same
  // address, which `connect` uses.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  auto* name = reinterpret_cast<sockaddr*>(&address);
  socklen_t size = sizeof address;
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  const int client = socket(AF_INET, SOCK_STREAM, 0);
  const int bufferSize = 32768;
  // Set on the listener because an accepted socket inherits it, and before `listen` so that it
  // already counts when the connection is set up.
  setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
  if (bind(listener, name, size) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, name, &size) != 0 || connect(client, name, size) != 0) {
    throw std::runtime_error("no TCP on the loopback");
  }
  // `connect` can return before this call because the system completes the handshake for the
  // listen queue, so one thread is enough for both sides.
  const int server = accept(listener, nullptr, nullptr);
  close(listener);
  return {client, server};
}

TEST(SocketStream, FinishingOverTcpLosesNothingThoughThePeerKeepsSending) {
  const auto fds = tcpPair();
  const SocketEnd near(fds[0]);
  const SocketEnd far(fds[1]);
  const auto status = statusFactory("ptp");
  for (unsigned number = 0; number < 1000; ++number) {
    status->intfStatusIs(portDSFactory(Lorvan::IntfId(Vek::format("Et%u", number)), {}));
  }
  const auto chatter = currentDSFactory();
  far->publish(chatter);
  near->publish(status);
  near->finish();

  while (near->isOpen() || far->isOpen()) {
    // A new value in each round keeps the far side sending while the near side is trying to
    // finish.
    chatter->meanPathDelayIs(chatter->meanPathDelay() + 1);
    pollfd watched[] = {{near.socket().fd(), near.socket().events(), 0},
                        {far.socket().fd(), far.socket().events(), 0}};
    // An end that has closed has the descriptor -1, which `poll` passes over. The limit of two
    // minutes turns a stall into a failure.
    ASSERT_GT(poll(watched, 2, 120000), 0);
    near.socket().handleEvents(watched[0].revents);
    far.socket().handleEvents(watched[1].revents);
  }
  EXPECT_EQ(far.copy<Status>()->intfStatusSize(), 1000U);
  EXPECT_EQ(far.wholes.size() + near.wholes.size(), 2U);
  EXPECT_EQ(near.closes + far.closes, 2);
}

TEST(SocketStream, AHandlerMayDropItAndTheSocketIsClosed) {
  const auto fds = socketPair();
  SocketEnd end(fds[0]);
  // The handler drops the stream while `handleEvents` is still running on it, with a second record
  // and the hang-up yet to be dealt with. After that `end.socket()` may no longer be used.
  end->entityHandlerIs([&](auto&) { end.stream = nullptr; });
  writeAll(fds[1], orphan(3, "Ptp::DefaultDS") + orphan(5, "Ptp::Nothing"));
  close(fds[1]);
  end.socket().handleEvents(POLLIN | POLLHUP);
  EXPECT_EQ(end.closes, 0);
  // `fcntl` fails because the descriptor went with the stream, although no closing was reported.
  EXPECT_EQ(fcntl(fds[0], F_GETFD), -1);
}

/// Runs `body`, which must not return, in a new process; this one closes its side of the socket.
template <class Body>
pid_t spawn(int fd, const Body& body) {
  const pid_t child = fork();
  if (child < 0) {
    throw std::runtime_error("fork");
  }
  if (child == 0) {
    try {
      body();
    } catch (...) {  // the exit status tells
    }
    // Reached if the body returns or throws, and reported as status 1. `_exit` skips the
    // destructors and exit handlers inherited from the test program, which must run only in the
    // parent.
    _exit(1);
  }
  // Were this copy left open, the socket would outlive the child and the other end would never see
  // it close.
  close(fd);
  return child;
}

int statusOf(pid_t child) {
  int status = -1;
  waitpid(child, &status, 0);
  return status;
}

TEST(SocketStream, TheSurvivorOfAKilledPeerKeepsItsCopyAndConvergesOnReconnecting) {
  constexpr unsigned interfaces = 20000;  // far more than one `handleEvents` takes
  const auto serve = [](int fd) {
    return spawn(fd, [fd] {
      const auto source = hwConfigFactory("hardware");
      for (unsigned number = 0; number < interfaces; ++number) {
        source->delayMechanismIs(Lorvan::IntfId(Vek::format("Et%u", number)), p2p_);
      }
      const auto stream = Vek::make<SocketStream>(fd);
      stream->publish(source);
      runUntilIdle(*stream);
      _exit(0);
    });
  };
  // The source has no such key, so it tells a partial copy from a whole one: it must survive the
  // broken first stream and be gone after the second.
  const Lorvan::IntfId stale("Gone1");
  const auto copy = hwConfigFactory("hardware");
  copy->delayMechanismIs(stale, e2e_);

  auto fds = socketPair();
  const pid_t victim = serve(fds[1]);
  SocketEnd first(fds[0]);
  first->takeOver(copy);
  // Stops as soon as something has arrived beside the stale entry, when most of the 20000 are
  // still to come. The kill therefore falls in the middle of the collection.
  runUntil(first.socket(), [&] { return copy->delayMechanismSize() > 1; });
  kill(victim, SIGKILL);
  EXPECT_TRUE(WIFSIGNALED(statusOf(victim)));
  runUntilClosed(first.socket());
  EXPECT_THAT(first.takeErrors(), ElementsAre(HasSubstr("the peer went away in the middle")));
  EXPECT_EQ(first.closes, 1);
  EXPECT_LT(copy->delayMechanismSize(), interfaces);
  EXPECT_EQ(copy->delayMechanism(stale), e2e_);

  fds = socketPair();
  const pid_t successor = serve(fds[1]);
  const SocketEnd second(fds[0]);
  // A new stream takes over the same half-filled entity. Afterwards the size must be exactly
  // 20000, with the missing entries added and the stale one removed.
  second->takeOver(copy);
  runUntilClosed(second.socket());
  EXPECT_EQ(statusOf(successor), 0);
  EXPECT_EQ(copy->delayMechanismSize(), interfaces);
  EXPECT_NE(copy->delayMechanism(stale), e2e_);
}

// `make test-i386` names a 64-bit build of the peer in PTP_PEER_64. Without it, both are this
// build's.
TEST(SocketStream, ProcessesOfEitherWordSizeUnderstandEachOther) {
  struct Peer {
    std::string command;
    std::size_t bits;

    pid_t start(const std::string& role, int fd) const {
      // `exec` replaces the shell with the peer, so the process waited for is the peer itself and
      // its exit status arrives unchanged.
      const std::string line = "exec " + command + " " + role + " " + std::to_string(bits);
      return spawn(fd, [&] {
        // The peer finds its socket as standard input, which stays open across `execl`. That call
        // returns only on failure, and `spawn` then ends the child with status 1.
        dup2(fd, STDIN_FILENO);
        execl("/bin/sh", "sh", "-c", line.c_str(), nullptr);
      });
    }
  };
  // The literals are joined by the compiler. The quotes keep a path with spaces in one piece,
  // while the emulator stands outside them and may bring arguments.
  const Peer own = {PTP_EMULATOR " '" PTP_PEER "'", 8 * sizeof(void*)};
  const char* wide = std::getenv("PTP_PEER_64");
  const Peer other = wide ? Peer{"'" + std::string(wide) + "'", 64} : own;

  // Each build is the source once and the copy once, so both directions between the word sizes are
  // covered.
  for (const auto& [from, to] : {std::pair(own, other), {other, own}}) {
    const auto fds = socketPair();
    const pid_t source = from.start("source", fds[0]);
    const pid_t copy = to.start("copy", fds[1]);
    EXPECT_EQ(statusOf(source), 0) << from.command;
    EXPECT_EQ(statusOf(copy), 0) << to.command;
  }
}

}  // namespace

// Two processes on a Unix socket. A tool publishes the configuration; the service brings its ports
// up and publishes their status. At the end each prints some of what it holds, and the service
// describes all of it to the tool, which compares that with what it holds itself.
#include <Ptp/Ptp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <iostream>
#include <sstream>

namespace {

using Vek::Ptr;
using Vek::NboAttrLog::SocketStream;

/// The whole of an event loop. The socket wants level-triggered polling.
template <class Condition>
void runUntil(SocketStream& stream, Condition done) {
  while (stream.isOpen() && !done()) {
    pollfd watch = {stream.fd(), stream.events(), 0};
    poll(&watch, 1, -1);
    stream.handleEvents(watch.revents);
  }
}

void runUntilClosed(SocketStream& stream) {
  runUntil(stream, [] { return false; });
}

void printError(const std::exception& error) { std::cerr << error.what() << '\n'; }

/// Prints any value, or any entity with all that it holds, knowing nothing of its type.
void print(std::ostream& out, const Ptr<Vek::GenericIf>& thing,
           const std::string& indent = "\n  ") {
  if (!thing || !thing->type()->isEntity()) {
    out << (thing ? thing->strRep() : "None");
    return;
  }
  out << thing->type()->fullName();
  for (const auto& attribute : thing->type()->attributeQ()) {
    if (attribute->isCollection()) {
      for (const auto& member : thing->walk(attribute->id())) {
        out << indent << attribute->name() << '[' << member.key()->strRep() << "] = ";
        print(out, member.obj(), indent + "  ");
      }
    } else if (!attribute->isFunction()) {
      out << indent << attribute->name() << " = ";
      print(out, thing->get(attribute->id()), indent + "  ");
    }
  }
}

std::string describe(const Ptr<Ptp::Config>& config, const Ptr<Ptp::Status>& status) {
  std::ostringstream text;
  print(text, Vek::wrap(config));
  print(text, Vek::wrap(status));
  return text.str();
}

/// Some of that, in two lines that show where each value came from.
std::string summarise(const char* who, const Ptr<Ptp::Config>& config,
                      const Ptr<Ptp::Status>& status) {
  std::ostringstream text;
  text << who << " holds the configuration: priority1 " << +config->priority1();
  for (const Ptp::IntfConfig& intf : config->intfConfigIterator()) {
    text << ", " << intf.intf() << " logSyncInterval " << intf.logSyncInterval();
  }
  text << "\n"
       << who << " holds the status:        priority1 " << +status->defaultDS()->priority1();
  for (const Ptp::IntfStatus& intf : status->intfStatusIterator()) {
    text << ", " << intf.intf() << ' ' << intf.portDS()->portState();
  }
  return text.str() + '\n';
}

std::string runService(int socket) {
  const auto stream = Vek::make<SocketStream>(socket);
  Ptr<Ptp::Config> config;
  stream->errorHandlerIs(printError);
  stream->wholeHandlerIs([&](const auto& copy) { config = Vek::dynamicCast<Ptp::Config>(copy); });
  runUntil(*stream, [&] { return static_cast<bool>(config); });
  if (!config) {
    return "no configuration";
  }

  const auto status = Ptp::statusFactory("status");
  const auto clock = Ptp::defaultDSFactory();
  clock->clockIdentityIs(Ptp::ClockIdentity(0x020000fffe000001));
  status->defaultDSIs(clock);
  std::vector<Ptr<Ptp::PortDS>> ports;
  for (const Ptp::IntfConfig& intf : config->intfConfigIterator()) {
    const Ptp::PortIdentity identity(clock->clockIdentity(), ports.size() + 1);
    ports.push_back(Ptp::portDSFactory(intf.intf(), identity));
    ports.back()->logSyncIntervalIs(intf.logSyncInterval());
    status->intfStatusIs(ports.back());
  }
  stream->publish(status);
  runUntil(*stream, [&] { return stream->isIdle(); });

  // From here on each change travels as it is made.
  clock->priority1Is(config->priority1());
  for (const auto& port : ports) {
    port->portStateIs(Ptp::psListening_);
    port->peerPathDelayEnq(250.5);
    port->portStateIs(port == ports.front() ? Ptp::psSlave_ : Ptp::psMaster_);
  }

  stream->finish();  // unlike `close`, this loses nothing
  runUntilClosed(*stream);
  std::cout << summarise("the service", config, status);
  return describe(config, status);
}

struct ClockWatcher : Ptp::DefaultDS::NotifieeConst {
  void onPriority1() override {
    std::cout << "heard: the clock's priority1 is " << +notifier()->priority1() << '\n';
  }
};

/// Ports come and go. A weak observer lets the copy of one die when the service has released it.
struct PortWatcher : Ptp::PortDS::NotifieeConst {
  PortWatcher() { isWeakReferenceIs(true); }

  void onPortState() override {
    std::cout << "heard: " << notifier()->intf() << " is " << notifier()->portState() << '\n';
  }
};

/// What the tool holds in full, and in brief.
std::pair<std::string, std::string> runTool(int socket) {
  const auto stream = Vek::make<SocketStream>(socket);
  Ptr<Ptp::Status> status;
  std::vector<Ptr<Vek::Entity::NotifieeConst>> watchers;
  stream->errorHandlerIs(printError);
  stream->wholeHandlerIs([&](const Ptr<Vek::Entity>& copy) {
    status = Vek::dynamicCast<Ptp::Status>(copy);
    std::cout << "whole: a status with " << status->intfStatusSize() << " ports\n";
  });
  stream->entityHandlerIs([&](const Ptr<Vek::Entity>& copy) {
    std::cout << "received: a " << copy->fwkType()->fullName() << '\n';
    if (Vek::dynamicCast<Ptp::PortDS>(copy)) {
      watchers.emplace_back(Vek::make<PortWatcher>());
    } else if (Vek::dynamicCast<Ptp::DefaultDS>(copy)) {
      watchers.emplace_back(Vek::make<ClockWatcher>());
    } else {
      return;
    }
    watchers.back()->notifierIs(copy);
    watchers.back()->isRegisteredNotifieeIs(true);
  });

  const auto config = Ptp::configFactory("config");
  config->intfConfigIs("Ethernet1")->logSyncIntervalIs(-3);
  config->intfConfigIs("Ethernet2");
  Vek::wrap(config)->set("priority1", Vek::wrap<Vek::U8>(10));  // by name, as a tool would
  config->enabledIs(true);
  stream->publish(config);
  runUntilClosed(*stream);

  // The service has gone, and the copies stay readable.
  if (const auto first = status ? status->intfStatus("Ethernet1") : nullptr) {
    std::cout << "\nEthernet1 is a ";
    print(std::cout, Vek::wrap(first->portDS()));
    std::cout << "\n\n";
  }
  if (!status) {
    return {"no status", ""};
  }
  return {describe(config, status), summarise("the tool", config, status)};
}

}  // namespace

int main() {
  std::array<int, 2> sockets{};
  std::array<int, 2> report{};
  const bool ready =
      socketpair(AF_UNIX, SOCK_STREAM, 0, sockets.data()) == 0 && pipe(report.data()) == 0;
  const pid_t service = ready ? fork() : -1;
  if (service < 0) {
    std::perror("demo");
    return 1;
  }
  if (service == 0) {
    close(sockets[0]);
    const std::string held = runService(sockets[1]);
    return write(report[1], held.data(), held.size()) == std::ssize(held) ? 0 : 1;
  }

  close(sockets[1]);
  close(report[1]);
  const auto [ours, summary] = runTool(sockets[0]);
  std::string theirs;
  for (char next = 0; read(report[0], &next, 1) == 1;) {
    theirs += next;
  }
  int outcome = 0;
  waitpid(service, &outcome, 0);
  std::cout << summary;  // after the service's own
  const bool equal = outcome == 0 && ours == theirs;
  std::cout << (equal ? "Both processes hold the same state.\n" : "The copies differ.\n");
  return equal ? 0 : 1;
}

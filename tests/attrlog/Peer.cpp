// One end of a stream in a process of its own, on the socket that is its standard input:
//
//     attrlog_peer source BITS   sends the six data sets with a value in every logged attribute
//     attrlog_peer copy BITS     receives them, and fails unless each holds those values
//
// It also fails unless its pointers have BITS bits.
#include <unistd.h>

#include <iostream>
#include <string>

#include "tests/attrlog/LoggedValues.h"
#include "tests/attrlog/Sockets.h"

namespace {

using namespace Ptp;
using namespace Support;
using LoggedValues::someClock;
using LoggedValues::table;

constexpr U32 highIndex = 0xfffffff0;

void require(bool holds, const std::string& what) {
  if (!holds) {
    throw std::runtime_error("wrong: " + what);
  }
}

template <class E>
void publishFilled(SocketStream& stream) {
  const Vek::Ptr<E> entity = table<E>.make();
  for (const auto& row : table<E>.rows) {
    row.set(*entity);
  }
  stream.publish(entity);
}

// The members are in entities of their own, since they would move the windows of the first.
void runSource(SocketStream& stream) {
  publishFilled<DefaultDS>(stream);
  publishFilled<CurrentDS>(stream);
  publishFilled<ParentDS>(stream);
  publishFilled<TimePropertiesDS>(stream);
  publishFilled<ForeignMasterDS>(stream);
  publishFilled<PortDS>(stream);

  const auto current = currentDSFactory();
  const auto port = portDSFactory(Lorvan::IntfId("Et2"), {});
  current->pathTraceIs(highIndex, someClock);
  port->peerPathDelayIs(highIndex, 0.1);
  port->disabledReasonIs(adminDisabled_, true);
  stream.publish(current);
  stream.publish(port);
  runUntilIdle(stream);
}

template <class E>
Vek::Ptr<E> as(const Vek::Ptr<Vek::Entity>& entity) {
  return Vek::ValidPtr<E>(Vek::dynamicCast<E>(entity));
}

template <class E>
void requireFilled(const Vek::Ptr<Vek::Entity>& copy) {
  for (const auto& row : table<E>.rows) {
    require(row.holds(*as<E>(copy)), table<E>.typeName + (" " + std::to_string(row.id)));
  }
}

void runCopy(SocketStream& stream) {
  std::vector<Vek::Ptr<Vek::Entity>> copies;
  stream.entityHandlerIs([&](const auto& copy) { copies.push_back(copy); });
  runUntilClosed(stream);

  requireFilled<DefaultDS>(copies.at(0));
  requireFilled<CurrentDS>(copies.at(1));
  requireFilled<ParentDS>(copies.at(2));
  requireFilled<TimePropertiesDS>(copies.at(3));
  requireFilled<ForeignMasterDS>(copies.at(4));
  requireFilled<PortDS>(copies.at(5));

  const auto port = as<PortDS>(copies.at(7));
  require(as<CurrentDS>(copies.at(6))->pathTrace(highIndex) == someClock, "pathTrace");
  require(port->intf() == Lorvan::IntfId("Et2"), "intf");
  require(port->peerPathDelay(highIndex) == 0.1, "peerPathDelay");
  require(port->disabledReason(adminDisabled_), "disabledReason");
}

}  // namespace

int main(int argc, char** argv) {
  try {
    require(argc == 3 && argv[2] == std::to_string(8 * sizeof(void*)), "arguments or word size");
    const auto stream = Vek::make<SocketStream>(STDIN_FILENO);
    (argv[1] == std::string("source") ? runSource : runCopy)(*stream);
    require(stream->errors() == 0, std::string(stream->lastError().view()));
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "attrlog_peer: " << error.what() << '\n';
    return 1;
  }
}

// A relay's writer sends a queue whole, and the host that publishes the queue to the relay
// read-only answers the relay's pass of that write with its own queue, whole too. The answer begins
// at the relay while the writer's queue is still arriving.
#include <map>

#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

using Members = std::map<U32, double>;

Members membersOf(const PortDS& port) {
  Members members;
  for (const auto& member : port.peerPathDelayIterator()) {
    members.emplace(member.fwkKey(), member.value());
  }
  return members;
}

// The writer's new member reaches the relay after the host's answer has begun there, and the host
// after it has begun that answer, which then leaves the member out. Each copy comes back to the
// host's queue.
TEST(RefusedQueue, AMemberThatTheWriterAddsWhileTheAnswerArrivesIsGoneFromEveryHost) {
  const auto port = Trees::port("Et1");
  port->peerPathDelayIs(0, 1.0);
  port->peerPathDelayIs(1, 2.0);
  Link source({.peerName = "relay", .bufferLimit = 1}, {.sendMode = SendMode::scheduled});
  const auto relayed = source.share(port, Flag::readOnlyProxy);
  Link onward({}, {.sendMode = SendMode::scheduled});
  const auto written = onward.share(relayed);
  for (const auto& [copy, end] :
       {std::pair(relayed, &source.far), std::pair(written, &onward.far)}) {
    const auto adapter = adapterOf(copy, *end);
    adapter->notificationFlagsIs(adapter->vek_bitSet() | Flag::flowOutOnly);  // so it goes whole
  }

  written->peerPathDelayIs(0, 5.0);
  written->peerPathDelayIs(2, 6.0);
  deliverUpTo("263", onward.far, onward.near);  // the begin marker and the changed member
  source.near->receive(source.far.takeAll());   // the relay's pass, which the host refuses
  deliverUpTo("begin 263", source.near, source.far);
  deliverUpTo("end 263", onward.far, onward.near);  // the new member too
  drainBoth(source, onward);

  EXPECT_THAT(source.near.takeErrors(), testing::Each(HasSubstr("write-update from readonly")));
  EXPECT_THAT(source.far.takeErrors(), testing::Each(HasSubstr("has refused a change of")));
  const Members hosts = {{0, 1.0}, {1, 2.0}};
  for (const auto& copy : {port, relayed, written}) {
    EXPECT_EQ(membersOf(*copy), hosts);
  }
}

}  // namespace
}  // namespace Trees

// A relay's writer sends a queue whole, and the host that publishes the queue to the relay
// read-only answers the relay's pass of that write. The answer reaches the relay while the writer's
// queue is still arriving there, and the host's queue wins on every host.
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

// The host's queue {0: 1.0, 1: 2.0}, a relay that has it read-only, and a writer behind the relay.
// Both copies send the queue whole.
struct WriterBehindRelay {
  WriterBehindRelay() {
    port->peerPathDelayIs(0, 1.0);
    port->peerPathDelayIs(1, 2.0);
    relayed = source.share(port, Flag::readOnlyProxy);
    written = onward.share(relayed);
    for (const auto& [copy, end] :
         {std::pair(relayed, &source.far), std::pair(written, &onward.far)}) {
      const auto adapter = adapterOf(copy, *end);
      adapter->notificationFlagsIs(adapter->vek_bitSet() | Flag::flowOutOnly);
    }
  }

  void requireHostsQueue() {
    drainBoth(source, onward);
    EXPECT_THAT(source.near.takeErrors(), testing::Each(HasSubstr("write-update from readonly")));
    EXPECT_THAT(source.far.takeErrors(), testing::Each(HasSubstr("has refused a change of")));
    const Members hosts = {{0, 1.0}, {1, 2.0}};
    for (const auto& copy : {port, relayed, written}) {
      EXPECT_EQ(membersOf(*copy), hosts);
    }
  }

  Ptr<PortDS> port = Trees::port("Et1");
  Link source{{.peerName = "relay", .bufferLimit = 1}, {.sendMode = SendMode::scheduled}};
  Link onward{{}, {.sendMode = SendMode::scheduled}};
  Ptr<PortDS> relayed;
  Ptr<PortDS> written;
};

// The writer's new member reaches the relay after the host's answer has begun there, and the host
// after it has begun that answer, which then leaves the member out.
TEST(RefusedQueue, AMemberThatTheWriterAddsWhileTheAnswerArrivesIsGoneFromEveryHost) {
  WriterBehindRelay ends;
  ends.written->peerPathDelayIs(0, 5.0);
  ends.written->peerPathDelayIs(2, 6.0);
  deliverUpTo("263", ends.onward.far, ends.onward.near);  // the begin marker and the changed member
  ends.source.near->receive(ends.source.far.takeAll());  // the relay's pass, which the host refuses
  deliverUpTo("begin 263", ends.source.near, ends.source.far);
  deliverUpTo("end 263", ends.onward.far, ends.onward.near);  // the new member too
  ends.requireHostsQueue();
}

// The writer removes a member and changes another. The host's answer names the removed member with
// the value that the relay still holds, before the writer's end marker has swept it there; so the
// writer gets back the member that it removed.
TEST(RefusedQueue, AMemberThatTheHostAnswersInPlaceComesBackToTheWriter) {
  WriterBehindRelay ends;
  ends.written->peerPathDelayDel(0);
  ends.written->peerPathDelayIs(1, 5.0);
  deliverUpTo("263", ends.onward.far, ends.onward.near);  // the begin marker and the changed member
  deliverUpTo("263", ends.source.far, ends.source.near);  // the relay's pass and the removed member
  deliverUpTo("263", ends.source.near, ends.source.far);  // which the host answers
  ends.requireHostsQueue();
}

}  // namespace
}  // namespace Trees

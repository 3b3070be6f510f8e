// A watcher behind a relay writes to a queue that the host publishes to the relay read-only. The
// watcher's queue arrives at the relay whole, and the host's answer to the relay's pass of it
// reaches the relay while that queue is still arriving.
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

// The watcher removes a member and changes another. The host's answer names the removed member with
// the value that the relay still holds, before the watcher's end marker has swept it there. The
// host's queue wins on every host: the watcher gets back the member that it removed.
TEST(AnswerInSweep, AMemberThatTheHostAnswersInPlaceComesBackToTheWatcher) {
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

  written->peerPathDelayDel(0);
  written->peerPathDelayIs(1, 5.0);
  deliverUpTo("263", onward.far, onward.near);  // the begin marker and the changed member
  deliverUpTo("263", source.far, source.near);  // the relay's begin marker and the removed member
  deliverUpTo("263", source.near, source.far);  // which the host answers before the end marker
  drainBoth(source, onward);

  EXPECT_THAT(source.near.takeErrors(), testing::Each(HasSubstr("write-update from readonly")));
  EXPECT_THAT(source.far.takeErrors(), testing::Each(HasSubstr("has refused a change of")));
  const Members hosts = {{0, 1.0}, {1, 2.0}};
  EXPECT_EQ(membersOf(*port), hosts);
  EXPECT_EQ(membersOf(*relayed), hosts);
  EXPECT_EQ(membersOf(*written), hosts);
}

}  // namespace
}  // namespace Trees

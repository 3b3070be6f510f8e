// A watcher writes a port status's foreign-master map twice. The host refuses the first write and
// answers it with the whole map; its output has room for one record at a time, so that answer has
// passed one member when the second write arrives, which has removed every member. The second
// answer must name the passed member again, or the watcher's copy keeps only the other one.
#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

TEST(AnswerUnderWay, AMemberThatTheRunningAnswerHasPassedComesBackToTheWatcher) {
  const Ptr<Status> status = statusFactory("ptp");
  const Ptr<IntfStatus> intf = status->intfStatusIs(port("Et1"));
  intf->foreignMasterDSIs(foreignMasterDSFactory(), true);
  intf->foreignMasterDSIs(foreignMasterDSFactory(), false);
  Link link({.peerName = "watcher", .bufferLimit = 1}, {.sendMode = SendMode::scheduled});
  const Ptr<Status> copy = link.share(status, Flag::readOnlyProxy);
  const Ptr<IntfStatus> watched = copy->intfStatus("Et1");
  ASSERT_TRUE(watched);
  const auto adapter = adapterOf(watched, link.far);
  adapter->notificationFlagsIs(adapter->vek_bitSet() | Flag::flowOutOnly);

  Ptr<ForeignMasterDS> flipped;  // the member that holds true: the maps walk in no fixed order
  for (auto member = watched->foreignMasterDSIterator(); member; ++member) {
    flipped = member->value() ? member->fwkKey() : flipped;
  }
  ASSERT_TRUE(flipped);
  watched->foreignMasterDSIs(flipped, false);
  link.near->receive(link.far.takeAll());   // the whole map, which the host refuses
  deliverUpTo("260", link.near, link.far);  // the answer's begin marker and its first member
  watched->foreignMasterDSDelAll();
  link.near->receive(link.far.takeAll());  // refused too, while the first answer is under way
  link.drain();

  EXPECT_THAT(link.near.takeErrors(), testing::Each(HasSubstr("write-update from readonly")));
  EXPECT_THAT(link.far.takeErrors(), testing::Each(HasSubstr("has refused a change of")));
  EXPECT_EQ(intf->foreignMasterDSSize(), 2U);
  EXPECT_EQ(foreignMasterValues(*watched), (std::multiset<bool>{false, true}));
}

}  // namespace
}  // namespace Trees

// A host may suspend the sending of a copy's adapter for a while and lift it again. Its copy's
// children are then as free as before: a change that the host makes to one of them reaches the
// source, or, where the host may only watch, is refused and answered, whether the child came before
// the suspension or arrived during it.
#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

void suspendedIs(const Ptr<Config>& copy, const End& end, bool suspended) {
  const auto adapter = adapterOf(copy, end);
  ASSERT_NE(adapter, nullptr);
  const U32 others = adapter->vek_bitSet() & ~Flag::sendSuspended;
  adapter->notificationFlagsIs(others | (suspended ? Flag::sendSuspended : 0));
}

TEST(ChildOfSuspendedCopy, AChangeToAChildThatArrivedWhileSuspendedReachesTheSource) {
  struct Case {
    const char* name;
    bool arrivesWhileSuspended;
    U32 publishFlags;
  };
  for (const Case& each :
       {Case{"came before, writable", false, 0}, Case{"arrived while suspended, writable", true, 0},
        Case{"came before, watched", false, Flag::readOnlyProxy},
        Case{"arrived while suspended, watched", true, Flag::readOnlyProxy}}) {
    SCOPED_TRACE(each.name);
    Link link;
    const auto config = configWith({"Et1"});
    if (!each.arrivesWhileSuspended) {
      config->intfConfigIs("Et2");
    }
    const auto copy = link.share(config, each.publishFlags);
    ASSERT_NE(copy, nullptr);
    suspendedIs(copy, link.far, true);
    if (each.arrivesWhileSuspended) {
      config->intfConfigIs("Et2");
    }
    link.drain();
    suspendedIs(copy, link.far, false);
    link.drain();
    link.near.takeErrors();
    link.far.takeErrors();
    ASSERT_NE(copy->intfConfig("Et2"), nullptr);

    copy->intfConfig("Et2")->enabledIs(true);
    link.drain();

    const bool isWatched = each.publishFlags != 0;
    EXPECT_EQ(config->intfConfig("Et2")->enabled(), !isWatched);
    EXPECT_EQ(copy->intfConfig("Et2")->enabled(), !isWatched);
    EXPECT_EQ(link.near.takeErrors().size(), isWatched ? 1U : 0U);
    EXPECT_EQ(link.far.takeErrors().size(), isWatched ? 1U : 0U);
  }
}

}  // namespace
}  // namespace Trees

// A relay takes its copy of the guest's status over from a source, and passes the source's state on
// to the guest. The source's port data set is a new copy at the relay, so the relay makes the port
// status anew; then the state is cut short, before that port status's own state has come.
#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

Ptr<Status> statusWith(const Ptr<ForeignMasterDS>& master) {
  const auto status = statusFactory("ptp");
  const auto intf = status->intfStatusIs(port("Et1"));
  intf->maxForeignRecordsIs(4);
  intf->foreignMasterDSIs(master, true);
  return status;
}

// The guest and the source hold the same port status, so nothing that arrives or fails to arrive
// can make it differ: the guest's, and the relay's copy of it, keep the limit and the one foreign
// master. A null key is a key like any other here.
TEST(CutShortTakeOver, LeavesAPortStatusThatTheGuestAndTheSourceHoldAlike) {
  struct Case {
    const char* name;
    bool byRelease;  // else by the end of the stream
    bool nullKey;
  };
  for (const auto& [name, byRelease, nullKey] :
       {Case{"the source unpublishes", true, false}, Case{"the stream ends", false, false},
        Case{"the source unpublishes, null key", true, true}}) {
    SCOPED_TRACE(name);
    Link onward;  // near: the guest; far: the relay
    const Ptr<ForeignMasterDS> guestsMaster = nullKey ? nullptr : foreignMasterDSFactory();
    const auto own = statusWith(guestsMaster);
    const auto relayed = onward.share(own);
    const auto source = statusWith(nullKey ? nullptr : foreignMasterDSFactory());

    Link upstream({.bufferLimit = 1});  // near: the source; far: the relay
    upstream.far->takeOver(relayed);
    upstream.near->publish(source);
    deliverUpTo("end 264", upstream.near, upstream.far);
    if (byRelease) {
      upstream.near->unpublish(source);
      drainBoth(upstream, onward);
    } else {
      upstream.far->receiveEnd();
      EXPECT_THAT(upstream.far.takeErrors(), ElementsAre(HasSubstr("middle of a synchronisation")));
      onward.drain();
    }

    for (const auto& status : {own, relayed}) {
      const auto intf = status->intfStatus("Et1");
      ASSERT_TRUE(intf);
      EXPECT_EQ(intf->maxForeignRecords(), 4);
      EXPECT_EQ(foreignMasterValues(*intf), std::multiset<bool>{true});
    }
    if (own->intfStatus("Et1")->foreignMasterDSSize() == 1) {
      EXPECT_EQ(own->intfStatus("Et1")->foreignMasterDSIterator()->fwkKey(), guestsMaster);
    }
    EXPECT_EQ(onward.near.takeErrors(), Errors{});
    EXPECT_EQ(onward.far.takeErrors(), Errors{});
  }
}

}  // namespace
}  // namespace Trees

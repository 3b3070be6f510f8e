// A copy's write names a data set that the relay is letting go, while the relay passes on the state
// of the tree that it has taken over from its source.
#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

Ptr<TimePropertiesDS> timeProperties(int offset) {
  const auto properties = timePropertiesDSFactory();
  properties->currentUtcOffsetIs(Lorvan::NetU16(offset));
  return properties;
}

// The guest's status is a copy of the relay's, which is a copy of the source's. The source changes
// its time properties while the relay is cut off from it; the relay takes its copy over, lets go of
// the old data set, and passes the source's state on. Before the guest has read any of that, it
// sets its status back to its copy of the old data set: that record crosses the release, and the
// relay skips it. The guest is the only one that writes once the relay's copy is whole, so its
// write lasts on all three hosts, with the old data set's values, which are the guest's own now.
TEST(CrossedWriteOfACopy, LastsThroughTheStateThatTheRelayPassesOn) {
  const auto source = statusFactory("ptp");
  source->timePropertiesDSIs(timeProperties(37));
  Ptr<Status> relayed;
  {
    Link upstream;  // near: the source; far: the relay
    relayed = upstream.share(source);
  }
  Link onward;  // near: the relay; far: the guest
  const auto guests = onward.share(relayed);
  const auto old = guests->timePropertiesDS();
  ASSERT_TRUE(old);
  ASSERT_EQ(old->currentUtcOffset(), Lorvan::NetU16(37));

  source->timePropertiesDSIs(timeProperties(18));
  Link upstream;
  upstream.far->takeOver(relayed);
  upstream.near->publish(source);
  upstream.drain();
  ASSERT_TRUE(relayed->timePropertiesDS());
  ASSERT_EQ(relayed->timePropertiesDS()->currentUtcOffset(), Lorvan::NetU16(18));

  guests->timePropertiesDSIs(nullptr);
  guests->timePropertiesDSIs(old);  // crosses the relay's release of its copy
  drainBoth(upstream, onward);

  EXPECT_EQ(guests->timePropertiesDS(), old);
  for (const auto& status : {source, relayed}) {
    ASSERT_TRUE(status->timePropertiesDS());
    EXPECT_EQ(status->timePropertiesDS()->currentUtcOffset(), Lorvan::NetU16(37));
  }
}

// So with a port status that the guest makes anew from its copy of the old port data set: that
// child's record crosses the release of its argument, and the relay's state, which removes the old
// port status, must not remove the guest's new one, nor what the guest has written to it.
TEST(CrossedWriteOfACopy, MakesAChildThatOutlastsTheStateThatTheRelayPassesOn) {
  const auto source = statusFactory("ptp");
  source->intfStatusIs(portDSFactory("Et1", {}))->maxForeignRecordsIs(4);
  Ptr<Status> relayed;
  {
    Link upstream;  // near: the source; far: the relay
    relayed = upstream.share(source);
  }
  Link onward;  // near: the relay; far: the guest
  const auto guests = onward.share(relayed);
  ASSERT_TRUE(guests->intfStatus("Et1"));
  const auto port = guests->intfStatus("Et1")->portDS();
  ASSERT_TRUE(port);

  Link upstream;
  upstream.far->takeOver(relayed);
  upstream.near->publish(source);
  upstream.drain();
  ASSERT_TRUE(relayed->intfStatus("Et1"));
  ASSERT_NE(relayed->intfStatus("Et1")->portDS(), nullptr);

  guests->intfStatusDel("Et1");
  guests->intfStatusIs(port)->maxForeignRecordsIs(9);  // crosses the release of the old port
  drainBoth(upstream, onward);

  const auto made = guests->intfStatus("Et1");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->portDS(), port);
  EXPECT_EQ(made->maxForeignRecords(), 9);
  for (const auto& status : {source, relayed}) {
    ASSERT_TRUE(status->intfStatus("Et1"));
    EXPECT_EQ(status->intfStatus("Et1")->maxForeignRecords(), 9);
  }
}

// The guest's status is its own, and the relay's copy of it is taken over from a source that also
// publishes a status of that name. The relay lends the guest a data set, and lets it go at once;
// the guest's status refers to its copy of it, in a record that crosses the release and that the
// relay skips. The guest offers its status's state again, to name the data set anew, but the state
// that the relay passes on from the source crosses that offer, and each gives way to the other.
// The record that the relay skipped was the guest's write, which no state holds: it lasts on all
// three hosts, with the lent data set's values, which are the guest's own now.
TEST(CrossedWriteOfACopy, OfTheGuestsOwnTreeLastsThroughTheStateThatTheRelayPassesOn) {
  const auto own = statusFactory("ptp");
  Link onward;  // near: the guest; far: the relay
  const auto relayed = onward.share(own);
  ASSERT_TRUE(relayed);
  const auto lent = defaultDSFactory();
  lent->priority1Is(99);
  const auto borrowed = lendClock(onward, lent);
  ASSERT_TRUE(borrowed);

  const auto source = statusFactory("ptp");
  const auto clock = defaultDSFactory();
  clock->priority1Is(7);
  source->defaultDSIs(clock);

  own->defaultDSIs(borrowed);  // crosses the relay's release of the lent data set
  onward.far->unpublish(lent);
  Link upstream;  // near: the source; far: the relay
  upstream.far->takeOver(relayed);
  upstream.near->publish(source);
  upstream.drain();
  ASSERT_TRUE(relayed->defaultDS());
  ASSERT_EQ(relayed->defaultDS()->priority1(), 7);
  drainBoth(upstream, onward);

  EXPECT_EQ(own->defaultDS(), borrowed);
  EXPECT_EQ(borrowed->priority1(), 99);
  for (const auto& status : {source, relayed}) {
    ASSERT_TRUE(status->defaultDS());
    EXPECT_EQ(status->defaultDS()->priority1(), 99);
  }
}

}  // namespace
}  // namespace Trees

// A new connection brings an existing copy of a root in step.
#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

/// A copy whose connection is gone.
template <class E>
Ptr<E> staleCopyOf(const Ptr<E>& root) {
  // The temporary `Link` is destroyed at the end of this statement, so the returned pointer
  // outlives the connection that filled the copy.
  return Link().share(root);
}

// Joins a root and an older copy of it over a new link. The far end is told of the copy before the
// near end publishes, so that the root's first record finds it there instead of making a second
// one. Nothing may come back.
template <class E>
void reconnect(Link& link, const Ptr<E>& root, const Ptr<E>& copy) {
  link.far->takeOver(copy);
  link.near->publish(root);
  EXPECT_THAT(link.drain().back, IsEmpty());
  EXPECT_EQ(std::ranges::count(link.far.copies, copy), 0) << "the host has it already";
}

TEST(TakeOver, KeepsCommonChildrenWithTheirObserversAndRemovesTheRest) {
  const auto config = configWith({"Et1", "Et2"});
  config->serviceAclTypeVrfMapIs("acl");
  config->intfConfig("Et1")->enabledIs(true);
  const auto copy = staleCopyOf(config);
  Recorder<Config> parent(copy);
  // This recorder hangs on the Et1 object itself, so the calls it gets at the end also prove that
  // the takeover kept that object.
  Recorder<IntfConfig> kept(copy->intfConfig("Et1"));

  config->intfConfig("Et1")->enabledIs(false);
  config->intfConfigDel("Et2");
  config->intfConfigIs("Et3");
  config->serviceAclTypeVrfMapDel();
  Link link({.bufferLimit = 1}, {.receiveFlags = Flag::readOnly});
  reconnect(link, config, copy);
  // Et1 is missing here because it stays the same child. The order matters too: the new Et3 is
  // reported before the stale Et2 goes.
  EXPECT_EQ(parent.take(),
            (Calls{"onIntfConfig(Et3)", "onIntfConfig(Et2)", "onServiceAclTypeVrfMap"}));
  EXPECT_EQ(keysOf(copy->intfConfigIterator()), (Keys{"Et1", "Et3"}));

  config->intfConfig("Et1")->dscpEventIs(9);
  link.drain();
  EXPECT_EQ(kept.take(), (Calls{"onEnabled", "onDscpEvent"}));
}

TEST(TakeOver, MendsTheHardwareRootsAfterACutAtAnyByte) {
  const auto fill = [](const char* name, std::initializer_list<const char*> interfaces) {
    const auto config = hwConfigFactory(name);
    for (const char* intf : interfaces) {
      config->intfConfigIs(intf);
      config->delayMechanismIs(intf, e2e_);
    }
    return config;
  };
  const auto source = fill("hw", {"Et1", "Et3"});
  const End recording;
  recording->publish(fill("hw", {"Et1", "Et4"}));
  const Bytes earlier = recording.takeAll();

  // Each prefix of the recording is tried, from nothing to the whole, hence the `<=`. Depending on
  // the cut, the copy may have gained Et4 or lost Et2 by the time the second connection takes it
  // over.
  for (std::size_t cut = 0; cut <= earlier.size(); ++cut) {
    const auto copy = fill("hw", {"Et1", "Et2"});
    const auto kept = copy->intfConfig("Et1");
    {
      // The inner block ends this connection before the next one takes over the same copy.
      const End broken;
      broken->takeOver(copy);
      broken->receive(earlier.first(cut));
    }
    Link link;
    reconnect(link, source, copy);
    ASSERT_EQ(keysOf(copy->intfConfigIterator()), (Keys{"Et1", "Et3"})) << cut;
    ASSERT_EQ(keysOf(copy->delayMechanismIterator()), (Keys{"Et1", "Et3"})) << cut;
    ASSERT_EQ(copy->intfConfig("Et1"), kept);
  }
}

TEST(TakeOver, RecreatesPortStatusesAndPassesThatOn) {
  const auto status = statusFactory("ptp");
  status->defaultDSIs(defaultDSFactory());
  status->currentDSIs(currentDSFactory());
  status->intfStatusIs(port("Et1"))->maxForeignRecordsIs(4);
  status->intfStatusIs(port("Et2"));
  const auto copy = staleCopyOf(status);
  Link onward;
  // The copy is itself the root of a second link, so what the new connection does to it has to
  // travel on to `third`.
  const auto third = onward.share(copy);
  const auto oldClock = copy->defaultDS();
  const auto oldChild = copy->intfStatus("Et1");

  status->currentDSIs(nullptr);
  status->intfStatusDel("Et2");
  Link link;
  reconnect(link, status, copy);
  // Unlike an interface configuration, these are replaced: the old port status has lost its
  // parent, and the new one refers to the port that came over the new link.
  EXPECT_NE(copy->defaultDS(), oldClock);
  EXPECT_FALSE(oldChild->parent());
  EXPECT_EQ(copy->intfStatus("Et1")->portDS(), link.far.copy<PortDS>());

  onward.drain();
  EXPECT_TRUE(third->defaultDS());
  EXPECT_FALSE(third->currentDS());
  ASSERT_EQ(keysOf(third->intfStatusIterator()), Keys{"Et1"});
  EXPECT_EQ(third->intfStatus("Et1")->maxForeignRecords(), 4);
}

// A read-only copy cannot send the peer the state of a child that it had before. When the peer
// names that child as one with its defaults, the copy takes them.
TEST(TakeOver, AReadOnlyCopyTakesTheDefaultsOfAChildThatThePeerNamesWithoutItsState) {
  const End end({.receiveFlags = Flag::readOnly});
  const auto copy = configWith({"Et1"});
  copy->intfConfig("Et1")->dscpEventIs(7);
  end->takeOver(copy);
  // Entity 5 is named as Et1, but no record of its state comes before the signal, so the 7 set
  // above has to give way.
  end->receive(orphan(3, "Ptp::Config", text("ptp"), stateFollows) +
               childRecord(3, 271, text("Et1"), 5) + signal(3, Signal::sent));
  EXPECT_THAT(end.takeAll(), IsEmpty());
  EXPECT_TRUE(end->isIdle());
  ASSERT_TRUE(copy->intfConfig("Et1"));
  EXPECT_EQ(copy->intfConfig("Et1")->dscpEvent(), intfConfigFactory("Et1")->dscpEvent());
}

TEST(TakeOver, NeedsARootOfTheSameTypeAndName) {
  Link link;
  const auto config = configWith({"Et1"});
  for (const Ptr<Vek::Entity>& other : std::vector<Ptr<Vek::Entity>>{
           config->intfConfig("Et1"), config->serviceAclTypeVrfMapIs("acl"), defaultDSFactory()}) {
    EXPECT_THROW(link.far->takeOver(other), Vek::RangeException);
  }
  link.far->takeOver(config);
  // Two near misses: the same type under another name, then the same name on another type. Neither
  // may touch the configuration that waits to be matched.
  EXPECT_NE(link.share(configFactory("other")), config);
  EXPECT_TRUE(link.share(statusFactory("ptp")));
  EXPECT_EQ(config->intfConfigSize(), 1U);
}

}  // namespace
}  // namespace Trees

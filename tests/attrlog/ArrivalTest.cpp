// Writing to a copy that is still arriving, and being told that it is whole.
#include <Vek/Dir.h>

#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

using Entities = std::vector<const Vek::Entity*>;

/// Delivers pass after pass until the far end has a copy of that class, or the root that it takes
/// over has come in step.
template <class E>
Ptr<E> handedOver(Link& link, const Ptr<E>& takenOver = nullptr) {
  const auto hasArrived = [&] {
    return takenOver ? takenOver->vekNboAttrLogSa(link.far->out()) != nullptr
                     : link.far.copy<E>() != nullptr;
  };
  while (!hasArrived() && link.near.wantsToSend()) {
    link.stepForth();
  }
  return takenOver ? takenOver : link.far.copy<E>();
}

TEST(Arrival, AnObserverEnablesEachOfThousandsOfPortsAsItComes) {
  for (const SendMode mode : bothSendModes) {
    Link link({.sendMode = mode});
    const auto config = configFactory("ptp");
    const auto copy = link.share(config);
    struct Enabler : Config::Notifiee {
      void onIntfConfig(Lorvan::IntfId intf) override {
        notifier()->intfConfig(intf)->enabledIs(true);
      }
    } enabler;
    enabler.notifierIs(copy);
    enabler.isRegisteredNotifieeIs(true);

    for (int number = 0; number < 3000; ++number) {
      config->intfConfigIs(Lorvan::IntfId(Vek::format("Et%d", number)));
    }
    link.drain();
    for (const auto& side : {config, copy}) {
      int enabled = 0;
      for (const IntfConfig& child : side->intfConfigIterator()) {
        enabled += child.enabled() ? 1 : 0;
      }
      EXPECT_EQ(enabled, 3000);
    }
  }
}

TEST(Arrival, AChildThatTheHostAsksForIsTheSourcesUnlessItRemovesThatFirst) {
  for (const bool takesOver : {false, true}) {
    Link link({.bufferLimit = 1});
    const auto config = configWith({"Et1", "Et2", "Et3"});
    for (IntfConfig& child : config->intfConfigIterator()) {
      child.dscpEventIs(7);
    }
    const auto old = takesOver ? configWith({"Et1", "Et5"}) : nullptr;
    if (old) {
      link.far->takeOver(old);
    }
    link.near->publish(config);
    const auto copy = handedOver<Config>(link, old);
    copy->intfConfigIs("Et1")->enabledIs(true);
    copy->intfConfigIs("Et2");
    copy->intfConfigDel("Et2");
    copy->intfConfigIs("Et2")->enabledIs(true);
    copy->intfConfigIs("Et3");
    copy->intfConfigDel("Et3");
    copy->intfConfigIs("Et4")->enabledIs(true);
    link.drain();

    for (const auto& side : {config, copy}) {
      ASSERT_EQ(keysOf(side->intfConfigIterator()), (Keys{"Et1", "Et2", "Et4"}));
      for (const IntfConfig& child : side->intfConfigIterator()) {
        EXPECT_TRUE(child.enabled());
        EXPECT_EQ(child.dscpEvent() == 7, child.intf() == Lorvan::IntfId("Et1"));
      }
    }
  }
}

TEST(Arrival, ChangesWaitForTheEndOfTheStateAndAreLeftAlone) {
  const End end;
  end->receive(orphan(3, "Ptp::PortDS", text("Et1") + u64(0) + u16(0), stateFollows));
  const auto copy = end.copy<PortDS>();
  copy->dscpEventIs(1);
  copy->peerPathDelayEnq(1);
  end->receive(value(3, 316, u8(9)) + value(3, 317, u8(9)) + marker(3, 263, Mark::begin) +
               value(3, 263, u32(1) + f64(9)) + marker(3, 263, Mark::end));
  EXPECT_THAT(end.takeAll(), IsEmpty());
  EXPECT_FALSE(end->isIdle());
  EXPECT_EQ(copy->dscpEvent(), 1);
  EXPECT_EQ(copy->dscpGeneral(), 9);

  end->receive(signal(3, Signal::sent));
  EXPECT_THAT(outline(end.takeAll()),
              ElementsAre("begin 263", "263", "263", "end 263", "262", "316"));
}

// A change that waits makes the copy owe its queue whole, so that no key tells which members are
// its own, when the peer offers its state anew: the state leaves every member alone, even one in
// the place that the peer's own member has at its end.
TEST(Arrival, AStateOfferedAnewLeavesAloneEveryMemberOfAQueueThatIsOwedWhole) {
  const End end({.bufferLimit = 1});
  end->receive(orphan(3, "Ptp::PortDS", text("Et1") + u64(0) + u16(0), stateFollows) +
               marker(3, 263, Mark::begin) + value(3, 263, u32(1) + f64(5)) +
               marker(3, 263, Mark::end) + signal(3, Signal::sent));
  end.takeAll();
  const auto copy = end.copy<PortDS>();
  copy->dscpEventIs(1);  // which takes the room
  copy->peerPathDelayEnq(7);
  end->receive(signal(3, Signal::again) + marker(3, 263, Mark::begin) +
               value(3, 263, u32(1) + f64(5)) + value(3, 263, u32(2) + f64(9)) +
               marker(3, 263, Mark::end) + signal(3, Signal::sent));
  end.takeAll();
  EXPECT_EQ(copy->peerPathDelayDeq(), 5);
  EXPECT_EQ(copy->peerPathDelayDeq(), 7);
}

// Nothing that a request asks for is this side's own: the state may change it, and the answer
// tells what it has come to.
TEST(Arrival, ARequestWhileTheStateArrivesIsAnsweredAfterIt) {
  const End end;
  end->receive(orphan(3, "Ptp::PortDS", text("Et1") + u64(0) + u16(0), stateFollows) +
               resendRequest(3, 316, u8(0)) + resendRequest(3, 321, u32(2) + u8(0)) +
               value(3, 316, u8(9)) + value(3, 321, u32(2) + u8(1)));
  EXPECT_THAT(end.takeAll(), IsEmpty());
  EXPECT_EQ(end.copy<PortDS>()->dscpEvent(), 9);
  end->receive(signal(3, Signal::sent));
  EXPECT_EQ(decode(end.takeAll()), (Records{{theirs(3), 316, 0, 1, 0, 0, u8(9)},
                                            {theirs(3), 321, 1, 0, 0, 0, u32(2) + u8(1)}}));
}

// Their marks are no more than the members were, so removals never give way to a full
// synchronisation, which would sweep what the peer adds meanwhile. Keys that come and go do.
TEST(Arrival, RemovalsOfMembersAreSentAsRemovalsHoweverMany) {
  for (const int count : {64, 65, 200}) {
    Link link({}, {.bufferLimit = 1});
    const auto config = configFactory("ptp");
    for (int number = 0; number < count + 14; ++number) {
      config->intfConfigIs(Lorvan::IntfId(Vek::format("Et%d", number)));
    }
    const auto copy = link.share(config);
    for (int number = 0; number < count; ++number) {
      copy->intfConfigDel(Lorvan::IntfId(Vek::format("Et%d", number)));
    }
    config->intfConfigIs("New");
    const Outline sent = outline(link.drain().back);
    EXPECT_EQ(std::ranges::count(sent, "-271"), count);
    EXPECT_EQ(std::ranges::count(sent, "begin 271"), 0);
    EXPECT_EQ(config->intfConfigSize(), 15U) << count;
    EXPECT_EQ(copy->intfConfigSize(), 15U) << count;
  }
}

TEST(Arrival, AMemberAddedToAWrappedQueueLeavesRoomForTheNext) {
  Link link({.bufferLimit = 1});
  const auto et1 = port("Et1");
  et1->peerPathDelayIs(0xffffffff, 1);
  link.near->publish(et1);
  handedOver<PortDS>(link)->peerPathDelayEnq(2);
  link.drain();
  et1->peerPathDelayEnq(3);
  link.drain();
  for (const double delay : {1, 2, 3}) {
    EXPECT_EQ(link.far.copy<PortDS>()->peerPathDelayDeq(), delay);
  }
}

TEST(Arrival, ARemovalOutlastsAnyNumberOfOthers) {
  Link link({.bufferLimit = 1});
  const auto config = hwConfigFactory("hw");
  const auto copy = hwConfigFactory("hw");
  config->delayMechanismIs("Et1", e2e_);
  copy->delayMechanismIs("Et1", e2e_);
  link.far->takeOver(copy);
  link.near->publish(config);
  handedOver<HwConfig>(link, copy)->delayMechanismDel("Et1");
  churn(*copy, 200);
  link.drain();
  EXPECT_EQ(config->delayMechanismSize() + copy->delayMechanismSize(), 0U);
}

// So many keys come and go while the copy arrives that they give way to a full synchronisation. The
// members that have yet to arrive are still the source's.
TEST(Arrival, KeysThatGiveWayWhileACopyArrivesKeepNothingFromTheSource) {
  Link link({.bufferLimit = 1});
  const auto config = hwConfigFactory("hw");
  for (int number = 0; number < 20; ++number) {
    config->delayMechanismIs(Lorvan::IntfId(Vek::format("Et%02d", number)), e2e_);
  }
  link.near->publish(config);
  const auto copy = handedOver<HwConfig>(link);
  ASSERT_LT(copy->delayMechanismSize(), 20U);
  churn(*copy, 300);
  link.drain();
  EXPECT_EQ(config->delayMechanismSize(), 20U);
  EXPECT_EQ(copy->delayMechanismSize(), 20U);
}

// The relay's peer has changed so many keys of the map while its stream stalled that it owes the
// whole map. It has still not written the key that the source removed meanwhile.
TEST(Arrival, ARemovalAtTheSourceReachesAPeerThatOwesTheWholeMap) {
  const auto config = hwConfigWith({"Et1", "Et2", "Et3", "Et4"});
  const auto relayed = Link().share(config);
  Link onward({}, {.bufferLimit = 1});
  const auto last = onward.share(relayed);
  config->delayMechanismDel("Et3");
  last->delayMechanismIs("Et1", p2p_);
  last->delayMechanismDel("Et2");
  churn(*last, 300);
  last->delayMechanismIs("Et5", p2p_);

  Link link;
  link.far->takeOver(relayed);
  link.near->publish(config);
  drainBoth(link, onward);
  for (const auto& host : {config, relayed, last}) {
    EXPECT_EQ(keysOf(host->delayMechanismIterator()), (Keys{"Et1", "Et4", "Et5"}));
    EXPECT_EQ(host->delayMechanism("Et1"), p2p_);
  }
}

// The peer removes a key before its copy arrives anew, and then changes so many others that their
// keys give way. The relay's own synchronisation, as it arrives, still names the removed key.
TEST(Arrival, ARemovalThatWasOwedWhenAStateBeganOutlastsTheKeysGivingWay) {
  const auto config = hwConfigWith({"Et1", "Et2", "Et3", "Et4"});
  const auto relayed = Link().share(config);
  Link onward({.bufferLimit = 1}, {.bufferLimit = 1});
  const auto last = onward.share(relayed);
  last->delayMechanismIs("Et1", p2p_);  // which takes the room
  last->delayMechanismDel("Et2");
  churn(*relayed, 300);

  Link link;
  link.far->takeOver(relayed);
  link.near->publish(config);
  link.drain();
  while (!adapterOf(last, onward.far)->transfer().isArriving()) {
    ASSERT_TRUE(onward.near.wantsToSend());
    onward.stepForth();
  }
  churn(*last, 300);
  drainBoth(link, onward);
  for (const auto& host : {config, relayed, last}) {
    EXPECT_EQ(keysOf(host->delayMechanismIterator()), (Keys{"Et1", "Et3", "Et4"}));
  }
}

// The peer removes a key and then changes so many others that their keys give way, before the
// relay's state arrives anew. No mark is left of the removal, so the state leaves alone every key
// that is not a member, and sets those that are.
TEST(Arrival, AStateAfterTheKeysGaveWayLeavesOutARemovedKeyAndSetsTheMembers) {
  const auto config = hwConfigWith({"Et1", "Et2", "Et3", "Et4"});
  const auto relayed = Link().share(config);
  Link onward({.bufferLimit = 1}, {.bufferLimit = 1});
  const auto last = onward.share(relayed);
  for (const char* intf : {"Et2", "Et3"}) {
    config->delayMechanismIs(intf, p2p_);  // which the relay will pass on
  }
  last->delayMechanismIs("Et1", p2p_);  // which takes the room
  last->delayMechanismDel("Et2");
  churn(*last, 300);

  Link link;
  link.far->takeOver(relayed);
  link.near->publish(config);
  link.drain();
  drainBoth(link, onward);
  for (const auto& host : {config, relayed, last}) {
    EXPECT_EQ(keysOf(host->delayMechanismIterator()), (Keys{"Et1", "Et3", "Et4"}));
    EXPECT_EQ(host->delayMechanism("Et1"), p2p_);
    EXPECT_EQ(host->delayMechanism("Et3"), p2p_);
  }
}

TEST(Arrival, APortThatAnObserverPutsBackDuringATakeOverStays) {
  const auto status = statusFactory("ptp");
  status->intfStatusIs(port("Et1"));
  const auto copy = Link().share(status);
  copy->intfStatusIs(port("Et2"));
  const auto kept = copy->intfStatus("Et1")->portDS();
  Recorder<Status> observer(copy);
  observer.reaction = [&] {
    if (!copy->intfStatus("Et1")) {
      copy->intfStatusIs(kept);
    }
  };
  Link link;
  link.far->takeOver(copy);
  link.share(status);
  observer.reaction = nullptr;
  EXPECT_EQ(keysOf(copy->intfStatusIterator()), Keys{"Et1"});
  EXPECT_EQ(copy->intfStatus("Et1")->portDS(), kept);
}

TEST(Arrival, NoEndWaitsForAnEntityThatTheOtherHasDropped) {
  const auto config = configWith({"Et1"});
  const auto relayed = Link().share(config);
  Link onward({.bufferLimit = 1});
  onward.far->unpublish(onward.share(relayed));
  config->ttlIs(9);
  Link link;
  link.far->takeOver(relayed);
  link.near->publish(config);
  drainBoth(link, onward);
  EXPECT_TRUE(onward.near->isIdle());

  Link other({.bufferLimit = 1});
  other.near->publish(config);
  const auto copy = handedOver<Config>(other);
  while (!copy->intfConfig("Et1")) {
    other.stepForth();
  }
  copy->intfConfig("Et1")->enabledIs(true);
  other.near->unpublish(config->intfConfig("Et1"));
  other.drain();
}

// The last host's write finds its value already at the relay, and reaches it while a take-over
// brings the source's older value there. It is still a write, and must win on every host.
TEST(Arrival, AWriteThatFindsItsValueAtARelaySurvivesATakeOverThere) {
  const auto config = configWith({"Et1"});
  const auto relayed = Link().share(config);
  Link onward;
  const auto last = onward.share(relayed);
  config->intfConfig("Et1")->announceReceiptTimeoutIs(5);   // while the relay is away
  relayed->intfConfig("Et1")->announceReceiptTimeoutIs(9);  // not yet at the last host
  last->intfConfig("Et1")->announceReceiptTimeoutIs(9);
  Link link({.bufferLimit = 1});
  link.far->takeOver(relayed);
  link.near->publish(config);
  while (!relayed->vekNboAttrLogSa(link.far->out())) {
    link.stepForth();
  }
  ASSERT_TRUE(adapterOf(relayed, link.far)->transfer().isArriving());
  onward.stepBack();
  drainBoth(link, onward);
  for (const auto& host : {config, relayed, last}) {
    EXPECT_EQ(host->intfConfig("Et1")->announceReceiptTimeout(), 9);
  }
}

// The relay passes the child on as one whose state follows, so the last host's write is kept.
TEST(Arrival, AWriteToAChildWhoseStateStillArrivesAtARelayWinsOnEveryHost) {
  const auto config = configWith({"Et1"});
  const auto relayed = Link().share(config);
  Link onward;
  const auto last = onward.share(relayed);
  config->intfConfigIs("Et2")->announceReceiptTimeoutIs(5);  // while the relay is away
  Link link({.bufferLimit = 1});
  link.far->takeOver(relayed);
  link.near->publish(config);
  link.stepForth();
  onward.drain();  // the relay's offer and its answer: the child goes on as soon as it comes
  while (!relayed->intfConfig("Et2")) {
    link.stepForth();
  }
  while (!last->intfConfig("Et2")) {
    ASSERT_TRUE(onward.near.wantsToSend());
    onward.stepForth();
  }
  last->intfConfig("Et2")->announceReceiptTimeoutIs(9);
  link.drain();  // the source's 5 reaches the relay before the last host's 9 does
  drainBoth(link, onward);
  for (const auto& host : {config, relayed, last}) {
    EXPECT_EQ(host->intfConfig("Et2")->announceReceiptTimeout(), 9);
  }
}

TEST(Arrival, AWriteBehindARelaySurvivesItsTakeOver) {
  const auto config = configWith({"Et1"});
  const auto relayed = Link().share(config);
  Link onward;
  const auto last = onward.share(relayed);
  last->intfConfig("Et1")->dscpEventIs(1);  // which the source never hears of
  onward.drain();

  Link link;
  link.far->takeOver(relayed);
  link.near->publish(config);
  link.drain();
  last->intfConfig("Et1")->dscpEventIs(2);
  drainBoth(link, onward);
  EXPECT_EQ(last->intfConfig("Et1")->dscpEvent(), 2);
  EXPECT_EQ(config->intfConfig("Et1")->dscpEvent(), 2);
  EXPECT_EQ(onward.far.wholes.size(), 1U);
}

// The relay's peer is sending a child that it has made anew when the source's state for that child
// arrives at the relay in full. The peer's values are its writes, and so is what it writes next,
// whether its state is still on the way or has all gone.
TEST(Arrival, AStateThatReachesARelayWhileItsPeerSendsANewChildCrossesNoWriteOfThePeer) {
  for (const bool writesOnTheWay : {true, false}) {
    const auto config = configWith({"Et1"});
    config->intfConfig("Et1")->announceReceiptTimeoutIs(5);
    const auto relayed = Link().share(config);
    Link onward({}, {.bufferLimit = 1});
    const auto last = onward.share(relayed);
    last->intfConfigDel("Et1");
    last->intfConfigIs("Et1");
    onward.stepBack();
    ASSERT_FALSE(relayed->intfConfig("Et1")) << "the new child has not reached the relay yet";
    onward.stepBack();
    ASSERT_TRUE(relayed->intfConfig("Et1"));
    ASSERT_TRUE(onward.far.wantsToSend()) << "the new child's state has not all gone yet";

    Link link;
    link.far->takeOver(relayed);
    link.near->publish(config);
    const auto write = [&] { last->intfConfig("Et1")->announceReceiptTimeoutIs(9); };
    if (writesOnTheWay) {
      write();
    }
    link.drain();
    while (onward.far.wantsToSend()) {
      onward.stepBack();
    }
    if (!writesOnTheWay) {
      write();
    }
    drainBoth(link, onward);
    for (const auto& host : {config, relayed, last}) {
      EXPECT_EQ(host->intfConfig("Et1")->announceReceiptTimeout(), 9) << writesOnTheWay;
    }
  }
}

// The same when the peer's new child takes the place of the relay's, since a full synchronisation
// of their parent names it with a new identifier: the relay binds its own child to that, and what
// the peer sends of it is a write as well.
TEST(Arrival, AStateThatReachesARelayWhileItsPeerReplacesAChildCrossesNoWriteOfThePeer) {
  const auto config = configWith({"Et1"});
  const auto relayed = Link().share(config);
  Link onward({}, {.bufferLimit = 1});
  const auto last = onward.share(relayed);
  config->intfConfig("Et1")->announceReceiptTimeoutIs(5);  // which the relay will pass on
  last->intfConfig("Et1")->enabledIs(true);  // goes out at once, and what follows waits for room
  for (int number = 0; number < 200; ++number) {  // keys enough to give way to a full one
    last->intfConfigDel(last->intfConfigIs(Lorvan::IntfId(Vek::format("X%d", number)))->intf());
  }
  last->intfConfigDel("Et1");
  last->intfConfigIs("Et1")->announceReceiptTimeoutIs(9);
  const Ptr<IntfConfig> before = relayed->intfConfig("Et1");
  while (!testing::Value(outline(onward.stepBack()), testing::Contains("end 271"))) {
    ASSERT_TRUE(onward.far.wantsToSend());
  }
  ASSERT_EQ(relayed->intfConfig("Et1"), before) << "the relay has kept its child";
  ASSERT_TRUE(onward.far.wantsToSend()) << "the new child's state has not all gone yet";

  Link link;
  link.far->takeOver(relayed);
  link.near->publish(config);
  link.drain();
  drainBoth(link, onward);
  for (const auto& host : {config, relayed, last}) {
    EXPECT_EQ(host->intfConfig("Et1")->announceReceiptTimeout(), 9);
  }
}

TEST(Arrival, AWriteToAChildSurvivesAFullSynchronisationOfItsParent) {
  Link link({.bufferLimit = 1});
  const auto config = configWith({"Et1"});
  const auto copy = link.share(config);
  for (int number = 0; number < 200; ++number) {
    config->intfConfigDel(config->intfConfigIs(Lorvan::IntfId(Vek::format("X%d", number)))->intf());
  }
  while (!testing::Value(outline(link.stepForth()), testing::Contains("begin 271"))) {
    ASSERT_TRUE(link.near.wantsToSend());
  }
  copy->intfConfig("Et1")->enabledIs(true);
  link.drain();
  EXPECT_TRUE(config->intfConfig("Et1")->enabled());
  EXPECT_TRUE(copy->intfConfig("Et1")->enabled());
}

TEST(Whole, IsToldOnceOfWhatWasPublishedAndMarksItsEntry) {
  Link link({.bufferLimit = 1});
  const auto status = statusFactory("ptp");
  const auto et1 = port("Et1");
  et1->initializedIs(true);
  status->intfStatusIs(et1);
  const auto copy = statusFactory("ptp");
  const auto directory = Vek::make<Vek::Dir>();
  const auto entry = directory->entryIs(copy);
  link.far->takeOver(copy);
  link.near->publish(status);
  while (link.far.wholes.empty() && link.near.wantsToSend()) {
    EXPECT_EQ(entry->state(), Vek::Dir::Entry::State::local);
    link.stepForth();
  }
  EXPECT_TRUE(copy->intfStatus("Et1")->portDS()->initialized());
  EXPECT_EQ(entry->state(), Vek::Dir::Entry::State::synchronised);

  link.near->publish(status, Flag::readOnlyProxy);
  link.near->publish(et1);
  link.drain();
  link.far->receive(signal(3, Signal::whole));
  EXPECT_EQ(link.far.wholes, (Entities{copy.ptr(), link.far.copy<PortDS>().ptr()}));
}

TEST(Whole, ComesInBytesProportionalToTheStateHoweverBusyThePorts) {
  constexpr std::size_t count = 256;
  Link link({.bufferLimit = 256});
  const auto status = statusFactory("ptp");
  std::vector<Ptr<PortDS>> ports;
  while (ports.size() < count) {
    ports.push_back(portDSFactory(Lorvan::IntfId(Vek::format("Et%zu", ports.size())), {}));
    status->intfStatusIs(ports.back());
  }
  link.near->publish(status);
  for (std::size_t bytes = 0; link.far.wholes.empty(); bytes += link.stepForth().size()) {
    ASSERT_LT(bytes, count * 2800);  // one and a half times what they take at rest
    for (const Ptr<PortDS>& busy : ports) {
      busy->syncMessagesSentInc();
    }
    const auto clock = defaultDSFactory();
    clock->ttlIs(9);
    status->defaultDSIs(clock);
  }
  EXPECT_EQ(link.far.copy<Status>()->intfStatusSize(), count);
  EXPECT_EQ(link.far.copy<Status>()->defaultDS()->ttl(), 9);
}

TEST(Whole, IsToldOnwardOfACopyThatCameOnlyBecauseItWasReferredTo) {
  const auto status = statusFactory("ptp");
  status->defaultDSIs(defaultDSFactory());
  Link first;
  first.share(status);
  Link onward;
  onward.near->publish(first.far.copy<DefaultDS>());
  onward.drain();
  EXPECT_EQ(onward.far.wholes, Entities{onward.far.copy<DefaultDS>().ptr()});
}

// The relay's stream ends while its copy arrives, or after the root's own state and before its
// child's: either way the copy is not whole, and so no peer onward is told that it is.
TEST(Whole, IsNotToldOfACopyThatWasCutShortUntilThatIsTakenOver) {
  for (const bool afterRoot : {false, true}) {
    const auto config = configWith({"Et1"});
    config->intfConfig("Et1")->announceReceiptTimeoutIs(5);
    Link broken({.bufferLimit = 1});
    broken.near->publish(config);
    const auto relayed = handedOver<Config>(broken);
    while (afterRoot && adapterOf(relayed, broken.far)->transfer().isArriving()) {
      ASSERT_TRUE(broken.near.wantsToSend());
      broken.stepForth();
    }
    if (afterRoot) {
      ASSERT_TRUE(relayed->intfConfig("Et1"));
      ASSERT_NE(relayed->intfConfig("Et1")->announceReceiptTimeout(), 5) << "the child has arrived";
    }
    broken.far->receiveEnd();
    EXPECT_THAT(broken.far.takeErrors(), ElementsAre(HasSubstr("middle of a synchronisation")));

    Link onward;
    const auto last = onward.share(relayed);
    EXPECT_THAT(onward.far.wholes, IsEmpty()) << afterRoot;

    Link link;
    link.far->takeOver(relayed);
    link.near->publish(config);
    drainBoth(link, onward);
    EXPECT_EQ(onward.far.wholes, Entities{last.ptr()});
    ASSERT_TRUE(last->intfConfig("Et1"));
    EXPECT_EQ(last->intfConfig("Et1")->announceReceiptTimeout(), 5);
  }
}

// A line of four hosts. The second relay has sent the root's own state onward, and is still sending
// the clock that it refers to, when its copy arrives anew from the first relay, which has taken the
// source's over and refers to a new copy of the clock. The last host must not hear that its copy
// is whole before that state has reached it.
TEST(Whole, IsNotToldOnwardWhileTheRelaysCopyArrivesAnew) {
  const auto status = statusFactory("ptp");
  const auto clock = defaultDSFactory();
  status->defaultDSIs(clock);
  const auto first = Link().share(status);
  Link middle;
  const auto second = middle.share(first);
  clock->ttlIs(9);  // while the first relay is away

  Link onward({.bufferLimit = 1});
  onward.near->publish(second);
  const auto isRootSent = [](const Record& record) {
    return record.entity == 3 && record.attribute == 139 && record.body == u8(1);
  };
  for (Records sent; std::ranges::none_of(sent, isRootSent);) {
    ASSERT_TRUE(onward.near.wantsToSend());
    sent = decode(onward.stepForth());
  }
  ASSERT_THAT(onward.far.wholes, IsEmpty()) << "the clock is still to come";
  const auto last = onward.far.copy<Status>();

  Link link;
  link.far->takeOver(first);
  link.near->publish(status);
  link.drain();
  while (!adapterOf(second, middle.far)->transfer().isArriving()) {
    ASSERT_TRUE(middle.near.wantsToSend());
    middle.stepForth();
  }
  for (int step = 0; step < End::maxSteps && onward.near.wantsToSend(); ++step) {
    onward.stepForth();
    onward.stepBack();
  }
  EXPECT_THAT(onward.far.wholes, IsEmpty());

  drainBoth(middle, onward);
  ASSERT_EQ(onward.far.wholes, Entities{last.ptr()});
  EXPECT_EQ(last->defaultDS()->ttl(), 9);
}

// The source refers to a clock that the relay has lent it, while the relay lets the clock go: that
// record of the root's state crosses the release, and comes again after the signal sent, with a
// clock of the source's own. Meanwhile the relay has passed its copy on, and learnt that the stream
// onward ends. It need not tell the last host that the copy is whole; if it does, the clock must be
// there.
TEST(Whole, IsNotToldOnwardWithoutAReferenceThatCrossedARelease) {
  const auto status = statusFactory("ptp");
  Link link;
  const auto lent = defaultDSFactory();
  lent->priority1Is(7);
  const auto borrowed = lendClock(link, lent);
  ASSERT_TRUE(borrowed);
  status->defaultDSIs(borrowed);
  link.near->publish(status);
  link.far->unpublish(lent);
  link.stepForth();  // the root's state, with the signal sent
  const auto relayed = link.far.copy<Status>();
  ASSERT_TRUE(relayed);
  ASSERT_FALSE(relayed->defaultDS()) << "the reference has crossed the release";

  Link onward;
  std::vector<bool> hasClockWhenWhole;
  onward.far->wholeHandlerIs([&](const Ptr<Vek::Entity>& copy) {
    const auto whole = Vek::dynamicCast<Status>(copy);
    hasClockWhenWhole.push_back(whole->defaultDS() && whole->defaultDS()->priority1() == 7);
  });
  onward.near->publish(relayed);
  onward.stepForth();
  onward.far->finish();
  onward.stepBack();
  link.drain();
  ASSERT_TRUE(relayed->defaultDS());
  EXPECT_EQ(relayed->defaultDS()->priority1(), 7);

  onward.drain();
  EXPECT_FALSE(onward.near->isOpen());
  EXPECT_THAT(hasClockWhenWhole, testing::Each(true));
  EXPECT_LE(hasClockWhenWhole.size(), 1U);
}

// A line of four hosts. The first relay has told the second that its copy is whole. Its own copy
// then arrives anew from the source, which it passes on after again, but that stream is cut short:
// its copy is partial, and so is the second relay's however much the first has sent. A host that
// the second relay publishes to must not hear that its copy is whole until the state has come.
TEST(Whole, IsNotToldOnwardOfACopyThatTheRelayBeforeGotOnlyInPart) {
  const auto status = statusFactory("ptp");
  const auto clock = defaultDSFactory();
  status->defaultDSIs(clock);
  const auto first = Link().share(status);
  Link middle;
  const auto second = middle.share(first);
  ASSERT_EQ(middle.far.wholes, Entities{second.ptr()});
  clock->ttlIs(9);  // while the first relay is away

  Link broken({.bufferLimit = 1});
  broken.far->takeOver(first);
  broken.near->publish(status);
  for (auto adapter = adapterOf(first, broken.far); !adapter || !adapter->transfer().isArriving();
       adapter = adapterOf(first, broken.far)) {
    ASSERT_TRUE(broken.near.wantsToSend());
    broken.stepForth();
  }
  broken.far->receiveEnd();
  EXPECT_THAT(broken.far.takeErrors(), ElementsAre(HasSubstr("middle of a synchronisation")));
  ASSERT_NE(first->defaultDS()->ttl(), 9) << "the clock's state has yet to come";

  middle.drain();
  Link onward;
  const auto last = onward.share(second);
  EXPECT_THAT(onward.far.wholes, IsEmpty());

  Link link;
  link.far->takeOver(first);
  link.near->publish(status);
  link.drain();
  drainBoth(middle, onward);
  EXPECT_EQ(middle.far.wholes, Entities{second.ptr()}) << "told once";
  ASSERT_EQ(onward.far.wholes, Entities{last.ptr()});
  EXPECT_EQ(last->defaultDS()->ttl(), 9);
}

// A line of four hosts. The source's status refers to a port whose delays are a queue. The first
// relay passes the port on as it comes, and its stream from the source is cut after the port's
// plain values and before its queue. Its copy of the port stays partial, and so does the second
// relay's, although the first ends the state there with sent, since nothing more arrives. A host
// that the second relay publishes the port to must not hear that its copy is whole; nor does the
// second relay's handler hear of the port at all, which it has not been offered.
TEST(Whole, IsNotToldOnwardOfAReferredCopyThatTheRelayBeforeGotOnlyInPart) {
  const auto status = statusFactory("ptp");
  const auto et1 = port("Et1");
  et1->peerPathDelayEnq(1.5);
  status->intfStatusIs(et1);
  const auto delays = [](const PortDS& copy) { return copy.peerPathDelaySize(); };

  Link broken({.bufferLimit = 1});
  broken.near->publish(status);
  deliverUpTo("orphan", broken.near, broken.far);
  const auto relayed = broken.far.copy<Status>();
  ASSERT_TRUE(relayed);
  Link middle;
  middle.near->publish(relayed);
  middle.drain();
  deliverUpTo("end 264", broken.near, broken.far);  // the port status, which names the port
  ASSERT_TRUE(broken.far.copy<PortDS>());
  middle.drain();
  broken.far->receiveEnd();
  EXPECT_THAT(broken.far.takeErrors(), ElementsAre(HasSubstr("middle of")));
  ASSERT_EQ(delays(*broken.far.copy<PortDS>()), 0U) << "the queue has yet to come";

  middle.drain();
  const auto second = middle.far.copy<PortDS>();
  ASSERT_TRUE(second);
  ASSERT_EQ(delays(*second), 0U);
  EXPECT_THAT(middle.far.wholes, IsEmpty());
  Link onward;
  const auto last = onward.share(second);
  EXPECT_THAT(onward.far.wholes, IsEmpty()) << delays(*last) << " delays";
}

// A relay passes a state on to the host's own entity, and the host unpublishes that before the
// state has ended. The entity is no copy, and nothing more arrives for it: published again, it is
// whole on the peer as before.
TEST(Whole, IsToldOfTheHostsOwnEntityAfterAStateThatPassedOnToItWasCutShort) {
  End end;
  const auto config = configWith({"Et1"});
  end->publish(config);
  EXPECT_THAT(outline(end.takeAll()), testing::Contains("whole"));
  end->receive(signal(theirs(3), Signal::again));
  end->unpublish(config);
  end.takeAll();
  end->publish(config);
  EXPECT_THAT(outline(end.takeAll()), testing::Contains("whole"));
}

// The relay's stream from the source ends while its copy of the configuration arrives, before Et1
// has come. The last host, which has the relay's copy, takes its copy over from the source directly
// while the relay's stream stays: what arrives passes on to the relay, after again. The relay stops
// publishing to the last host, or that stream is cut, before that state has come. The relay's copy
// is still cut short, so a host that the relay publishes it to next is not told that it is whole.
TEST(Whole, IsNotToldOfARelaysCutShortCopyOnceAStatePassingOnToItStops) {
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "the stream to the last host is cut" : "the relay unpublishes");
    const auto config = configWith({"Et1"});
    Link broken({.bufferLimit = 1});
    broken.near->publish(config);
    while (!broken.far.copy<Config>()) {
      ASSERT_TRUE(broken.near.wantsToSend());
      broken.stepForth();
    }
    const auto relayed = broken.far.copy<Config>();
    broken.far->receiveEnd();
    EXPECT_THAT(broken.far.takeErrors(), ElementsAre(HasSubstr("middle of a synchronisation")));
    ASSERT_FALSE(relayed->intfConfig("Et1"));

    Link toLast;
    const auto last = toLast.share(relayed);
    EXPECT_THAT(toLast.far.wholes, IsEmpty());
    Link direct({.bufferLimit = 1});
    direct.far->takeOver(last);
    direct.near->publish(config);
    while (!(adapterOf(last, direct.far) && adapterOf(last, direct.far)->transfer().isArriving())) {
      ASSERT_TRUE(direct.near.wantsToSend());
      direct.stepForth();
    }
    EXPECT_THAT(outline(toLast.stepBack()), testing::Contains("passesOn"));
    if (cut) {
      toLast.near->receiveEnd();
      toLast.far->receiveEnd();
      toLast.near.takeErrors();
      toLast.far.takeErrors();
    } else {
      toLast.near->unpublish(relayed);
    }
    ASSERT_FALSE(relayed->intfConfig("Et1"));

    Link onward;
    onward.share(relayed);
    EXPECT_THAT(onward.far.wholes, IsEmpty());

    direct.drain();
    toLast.drain();
    EXPECT_EQ(direct.near.takeErrors(), Errors{});
    EXPECT_EQ(direct.far.takeErrors(), Errors{});
    EXPECT_EQ(toLast.far.takeErrors(), Errors{});
  }
}

}  // namespace
}  // namespace Trees

// A relay whose stream is finished while it owes the peer the word that an entity is whole. What it
// then tells the peer is whole must hold what the source had published, down to the entities that
// a copy refers to, and no more than that is sent for the word's sake.
#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

// The source has a foreign master, which the relay passes on, and then publishes a status whose
// port keys its map by that master. The master's address was written while its sending was
// suspended, so that its record follows the status's introduction, within the status's state. The
// last host finishes its stream once the relay has the copy, and the address reaches the relay only
// after that; the relay's copy of the master was whole long before.
TEST(FinishingRelay, PassesOnTheEntitiesThatTheCopyWhichItCallsWholeRefersTo) {
  const Lorvan::IpAddr address(149, 93, 68, 217);
  Link fromSource({.bufferLimit = 1});
  Link onward;
  fromSource.far->entityHandlerIs([&](const Ptr<Vek::Entity>& copy) {
    fromSource.far.copies.push_back(copy);
    if (Vek::dynamicCast<Status>(copy) || Vek::dynamicCast<ForeignMasterDS>(copy)) {
      onward.near->publish(copy);
    }
  });
  std::vector<Lorvan::IpAddr> addressesWhenWhole;  // of the master that the last host's port keys
  onward.far->wholeHandlerIs([&](const Ptr<Vek::Entity>& copy) {
    if (const auto status = Vek::dynamicCast<Status>(copy)) {
      const auto member = status->intfStatus("Et0")->foreignMasterDSIterator();
      ASSERT_TRUE(member);
      addressesWhenWhole.push_back(member->fwkKey()->foreignMasterIpAddr());
    }
  });
  const auto master = foreignMasterDSFactory();
  fromSource.near->publish(master);
  drainBoth(fromSource, onward);

  const auto adapter = adapterOf(master, fromSource.near);
  adapter->notificationFlagsIs(adapter->vek_bitSet() | Flag::sendSuspended);
  master->foreignMasterIpAddrIs(address);
  adapter->notificationFlagsIs(adapter->vek_bitSet() & ~Flag::sendSuspended);
  const auto status = statusFactory("ptp");
  status->intfStatusIs(port("Et0"))->foreignMasterDSIs(master, true);
  fromSource.near->publish(status);
  deliverUpTo("orphan", fromSource.near, fromSource.far);
  ASSERT_TRUE(fromSource.far.copy<Status>());
  onward.far->finish();
  onward.stepBack();  // the relay learns of the finish
  fromSource.drain();
  onward.drain();

  ASSERT_EQ(fromSource.far.copy<ForeignMasterDS>()->foreignMasterIpAddr(), address);
  EXPECT_THAT(addressesWhenWhole, ElementsAre(address));
}

// The relay has passed the source's port on, and publishes its copy of the status that the port
// makes its port status of as that copy arrives; the stream onward has no room then, so the status
// waits for its introduction. The last host finishes the stream before that, and only then does
// the port's residence time reach the relay, written at the source before the status and sent
// after its introduction. The word that the status is whole, once the relay's copy is, covers that
// time, since the status refers to the port.
TEST(FinishingRelay, PassesOnTheEntitiesThatACopyWaitingForRoomRefersTo) {
  constexpr U64 residence = 9892586318621243039U;
  Link fromSource({.bufferLimit = 1});
  Link onward({.bufferLimit = 1});
  fromSource.far->entityHandlerIs([&](const Ptr<Vek::Entity>& copy) {
    fromSource.far.copies.push_back(copy);
    if (!copy->parent()) {
      onward.near->publish(copy);
    }
  });
  std::vector<U64> residencesWhenWhole;  // of the port that the last host's port status is made of
  onward.far->wholeHandlerIs([&](const Ptr<Vek::Entity>& copy) {
    if (const auto status = Vek::dynamicCast<Status>(copy)) {
      const auto intf = status->intfStatus("Et0");
      ASSERT_TRUE(intf && intf->portDS());
      residencesWhenWhole.push_back(intf->portDS()->minGptpResidenceTime());
    }
  });
  const auto source = port("Et0");
  fromSource.near->publish(source);
  drainBoth(fromSource, onward);
  ASSERT_EQ(onward.far.copies.size(), 1U);

  const auto adapter = adapterOf(source, fromSource.near);
  adapter->notificationFlagsIs(adapter->vek_bitSet() | Flag::sendSuspended);
  source->minGptpResidenceTimeIs(residence);
  adapter->notificationFlagsIs(adapter->vek_bitSet() & ~Flag::sendSuspended);
  const auto status = statusFactory("ptp");
  status->intfStatusIs(source);
  fromSource.near->publish(status);
  onward.near->publish(defaultDSFactory());  // fills the output onward
  deliverUpTo("orphan", fromSource.near, fromSource.far);
  ASSERT_TRUE(fromSource.far.copy<Status>());
  ASSERT_EQ(fromSource.far.copy<PortDS>()->minGptpResidenceTime(), 0U);
  onward.far->finish();
  onward.stepBack();  // the relay learns of the finish
  fromSource.drain();
  ASSERT_EQ(fromSource.far.copy<PortDS>()->minGptpResidenceTime(), residence);
  onward.drain();

  EXPECT_FALSE(onward.near->isOpen());
  EXPECT_FALSE(onward.far->isOpen());
  EXPECT_THAT(residencesWhenWhole, ElementsAre(residence));
}

// The relay puts its copy's clock back while the source lets its own go, so that the reference
// crosses the release. The relay finishes, the clock is its own from then on, and it introduces
// the clock again to send the reference anew, which owes the source the word whole. The clock is
// whole here, so no change of the copy can belong to its state: a change that comes after the
// finish is not sent, however long the word takes.
TEST(FinishingRelay, TakesOnNoLaterChangeForTheWordWholeOfAnEntityThatIsWholeHere) {
  Link link({.bufferLimit = 1}, {.bufferLimit = 1});
  const auto source = statusFactory("ptp");
  source->defaultDSIs(defaultDSFactory());  // which only the status holds
  const auto relayed = link.share(source);
  const auto clock = relayed->defaultDS();
  relayed->defaultDSIs(nullptr);
  deliverUpTo("260", link.far, link.near);
  ASSERT_FALSE(source->defaultDS());
  relayed->defaultDSIs(clock);
  link.far->finish();
  deliverUpTo("release", link.near, link.far);
  deliverUpTo("orphan", link.far, link.near);

  relayed->tcTimestampMaskIs(5);
  const Outline rest = outline(link.drain().back);

  ASSERT_THAT(rest, testing::Contains("referredWhole"))
      << "the word was owed when the mask changed";
  ASSERT_TRUE(source->defaultDS());
  EXPECT_EQ(source->tcTimestampMask(), 0xFFFFFFFFFFFFFFFF);
  EXPECT_FALSE(link.near->isOpen());
  EXPECT_FALSE(link.far->isOpen());
}

}  // namespace
}  // namespace Trees

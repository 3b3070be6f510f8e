// A record that names the peer's entity may cross that entity's release on the wire.
#include <Ptp/Ptp.h>
#include <gtest/gtest.h>

#include "tests/support/Link.h"

namespace Ptp {
namespace {

struct CrossedRelease : testing::Test {
  CrossedRelease() {
    const auto clock = defaultDSFactory();
    clock->priority1Is(7);
    source->defaultDSIs(clock);
    const auto master = foreignMasterDSFactory();
    master->updateTimeIs(2.5);
    source->intfStatusIs(portDSFactory("Et1", {}))->foreignMasterDSIs(master, true);
    copy = link.share(source);
  }

  Vek::Ptr<Status> source = statusFactory("status");
  Support::Link link;
  Vek::Ptr<Status> copy;
};

TEST_F(CrossedRelease, WhatTheCopyDropsAndTakesBackArrivesAsItsOwn) {
  const auto clock = copy->defaultDS();
  const auto port = copy->intfStatus("Et1")->portDS();
  const auto master = link.far.copy<ForeignMasterDS>();
  copy->defaultDSIs(nullptr);
  copy->defaultDSIs(clock);
  copy->intfStatusDel("Et1");
  copy->intfStatusIs(port)->foreignMasterDSIs(master, true);
  link.drain();

  ASSERT_TRUE(source->defaultDS());
  EXPECT_EQ(source->defaultDS()->priority1(), 7);
  const auto child = source->intfStatus("Et1");
  ASSERT_TRUE(child);
  ASSERT_EQ(child->foreignMasterDSSize(), 1U);
  ASSERT_TRUE(child->foreignMasterDSIterator()->fwkKey());
  EXPECT_EQ(child->foreignMasterDSIterator()->fwkKey()->updateTime(), 2.5);
}

// The release reaches the copy after its finish record, and before the peer's, which the record
// that it owes again must then precede. Whichever end finishes, and in whatever steps.
TEST_F(CrossedRelease, IsAnsweredAfterTheFinishRecord) {
  for (const bool copyFinishes : {true, false}) {
    for (const std::size_t step : {SIZE_MAX, std::size_t{1}}) {
      SCOPED_TRACE(testing::Message() << copyFinishes << " " << step);
      const auto source = statusFactory("status");
      {
        const auto clock = defaultDSFactory();
        clock->priority1Is(7);
        source->defaultDSIs(clock);
      }
      Support::Link link;
      const auto copy = link.share(source);
      const auto held = copy->defaultDS();
      copy->defaultDSIs(nullptr);
      copy->defaultDSIs(held);
      (copyFinishes ? link.far : link.near)->finish();
      for (int i = 0;
           i < Support::End::maxSteps && (link.near.wantsToSend() || link.far.wantsToSend()); ++i) {
        link.stepBack(step);
        link.stepForth(step);
      }
      EXPECT_FALSE(link.near->isOpen());
      EXPECT_FALSE(link.far->isOpen());
      ASSERT_TRUE(source->defaultDS());
      EXPECT_EQ(source->defaultDS()->priority1(), 7);
    }
  }
}

TEST_F(CrossedRelease, AReferenceThatHadArrivedIsNotSentAgain) {
  const auto keepsItAlive = source->defaultDS();
  const auto clock = copy->defaultDS();
  copy->defaultDSIs(nullptr);
  copy->defaultDSIs(clock);
  link.drain();

  link.near->unpublish(const_cast<DefaultDS*>(keepsItAlive.ptr()));
  EXPECT_TRUE(link.drain().back.empty());
  EXPECT_EQ(source->defaultDS(), keepsItAlive);
}

// The copy's own data set, which only its copy of the status made it send, leaves as the source
// unpublishes the status, after the copy's finish record; the source names it again as it
// publishes the status anew.
TEST(CrossedReleaseAtTheEnd, OfAnEntityOfTheFinishedEnd) {
  for (const std::size_t step : {SIZE_MAX, std::size_t{1}}) {
    SCOPED_TRACE(step);
    const auto source = statusFactory("status");
    source->intfStatusIs(portDSFactory("Et1", {}));
    Support::Link link;
    link.share(source)->intfStatus("Et1")->foreignMasterDSIs(foreignMasterDSFactory(), true);
    link.far.copy<ForeignMasterDS>();
    link.drain();
    ASSERT_EQ(source->intfStatus("Et1")->foreignMasterDSSize(), 1U);
    link.far.copies.clear();
    link.far->finish();
    link.near->unpublish(source);
    link.near->publish(source);
    for (int i = 0;
         i < Support::End::maxSteps && (link.near.wantsToSend() || link.far.wantsToSend()); ++i) {
      link.stepBack(step);
      link.stepForth(step);
    }
    EXPECT_FALSE(link.near->isOpen());
    EXPECT_FALSE(link.far->isOpen());
    const auto copy = link.far.copy<Status>();
    ASSERT_TRUE(copy && copy->intfStatus("Et1"));
    EXPECT_EQ(copy->intfStatus("Et1")->foreignMasterDSSize(), 1U);
    EXPECT_EQ(link.far.wholes.back(), copy.ptr());
  }
}

}  // namespace
}  // namespace Ptp

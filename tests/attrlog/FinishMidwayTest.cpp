// An end finishes while a state is still arriving, or while the peer lends it a record; and a link
// with lent records in its trees is cut and taken over on a new one. Once every stream has closed
// or drained, each copy equals its source, or an error says why not.
#include <random>

#include "tests/attrlog/Lent.h"

namespace Trees {
namespace {

std::string stateOf(const Status& status) {
  using std::to_string;
  std::string state =
      "enabled " + to_string(status.enabled()) + " mask " + to_string(status.tcTimestampMask());
  state +=
      status.defaultDS() ? " clock " + to_string(status.defaultDS()->priority1()) : " no clock";
  for (auto intf = status.intfStatusIterator(); intf; ++intf) {
    state += " [" + std::string(intf->fwkKey().stringValue().view()) + " max " +
             to_string(intf->maxForeignRecords());
    std::multiset<std::string> masters;
    for (auto member = intf->foreignMasterDSIterator(); member; ++member) {
      masters.insert(std::string(member->value() ? "t/" : "f/") +
                     (member->fwkKey()
                          ? to_string(member->fwkKey()->foreignMasterAnnounceMessages())
                          : std::string("null")));
    }
    for (const std::string& master : masters) {
      state += " " + master;
    }
    state += "]";
  }
  return state;
}

Ptr<Status> sourceTree(int ports) {
  Ptr<Status> status = statusFactory("ptp");
  status->defaultDSIs(defaultDSFactory());
  status->tcTimestampMaskIs(5);
  for (int index = 1; index <= ports; ++index) {
    const auto intf = status->intfStatusIs(port(("Et" + std::to_string(index)).c_str()));
    intf->maxForeignRecordsIs(4);
    const auto master = foreignMasterDSFactory();
    master->foreignMasterAnnounceMessagesIs(10 + index);
    intf->foreignMasterDSIs(master, true);
  }
  return status;
}

void stepAtRandom(Link& link, std::mt19937& random) {
  const std::size_t sizes[] = {1, 1 + random() % 30, SIZE_MAX};
  const std::size_t size = sizes[random() % 3];
  random() % 2 == 0 ? (void)link.stepForth(size) : (void)link.stepBack(size);
}

enum class Finisher { source, copy, both };

// The copy's host writes to what has arrived, and then one end or both finish, while the source's
// state is still on its way. Each end sends what it owes before its finish record, so nothing is
// lost: both close, without an error, with the same tree.
TEST(FinishMidway, AFinishDuringAStatesArrivalLosesNothing) {
  int failures = 0;
  for (const std::size_t limit : {std::size_t{1}, std::size_t{30}, SIZE_MAX}) {
    for (const Finisher finisher : {Finisher::source, Finisher::copy, Finisher::both}) {
      for (unsigned seed = 1; seed <= 40 && failures < 6; ++seed) {
        std::mt19937 random(seed);
        const unsigned finishAt = random() % 60;
        SCOPED_TRACE(testing::Message() << "limit " << limit << " finisher " << int(finisher)
                                        << " seed " << seed << " at " << finishAt);
        Link link({.bufferLimit = limit}, {.bufferLimit = limit});
        const auto source = sourceTree(6);
        link.near->publish(source);
        bool finished = false;
        for (unsigned step = 0;
             step < 200000 && (!finished || link.near.wantsToSend() || link.far.wantsToSend());
             ++step) {
          if (step == finishAt) {
            if (const auto copy = link.far.copy<Status>()) {
              for (auto intf = copy->intfStatusIterator(); intf; ++intf) {
                intf->maxForeignRecordsIs(9);
              }
              copy->enabledIs(true);
            }
            if (finisher != Finisher::copy) {
              link.near->finish();
            }
            if (finisher != Finisher::source) {
              link.far->finish();
            }
            finished = true;
          }
          stepAtRandom(link, random);
        }
        const Errors errors = errorsOf({&link.near, &link.far});
        const auto copy = link.far.copy<Status>();
        ASSERT_TRUE(copy);
        EXPECT_FALSE(link.near->isOpen());
        EXPECT_FALSE(link.far->isOpen());
        EXPECT_EQ(errors, Errors{});
        EXPECT_EQ(stateOf(*copy), stateOf(*source));
        failures += stateOf(*copy) == stateOf(*source) && errors.empty() ? 0 : 1;
      }
    }
  }
}

// A relay passes the source's state on while it arrives, and finishes as the README says: first
// its stream from the source, then, once that has closed, the one to its watcher. The source
// changes nothing more, so every host ends with the source's tree.
TEST(FinishMidway, ARelayThatFinishesDuringArrivalInTheREADMEsOrderPassesOnTheWholeState) {
  int failures = 0;
  for (const std::size_t limit : {std::size_t{1}, std::size_t{30}, SIZE_MAX}) {
    for (unsigned seed = 1; seed <= 60 && failures < 6; ++seed) {
      std::mt19937 random(seed);
      const unsigned finishAt = random() % 80;
      SCOPED_TRACE(testing::Message()
                   << "limit " << limit << " seed " << seed << " at " << finishAt);
      Link upstream({.bufferLimit = limit}, {.bufferLimit = limit});
      Link onward({.bufferLimit = limit}, {.bufferLimit = limit});
      const auto source = sourceTree(6);
      upstream.near->publish(source);
      Ptr<Status> relayed;
      bool upstreamFinished = false;
      bool onwardFinished = false;
      const auto busy = [&] {
        return upstream.near.wantsToSend() || upstream.far.wantsToSend() ||
               onward.near.wantsToSend() || onward.far.wantsToSend();
      };
      for (unsigned step = 0; step < 200000 && (!onwardFinished || busy()); ++step) {
        if (!relayed && (relayed = upstream.far.copy<Status>())) {
          onward.near->publish(relayed);
        }
        if (step >= finishAt && relayed && !upstreamFinished) {
          upstreamFinished = true;
          upstream.far->finish();
        }
        if (upstreamFinished && !onwardFinished && !upstream.far->isOpen()) {
          onwardFinished = true;
          onward.near->finish();
        }
        stepAtRandom(random() % 2 == 0 ? upstream : onward, random);
      }
      const Errors errors = errorsOf({&upstream.near, &upstream.far, &onward.near, &onward.far});
      const auto last = onward.far.copy<Status>();
      ASSERT_TRUE(relayed && last);
      for (End* end : {&upstream.near, &upstream.far, &onward.near, &onward.far}) {
        EXPECT_FALSE((*end)->isOpen());
      }
      EXPECT_EQ(errors, Errors{});
      EXPECT_EQ(stateOf(*relayed), stateOf(*source));
      EXPECT_EQ(stateOf(*last), stateOf(*source));
      failures += stateOf(*last) == stateOf(*source) && errors.empty() ? 0 : 1;
    }
  }
}

// What the two ends do to the lent record and the tree before one of them finishes.
struct LendingStep {
  const char* what;
  void (*steps)(Lent& ends);
  bool comparesRecord;  // the record is still lent, so the peer's copy must equal the host's
};

const LendingStep lendingSteps[] = {
    {"the peer writes the record's count",
     [](Lent& ends) { ends.borrowed->foreignMasterAnnounceMessagesIs(5); }, true},
    {"the host writes the key's value",
     [](Lent& ends) { ends.farEt1().foreignMasterDSIs(ends.master, false); }, true},
    {"the peer adds the record to another port status",
     [](Lent& ends) {
       ends.tree->intfStatusIs(port("Et2"))->foreignMasterDSIs(ends.borrowed, true);
     },
     true},
    {"the host unpublishes the record", [](Lent& ends) { ends.link.far->unpublish(ends.master); },
     false},
    {"the host unpublishes the record and writes the key's value",
     [](Lent& ends) {
       ends.link.far->unpublish(ends.master);
       ends.farEt1().foreignMasterDSIs(ends.master, false);
     },
     false},
};

TEST(FinishMidway, AFinishWhileARecordIsLentLeavesBothTreesAlike) {
  int failures = 0;
  for (const std::size_t limit : {std::size_t{1}, std::size_t{30}, SIZE_MAX}) {
    for (const auto& [what, steps, comparesRecord] : lendingSteps) {
      for (const Finisher finisher : {Finisher::source, Finisher::copy, Finisher::both}) {
        for (unsigned seed = 1; seed <= 6 && failures < 6; ++seed) {
          std::mt19937 random(seed);
          SCOPED_TRACE(testing::Message() << what << " limit " << limit << " finisher "
                                          << int(finisher) << " seed " << seed);
          Lent ends(limit);
          steps(ends);
          for (unsigned step = random() % 6; step > 0; --step) {
            stepAtRandom(ends.link, random);
          }
          // The tree's owner is near; the record's, far.
          if (finisher != Finisher::copy) {
            ends.link.near->finish();
          }
          if (finisher != Finisher::source) {
            ends.link.far->finish();
          }
          for (int step = 0; step < End::maxSteps &&
                             (ends.link.near.wantsToSend() || ends.link.far.wantsToSend());
               ++step) {
            stepAtRandom(ends.link, random);
          }
          const Errors errors = errorsOf({&ends.link.near, &ends.link.far});
          EXPECT_FALSE(ends.link.near->isOpen());
          EXPECT_FALSE(ends.link.far->isOpen());
          EXPECT_EQ(errors, Errors{});
          EXPECT_EQ(stateOf(*ends.copy), stateOf(*ends.tree));
          if (comparesRecord) {
            EXPECT_EQ(ends.borrowed->foreignMasterAnnounceMessages(),
                      ends.master->foreignMasterAnnounceMessages());
          }
          failures += stateOf(*ends.copy) == stateOf(*ends.tree) && errors.empty() ? 0 : 1;
        }
      }
    }
  }
}

// The smallest case of the above: the record's host lets the record go and writes the key's value
// in its copy of the tree, and then the tree's owner finishes, or both ends do, before any of that
// has moved. The host's write came before it learnt of the end, so both trees must end with the
// key that it wrote, as they do without the finish; at least they must end alike.
TEST(FinishMidway, AFinishRightAfterTheRecordsHostLetsItGoKeepsTheHostsWrite) {
  struct Case {
    std::size_t limit;
    Finisher finisher;
  };
  for (const auto [limit, finisher] :
       {Case{1, Finisher::source}, Case{1, Finisher::both}, Case{1, Finisher::copy},
        Case{30, Finisher::source}, Case{30, Finisher::both}}) {
    SCOPED_TRACE(testing::Message() << "limit " << limit << " finisher " << int(finisher));
    Lent ends(limit);
    ends.link.far->unpublish(ends.master);
    ends.farEt1().foreignMasterDSIs(ends.master, false);
    if (finisher != Finisher::copy) {
      ends.link.near->finish();
    }
    if (finisher != Finisher::source) {
      ends.link.far->finish();
    }
    ends.link.drain();

    EXPECT_FALSE(ends.link.near->isOpen());
    EXPECT_FALSE(ends.link.far->isOpen());
    EXPECT_EQ(errorsOf({&ends.link.near, &ends.link.far}), Errors{});
    EXPECT_EQ(foreignMasterValues(ends.nearEt1()), foreignMasterValues(ends.farEt1()));
    EXPECT_EQ(foreignMasterValues(ends.farEt1()), std::multiset<bool>{false});
  }
}

// The link between the tree's owner and the record's host is cut while changes are on their way.
// A new link comes up: the record's host takes its old copy of the tree over, and the owner
// publishes the tree again, whose port status is still keyed by the owner's copy of the record.
// After the take-over the two trees hold alike, and go on doing so as both ends write.
TEST(TakeOverWithLentRecords, ANewStreamBringsTheOldCopyInStep) {
  int failures = 0;
  for (const std::size_t limit : {std::size_t{1}, std::size_t{30}, SIZE_MAX}) {
    for (const bool republishesRecord : {false, true}) {
      for (unsigned seed = 1; seed <= 20 && failures < 6; ++seed) {
        std::mt19937 random(seed);
        SCOPED_TRACE(testing::Message() << "limit " << limit << " republishes " << republishesRecord
                                        << " seed " << seed);
        Lent ends(limit);
        ends.tree->intfStatusIs(port("Et2"))->maxForeignRecordsIs(3);
        ends.nearEt1().maxForeignRecordsIs(6);
        ends.farEt1().foreignMasterDSIs(ends.master, false);
        ends.master->foreignMasterAnnounceMessagesIs(8);
        for (unsigned step = random() % 8; step > 0; --step) {
          stepAtRandom(ends.link, random);
        }
        ends.link.near->close();
        ends.link.far->close();
        ends.link.near.takeErrors();
        ends.link.far.takeErrors();

        Link again({.bufferLimit = limit}, {.bufferLimit = limit});
        again.far->takeOver(ends.copy);
        if (republishesRecord) {
          again.far->publish(ends.master);
        }
        again.near->publish(ends.tree);
        for (int step = 0;
             step < End::maxSteps && (again.near.wantsToSend() || again.far.wantsToSend());
             ++step) {
          stepAtRandom(again, random);
        }
        again.drain();
        EXPECT_EQ(stateOf(*ends.copy), stateOf(*ends.tree));

        // Both go on writing, each its own part.
        ends.tree->intfStatus("Et1")->maxForeignRecordsIs(7);
        ends.copy->intfStatus("Et2")->maxForeignRecordsIs(1);
        again.drain();
        EXPECT_EQ(stateOf(*ends.copy), stateOf(*ends.tree));
        EXPECT_EQ(ends.tree->intfStatus("Et2")->maxForeignRecords(), 1);
        EXPECT_EQ(ends.copy->intfStatus("Et1")->maxForeignRecords(), 7);
        EXPECT_EQ(errorsOf({&again.near, &again.far}), Errors{});
        failures += stateOf(*ends.copy) == stateOf(*ends.tree) ? 0 : 1;
      }
    }
  }
}

// Behind a relay: the source's link to the relay is cut, with the record of the last host's in the
// source's tree. A new link comes up, the relay takes its copy over, and the source publishes its
// tree again. The relay's copy and the last host's end with the source's tree.
TEST(TakeOverWithLentRecords, BehindARelayEveryHostEndsWithTheSourcesTree) {
  for (const std::size_t limit : {std::size_t{1}, SIZE_MAX}) {
    for (const bool changesFirst : {false, true}) {
      SCOPED_TRACE(testing::Message() << "limit " << limit << " changes " << changesFirst);
      LentBehindRelay ends(limit);
      ASSERT_NO_FATAL_FAILURE(ends.lend());
      if (changesFirst) {
        ends.tree->intfStatus("Et1")->maxForeignRecordsIs(6);
        ends.tree->intfStatusIs(port("Et2"))->maxForeignRecordsIs(2);
        ends.master->foreignMasterAnnounceMessagesIs(8);
        ends.fromSource.stepForth(40);
        ends.onward.stepBack(40);
      }
      ends.fromSource.near->close();
      ends.fromSource.far->close();
      ends.fromSource.near.takeErrors();
      ends.fromSource.far.takeErrors();
      ends.onward.drain();

      Link again({.bufferLimit = limit}, {.bufferLimit = limit});
      again.far->takeOver(ends.relayed);
      again.near->publish(ends.tree);
      drainBoth(again, ends.onward);
      EXPECT_EQ(stateOf(*ends.relayed), stateOf(*ends.tree));
      EXPECT_EQ(stateOf(*ends.last), stateOf(*ends.tree));
      EXPECT_EQ(errorsOf({&again.near, &again.far, &ends.onward.near, &ends.onward.far}), Errors{});
    }
  }
}

}  // namespace
}  // namespace Trees

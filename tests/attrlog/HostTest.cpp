// What a host may do with a stream, above all from inside its handlers and observers.
#include <Ptp/Ptp.h>

#include "tests/attrlog/Published.h"
#include "tests/support/Link.h"
#include "tests/support/Recorder.h"

namespace {

using namespace Ptp;
using namespace Support;
using namespace Wire;
namespace Flag = Vek::Flag;

// Introduces an entity under identifier 3; tests below address the resulting copy by that number,
// as in value(3, 270, u8(9)), which sets its ttl to 9.
const Bytes newClock = orphan(3, "Ptp::DefaultDS");
// Attribute 263 is priority1 and needs one byte of payload. With none, the record goes to the
// error handler, and the records behind it are still read.
const Bytes refused = value(3, 263);

TEST(Host, HearsOfACopyBeforeItsAttributesArrive) {
  Link link;
  std::optional<Recorder<DefaultDS>> recorder;
  // The recorder is attached inside the handler itself, so it can hear onTtl only if the handler
  // runs before the copy's attributes are applied.
  link.far->entityHandlerIs(
      [&](auto& copy) { recorder.emplace(Vek::dynamicCast<DefaultDS>(copy)); });
  const auto clock = defaultDSFactory();
  clock->ttlIs(9);
  link.near->publish(clock);
  link.drain();
  EXPECT_EQ(recorder->take(), Calls{"onTtl"});
}

TEST(Host, HearsOfEachChildThatThePeerMakesHereOnce) {
  Link link;
  std::vector<Vek::Ptr<Vek::Entity>> handed;
  link.far->entityHandlerIs([&](const Vek::Ptr<Vek::Entity>& copy) { handed.push_back(copy); });
  const auto config = configFactory("ptp");
  config->intfConfigIs("Et1");
  link.near->publish(config);
  link.drain();
  config->intfConfigIs("Et2");
  link.near->unpublish(config->intfConfig("Et1"));  // which names it again when it comes back
  link.near->publish(config->intfConfig("Et1"));
  link.drain();
  // The config, Et1 and Et2 make three. Releasing Et1 and publishing it again must not hand over a
  // fourth, because the far end still has it in its copy of the tree.
  ASSERT_EQ(handed.size(), 3U);
  const auto copy = Vek::dynamicCast<Config>(handed[0]);
  EXPECT_EQ(handed, (std::vector<Vek::Ptr<Vek::Entity>>{copy, copy->intfConfig("Et1"),
                                                        copy->intfConfig("Et2")}));
}

TEST(Host, CountsAChildOnceWhenThePeerHasGivenItANewIdentifier) {
  End end;
  const auto config = configFactory("config");
  config->intfConfigIs("Et1");
  end->publish(config);
  end.takeAll();
  // The peer writes to this end's config, naming the child Et1 by an identifier of its own. The
  // child is then known under two identifiers, yet the count stays at two: the config and Et1.
  end->receive(value(theirs(3), 271, text("Et1") + u64(3)));
  EXPECT_EQ(end->reactorCount(), 2U);
}

TEST(Host, EitherSideWritesAndACopyCanBePublishedOnward) {
  Link first;
  Link second;
  const auto clock = defaultDSFactory();
  const auto relayed = first.share(clock);
  // The entity published here is itself a copy, so the middle host is the far end of one link and
  // the near end of the other.
  const auto last = second.share(relayed);

  clock->ttlIs(9);
  // An empty return direction shows that applying a received change does not echo it to its
  // sender. For writes from the last host the roles are swapped, so the forward direction is
  // checked below.
  EXPECT_EQ(first.drain().back, Bytes());
  EXPECT_EQ(second.drain().back, Bytes());
  EXPECT_EQ(last->ttl(), 9);

  last->priority1Is(4);
  EXPECT_EQ(second.drain().forth, Bytes());
  EXPECT_EQ(first.drain().forth, Bytes());
  EXPECT_EQ(clock->priority1(), 4);
}

TEST(Host, UnpublishingReleasesBothSourceAndCopy) {
  for (const bool listening : {true, false}) {
    Link link;
    Watched clock(defaultDSFactory());
    const Recorder<DefaultDS> copy(link.share(clock.entity));
    // The far end's fixture keeps the copies it is handed. Unless they are dropped here, the copy
    // would outlive the release and the last expectation could not hold.
    link.far.copies.clear();
    // The release has to be sent whether or not the stream's writer is listening to the entity at
    // that moment.
    clock->vekNboAttrLogSa(link.near->out())->hasNotificationActiveIs(listening);

    link.near->unpublish(clock.entity);
    clock.entity = nullptr;
    EXPECT_FALSE(clock.recorder.notifier());
    EXPECT_EQ(link.drain().forth, release(3));
    EXPECT_FALSE(copy.notifier());
  }
}

TEST(Host, AClosedStreamHoldsNothingAndRefusesToPublish) {
  Link link;
  const auto clock = defaultDSFactory();
  clock->ttlIs(9);
  const auto copy = link.share(clock);
  link.near->close();
  link.far->receiveEnd();

  // The end that calls close() does not hear its own close handler; the other end hears one close
  // when the end of input reaches it.
  EXPECT_EQ(link.near.closes, 0);
  EXPECT_EQ(link.far.closes, 1);
  // The one reference left is the test's own, so the closed stream has let go of both the entity
  // and its place among the observers.
  EXPECT_EQ(clock->references(), 1U);
  EXPECT_EQ(clock->notifiees().size(), 0U);
  EXPECT_EQ(copy->ttl(), 9);
  EXPECT_THROW(link.near->publish(clock), Vek::ConnectionException);
}

TEST(Host, AHandlersExceptionDoesNotStrandTheRecordsBehindIt) {
  End end;
  end->errorHandlerIs([](auto&) { throw std::logic_error("from the handler"); });
  // All three records come in one delivery. The handler throws at the second and the exception
  // reaches the caller, yet the third has been applied by then, so ttl is 9.
  EXPECT_THROW(end->receive(newClock + refused + value(3, 270, u8(9))), std::logic_error);
  EXPECT_EQ(end.copy<DefaultDS>()->ttl(), 9);
}

TEST(Host, ADroppedStreamCallsNoFurtherHandler) {
  const Bytes brokenFrame = u32(0);
  // Two ways to fail after a good record: refused records with a new entity behind them, and a
  // frame that is broken in itself. After the first error neither a second error nor the ParentDS
  // may be reported.
  for (const Bytes& bad : {refused + refused + orphan(5, "Ptp::ParentDS"), brokenFrame}) {
    End end;
    int errors = 0;
    end->errorHandlerIs([&](auto&) {
      ++errors;
      end.stream = nullptr;
    });
    end->receive(newClock + bad);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(end.closes, 0);
    EXPECT_EQ(end.copies.size(), 1U);
  }
}

// The sanitizers judge: the first handler uses what it has captured after it has been replaced.
TEST(Host, AHandlerMayReplaceItself) {
  const End end;
  Errors heard;
  // A string of 100 characters does not fit the small buffer inside std::string, so it lives on
  // the heap, where a sanitizer notices its use after the handler has been destroyed.
  end->errorHandlerIs([&, name = std::string(100, 'e')](auto&) {
    end->errorHandlerIs(nullptr);
    heard.push_back(name);
  });
  end->entityHandlerIs([&, name = std::string(100, 'c')](auto&) {
    end->entityHandlerIs(nullptr);
    heard.push_back(name);
  });
  end->closeHandlerIs([&, name = std::string(100, 'x')] {
    end->closeHandlerIs(nullptr);
    heard.push_back(name);
  });
  // Two entities and two refused records arrive, but each handler removes itself on its first
  // call, so one name per handler is heard, in the order of the records.
  end->receive(newClock + refused + refused + orphan(5, "Ptp::ParentDS"));
  end->receiveEnd();
  EXPECT_EQ(heard, (Errors{std::string(100, 'c'), std::string(100, 'e'), std::string(100, 'x')}));
}

// As in a program whose link has dropped the library of the peer's types.
TEST(Host, LearnsOnceOfAWholeNamespaceOfTypesThatItLacks) {
  End end;
  end->receive(orphan(3, "Lib::Thing") + orphan(5, "Lib::Other") + orphan(7, "Ptp::Nothing") +
               orphan(9, "Lib::Thing") + orphan(11, "Ptp::Nothing") + newClock);
  EXPECT_EQ(end.takeErrors(),
            (Errors{"orphan record of unknown type 'Lib::Thing': this process has no type "
                    "Lib::..., so the library that registers them is not loaded (a link with "
                    "--as-needed drops a library of which the program names nothing); further "
                    "orphans of Lib::... are skipped without a report",
                    "orphan record of unknown type 'Ptp::Nothing'",
                    "orphan record of unknown type 'Ptp::Nothing'"}));
  // The skipped ones are Lib::Other and the second Lib::Thing. Ptp::Nothing is reported both
  // times, since this process does have other types in Ptp.
  EXPECT_EQ(end->skippedRecords(), 2U);
  EXPECT_TRUE(end.copy<DefaultDS>());
}

TEST(Host, MayDropAWeaklyPublishedEntityWhileThePeerWritesIt) {
  const End end;
  Watched current(currentDSFactory());
  end->publish(current.entity, Flag::weakReference);
  end.takeAll();
  // The stream's reference is weak, so this drops the last strong one while the peer's record is
  // still being applied. The entity dies inside its own callback, and the stream must then send
  // its release.
  current.recorder.reaction = [&] { current.entity = nullptr; };
  end->receive(value(theirs(3), 274, u32(0) + u64(1)));
  EXPECT_FALSE(current.recorder.notifier());
  EXPECT_EQ(outline(end.takeAll()), Outline{"release"});
}

TEST(Host, AFullOutputPausesTheFlowsWhateverAnOverrideSays) {
  struct Eager : End::Stream {
    Eager() : Stream({.bufferLimit = 1}) {}
    // Agrees 999 times and then refuses, so a stream that obeyed the override despite its full
    // buffer would fail the check below instead of looping without end.
    bool continueFlowOut() override { return ++asked < 1000; }
    int asked = 0;
  };
  const auto stream = Vek::make<Eager>();
  stream->publish(defaultDSFactory());
  stream->pending();
  EXPECT_LT(stream->asked, 10);
}

TEST(Host, PublishingToAStalledPeerCostsNoBytes) {
  const End end({.bufferLimit = 1});
  const auto status = statusFactory("ptp");
  const auto referenced = defaultDSFactory();
  status->defaultDSIs(referenced);
  end->publish(status);
  end->publish(referenced);
  end.takeAll();
  // This change fills the output, whose limit is one byte, and nobody takes the bytes. The size
  // measured next is the mark that the publishing below must not move.
  status->enabledIs(true);
  const std::size_t size = end->pending().size();
  // One entity is new to the peer; the other has already been sent and is also referred to by the
  // status. Neither may add bytes while the output is full.
  for (const auto& clock : {defaultDSFactory(), referenced}) {
    end->publish(clock);
    end->unpublish(clock);
    end->publish(clock);
  }
  EXPECT_EQ(end->pending().size(), size);
}

TEST(Host, FinishingSendsWhatBothEndsOweThoughTheChangesGoOn) {
  Link link({.bufferLimit = 1}, {.bufferLimit = 1});
  const auto current = currentDSFactory();
  current->pathTraceEnq(ClockIdentity(1));
  current->gmPresentIs(true);
  link.near->publish(current);
  link.stepForth();
  // One step has been enough to create the copy. The far end now owes this write when it calls
  // finish(), while the near end still owes gmPresent.
  link.far.copy<CurrentDS>()->meanPathDelayIs(5);
  link.far->finish();
  // Every round adds another queue entry, so the near end never runs out of changes by itself. The
  // bound of 100 steps turns a finish that never completes into a failed check, not a hang.
  for (int step = 0; step < 100 && link.near->isOpen(); ++step) {
    current->pathTraceEnq(ClockIdentity(2));
    link.stepForth();
    link.stepBack();
  }
  EXPECT_EQ(link.near.closes + link.far.closes, 2);
  EXPECT_EQ(current->meanPathDelay(), 5);
  EXPECT_TRUE(link.far.copy<CurrentDS>()->gmPresent());
  EXPECT_EQ(link.far.wholes.size(), 1U);
}

TEST(Host, TwoEndsThatFinishAtOnceCloseOnceEachHasReadTheOther) {
  Link link;
  const auto clock = defaultDSFactory();
  link.near->publish(clock);
  clock->priority1Is(9);
  // Both ends finish before any byte has moved, so the entity and its priority1 of 9 are still
  // owed and must arrive before the close.
  link.near->finish();
  link.far->finish();
  link.drain();
  EXPECT_EQ(link.near.closes + link.far.closes, 2);
  EXPECT_EQ(link.far.copy<DefaultDS>()->priority1(), 9);
}

TEST(Host, AFinishThatLosesSomethingIsAnError) {
  End abandoned;
  abandoned->finish();
  EXPECT_EQ(abandoned.takeAll(), lastRecord());
  abandoned->receiveEnd();
  EXPECT_EQ(abandoned.takeErrors(), Errors{"the peer went away before the stream was finished"});

  End stuck;
  stuck->publish(defaultDSFactory(), Flag::readOnly);
  stuck->receive(lastRecord());
  const Bytes sent = stuck.takeAll();
  EXPECT_EQ(stuck.closes, 0);  // until the peer has read its last record
  // A ready record carries a count of records read. Giving the number that was sent, the finish
  // record included, acknowledges them all and lets the stream close.
  stuck->receive(ready(decode(sent).size()));
  EXPECT_EQ(stuck.closes, 1);
  EXPECT_EQ(stuck.takeErrors().back(), "the stream ends with changes that could not be sent");

  // Both ends have finished at once, and this one's last record has yet to be read.
  End early;
  early->finish();
  early.takeAll();
  early->receive(lastRecord());
  EXPECT_EQ(outline(early.takeAll()), Outline{"ready"});
  EXPECT_EQ(early.closes, 0);
  // A count beyond what was sent is reported but acknowledges nothing, so the stream stays open
  // until the input ends, which is the second error.
  early->receive(ready(1000));
  EXPECT_EQ(early.closes, 0);
  early->receiveEnd();
  EXPECT_EQ(early.takeErrors(), (Errors{"a count of more records than were sent",
                                        "the peer went away before the stream was finished"}));
}

// Such a peer would hold this end's flows for a state that never ends, and the stream with them.
TEST(Host, AStateOfferedAnewAfterTheFinishRecordIsRefused) {
  End end;
  end->publish(defaultDSFactory());
  end->receive(lastRecord() + signal(theirs(3), Signal::again));
  const Records sent = decode(end.takeAll());
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(outline({sent.back()}), Outline{"finish"});
  // The refused offer does not hold up the finish: once the peer has acknowledged everything sent,
  // the stream closes.
  end->receive(ready(sent.size()));
  EXPECT_EQ(end.closes, 1);
  EXPECT_EQ(end.takeErrors(), Errors{"the peer offers a state anew after its finish record"});
}

TEST(Host, MayDropTheStreamWhenAWriterOrAPassFails) {
  // The same failure is provoked from two places: in the entity's setter, where the writer hears
  // the change, and in the pass that fills the output when bytes are taken.
  for (const bool inPass : {false, true}) {
    End end;
    const auto clock = defaultDSFactory();
    end->errorHandlerIs([&](auto&) { end.stream = nullptr; });
    end->publish(clock, Flag::readOnly);
    if (inPass) {
      EXPECT_EQ(end.take(), Bytes());
    } else {
      clock->ttlIs(9);
    }
    EXPECT_FALSE(end.stream);
    // With the stream dropped from its own error handler, the test's reference must be the only
    // one left.
    EXPECT_EQ(clock->references(), 1U);
  }
}

TEST(Host, LiftingReadOnlyLetsAFailedFlowGoOn) {
  Link link;
  const auto clock = defaultDSFactory();
  clock->ttlIs(9);
  link.near->publish(clock, Flag::readOnly);
  link.far->receive(link.near.takeAll());
  EXPECT_THAT(link.near.takeErrors(), testing::Contains(testing::HasSubstr("is read-only")));
  // The failed flow is kept as unfinished work, not forgotten, which is why publishing again
  // without the flag is enough to send the ttl of 9.
  EXPECT_FALSE(link.near->isIdle());

  link.near->publish(clock);
  link.drain();
  EXPECT_EQ(link.far.copy<DefaultDS>()->ttl(), 9);
}

TEST(Host, NoDeliveryOrPassRunsInsideARecord) {
  End end;
  end->receive(newClock);
  Watched clock(end.copy<DefaultDS>());
  clock.recorder.reaction = [&] {
    // True only at onPriority1, since the second record sets priority2 to 2. The nested calls
    // therefore run once.
    if (clock->priority2() == 0) {
      end->receive(value(3, 270, u8(9)));
      // The nested delivery is queued behind the current one: ttl is still 0 here, and onTtl comes
      // after onPriority2. Likewise the publish yields just the orphan record, as its attributes
      // wait for a later pass.
      EXPECT_EQ(clock->ttl(), 0);
      end->publish(parentDSFactory());
      EXPECT_EQ(outline(end.take()), Outline{"orphan"});
    }
  };
  end->receive(value(3, 263, u8(1)) + value(3, 264, u8(2)));
  EXPECT_EQ(clock.take(), (Calls{"onPriority1", "onPriority2", "onTtl"}));
}

// The sanitizers judge: each deed is done at each callback of a scalar, a member and a sweep.
TEST(Host, ObserversMayDoAnythingWhileRecordsAreApplied) {
  using Deed = void (*)(End&, const Vek::Ptr<CurrentDS>&);
  const Deed deeds[] = {
      [](End& end, auto&) { end->close(); },
      [](End& end, auto&) { end.stream = nullptr; },
      [](End& end, auto&) { end->receiveEnd(); },
      [](End& end, auto& copy) { end->unpublish(copy); },
      [](End& end, auto& copy) { end->publish(copy, Flag::sendSuspended); },
      [](End& end, auto& copy) {
        end->unpublish(copy);
        end->publish(copy, Flag::weakReference);
      },
      [](End&, auto& copy) { copy->pathTraceDelAll(); },
  };
  // A scalar, two queue members and then an empty pair of markers, which sweeps away members that
  // were not named between them.
  const Bytes records = value(3, 268, u8(1)) + value(3, 274, u32(0) + u64(1)) +
                        value(3, 274, u32(1) + u64(2)) + marker(3, 274, Mark::begin) +
                        marker(3, 274, Mark::end) + value(3, 273, u32(2) + u32(2));
  for (const Deed deed : deeds) {
    // Moves the deed through the first five callbacks in turn; the check that calls reaches this
    // number proves that the deed was done.
    for (int when = 1; when <= 5; ++when) {
      End end;
      end->receive(orphan(3, "Ptp::CurrentDS"));
      Recorder<CurrentDS> recorder(end.copy<CurrentDS>());
      // Leaves the stream as the holder of the copy, so a deed that closes or drops the stream, or
      // unpublishes, can release the entity in the middle of its own callback.
      end.copies.clear();
      int calls = 0;
      recorder.reaction = [&] {
        if (++calls == when) {
          deed(end, recorder.notifier());
        }
      };
      end->receive(records);
      EXPECT_GE(calls, when);
      end.takeAll();
      end.takeErrors();
      end.stream = nullptr;
      // With the stream gone nothing may still hold the copy, whichever deed was done and
      // whenever.
      EXPECT_FALSE(recorder.notifier());
    }
  }
}

}  // namespace

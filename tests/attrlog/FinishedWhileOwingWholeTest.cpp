// A relay whose stream onward is finished while a copy that it passes on still arrives, so that the
// peer waits for the word that the copy is whole. What holds of any finishing stream holds here
// too: it sends its last record once what it owed has gone, and both ends close.
#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

// A relay that publishes onward the status that it gets from the source, beside a clock of its
// own. It has the status's orphan record; the status's state is still to come.
struct BusyRelay {
  /// The options of the source's end and of the relay's end onward.
  BusyRelay(const Vek::NboAttrLog::StreamOptions& source,
            const Vek::NboAttrLog::StreamOptions& relay)
      : fromSource(source), onward(relay) {
    fromSource.far->entityHandlerIs([this](const Ptr<Vek::Entity>& copy) {
      fromSource.far.copies.push_back(copy);
      if (Vek::dynamicCast<Status>(copy)) {
        onward.near->publish(copy);
      }
    });
    watched = onward.share(mine);
    status->intfStatusIs(port("Et0"));
    status->intfStatusIs(port("Et1"));
    fromSource.near->publish(status);
    deliverUpTo("orphan", fromSource.near, fromSource.far);
  }

  Link fromSource;
  Link onward;
  Ptr<DefaultDS> mine = defaultDSFactory();
  Ptr<DefaultDS> watched;
  Ptr<Status> status = statusFactory("ptp");
};

// The source's stream is cut while the relay's copy of its status still arrives, so the relay's
// copy is never whole, and the last host never hears that it is. Then the stream onward is
// finished, by the last host, or by the relay as a daemon does once its sources have closed. The
// relay's own clock is busy: it changes at every turn of the relay's event loop, and the link
// onward is slow. What the relay owed when the stream began to finish is a few records; within a
// thousand turns it must have sent its last record and closed, however often its clock changes
// after that.
TEST(FinishedWhileOwingWhole, EndsThoughTheHostKeepsChanging) {
  for (const bool relayFinishes : {false, true}) {
    SCOPED_TRACE(relayFinishes);
    BusyRelay relay({}, {.bufferLimit = 1});
    Link& fromSource = relay.fromSource;
    Link& onward = relay.onward;
    ASSERT_TRUE(fromSource.far.copy<Status>());
    fromSource.near->close();
    fromSource.far->receiveEnd();
    EXPECT_THAT(fromSource.far.takeErrors(), ElementsAre(HasSubstr("went away")));
    onward.drain();
    const Ptr<Status> last = onward.far.copy<Status>();
    ASSERT_TRUE(last);
    ASSERT_THAT(onward.far.wholes, testing::Not(testing::Contains(last.ptr())));

    (relayFinishes ? onward.near : onward.far)->finish();
    int turns = 0;
    for (; turns < 1000 && onward.near->isOpen(); ++turns) {
      relay.mine->priority1Is(static_cast<U8>(turns));
      onward.stepForth();
      onward.stepBack();
    }
    EXPECT_FALSE(onward.near->isOpen()) << "after " << turns << " turns";
    EXPECT_FALSE(onward.far->isOpen());
  }
}

// The relay sends its last record while the last host still waits for the word whole. A change of
// the relay's own clock after that record is not sent: after its last record an end only answers.
// Both ends then close, and the last host's copy of the clock keeps what it had.
TEST(FinishedWhileOwingWhole, SendsNoChangeOfTheHostsAfterTheLastRecord) {
  BusyRelay relay({.bufferLimit = 1}, {});
  Link& fromSource = relay.fromSource;
  Link& onward = relay.onward;
  ASSERT_TRUE(fromSource.far.copy<Status>());

  onward.far->finish();
  onward.stepForth();
  onward.stepBack();  // the relay learns of the finish
  bool lastSent = false;
  for (int step = 0; step < 100 && !lastSent && onward.near.wantsToSend(); ++step) {
    for (const std::string& word : outline(onward.stepForth())) {
      EXPECT_FALSE(lastSent) << word << " after the last record";
      lastSent = lastSent || word == "finish";
    }
    if (!lastSent) {
      onward.stepBack();
    }
  }
  ASSERT_TRUE(lastSent);
  ASSERT_TRUE(onward.near->isOpen());
  relay.mine->priority1Is(7);
  const Outline later = outline(onward.drain().forth);

  EXPECT_THAT(later, IsEmpty());
  EXPECT_EQ(relay.watched->priority1(), 0);
  EXPECT_FALSE(onward.near->isOpen());
  EXPECT_FALSE(onward.far->isOpen());
  fromSource.drain();
}

}  // namespace
}  // namespace Trees

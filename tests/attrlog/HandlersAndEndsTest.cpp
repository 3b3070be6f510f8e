// A daemon's uses of two promises: an error handler that raises while a change is being told keeps
// no other stream from hearing of it, and what crosses a release near the end of a stream is sent
// again and arrives.
#include <random>

#include "tests/attrlog/Sockets.h"
#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

// One slice of one byte, of up to 30 or of everything, one way or the other.
void stepAtRandom(Link& link, std::mt19937& random) {
  const std::size_t sizes[] = {1, 1 + random() % 30, SIZE_MAX};
  const std::size_t size = sizes[random() % 3];
  if (random() % 2 == 0) {
    link.stepForth(size);
  } else {
    link.stepBack(size);
  }
}

void takeErrorsInto(Errors& errors, End& end) {
  for (const std::string& error : end.takeErrors()) {
    errors.push_back(error);
  }
}

/// The two streams of a relay: from its source, and to its watcher.
struct RelayLinks {
  explicit RelayLinks(const Vek::NboAttrLog::StreamOptions& options)
      : toRelay(options, options), toWatcher(options, options) {}

  bool isBusy() {
    return toRelay.near.wantsToSend() || toRelay.far.wantsToSend() ||
           toWatcher.near.wantsToSend() || toWatcher.far.wantsToSend();
  }
  void stepAtRandom(std::mt19937& random) {
    Trees::stepAtRandom(random() % 2 == 0 ? toRelay : toWatcher, random);
  }
  /// True if every end has closed. Their errors go to `errors`.
  bool closeAll(Errors& errors) {
    bool closed = true;
    for (End* end : {&toRelay.near, &toRelay.far, &toWatcher.near, &toWatcher.far}) {
      closed = closed && !(*end)->isOpen();
      takeErrorsInto(errors, *end);
    }
    return closed;
  }

  Link toRelay;
  Link toWatcher;
};

// What a relay's copies of a configuration must agree on.
std::string stateOf(const Ptr<Config>& config) {
  std::string state =
      std::to_string(config->priority1()) + "/" + std::to_string(config->domainNumber());
  for (auto intf = config->intfConfigIterator(); intf; ++intf) {
    state += " " + std::string(intf->fwkKey().stringValue().view()) +
             (intf->enabled() ? "+" : "-") + std::to_string(intf->dscpEvent());
  }
  return state;
}

// What the error handler of the read-only copy's stream does before it raises.
enum class Handler { raises, closes, drops, writes, unpublishes, publishes, finishes };

// The host's configuration is a read-only copy of a source, and it relays that to two watchers, one
// whose adapter was there before the read-only one and one that came after.
struct ReadOnlyRelay {
  explicit ReadOnlyRelay(SendMode mode)
      : before({.sendMode = mode}),
        after({.sendMode = mode}),
        source({.sendMode = mode}, {.sendMode = mode, .receiveFlags = Flag::readOnly}) {
    earlier = before.share(config);
    source.far->takeOver(config);
    source.near->publish(original);
    source.drain();
    later = after.share(config);
  }

  void handle(Handler what) {
    source.far->errorHandlerIs([this, what](const std::exception& error) {
      errors.emplace_back(error.what());
      if (what == Handler::closes) {
        source.far->close();
      } else if (what == Handler::drops) {
        source.far.stream = nullptr;
      } else if (what == Handler::writes) {
        config->domainNumberIs(9);
      } else if (what == Handler::finishes) {
        source.far->finish();
      } else if (what == Handler::unpublishes) {
        source.far->unpublish(config);
      } else if (what == Handler::publishes && third.far.copies.empty()) {
        third.near->publish(config);
      }
      throw std::runtime_error("from the handler");
    });
  }

  void drain() {
    before.drain();
    after.drain();
    third.drain();
    source.drain();
  }

  Ptr<Config> config = configWith({"Et1"});
  Ptr<Config> original = configWith({"Et1"});
  Link before;
  Link after;
  Link source;
  Link third;  // for a handler that publishes the copy further
  Ptr<Config> earlier;
  Ptr<Config> later;
  Errors errors;
};

TEST(RaisingHandler, EveryRelayKeepsStepWhateverTheReadOnlyHandlerDoes) {
  for (const SendMode mode : bothSendModes) {
    for (const Handler what : {Handler::raises, Handler::closes, Handler::drops, Handler::writes}) {
      SCOPED_TRACE(testing::Message() << int(mode) << " " << int(what));
      ReadOnlyRelay relay(mode);
      relay.handle(what);
      relay.config->priority1Is(3);
      relay.config->intfConfigIs("Et2")->enabledIs(true);
      relay.config->intfConfig("Et1")->dscpEventIs(5);
      relay.config->intfConfigDel("Et1");
      relay.drain();
      EXPECT_FALSE(relay.errors.empty());
      EXPECT_EQ(stateOf(relay.earlier), stateOf(relay.config));
      EXPECT_EQ(stateOf(relay.later), stateOf(relay.config));
      if (what == Handler::publishes) {
        ASSERT_NE(relay.third.far.copy<Config>(), nullptr);
        EXPECT_EQ(stateOf(relay.third.far.copy<Config>()), stateOf(relay.config));
      }
      if (what == Handler::finishes) {
        EXPECT_FALSE(relay.source.far->isOpen());
        EXPECT_FALSE(relay.source.near->isOpen());
      }
      EXPECT_EQ(relay.config->priority1(), 3);
      EXPECT_EQ(relay.config->domainNumber(), what == Handler::writes ? 9 : 0);
    }
  }
}

// An observer of the host derives one attribute from another that arrives from the source; its
// write to the read-only copy is an error, and the handler raises, in the middle of `receive`.
TEST(RaisingHandler, ADerivedWriteDuringArrivalReachesTheWatchers) {
  for (const SendMode mode : bothSendModes) {
    for (const Handler what : {Handler::raises, Handler::closes, Handler::drops}) {
      SCOPED_TRACE(testing::Message() << int(mode) << " " << int(what));
      ReadOnlyRelay relay(mode);
      relay.handle(what);
      struct Deriving : Config::NotifieeConst {
        void onPriority1() override {
          const_cast<Config*>(notifier().ptr())->domainNumberIs(notifier()->priority1() + 1);
        }
      };
      const auto deriving = Vek::make<Deriving>();
      deriving->notifierIs(relay.config);
      deriving->isRegisteredNotifieeIs(true);
      relay.original->priority1Is(4);
      relay.original->intfConfigIs("Et3")->dscpEventIs(6);
      relay.source.drain();
      relay.drain();
      EXPECT_EQ(relay.config->domainNumber(), 5);
      EXPECT_THAT(relay.errors, ElementsAre(HasSubstr("domainNumber")));
      EXPECT_EQ(stateOf(relay.earlier), stateOf(relay.config));
      EXPECT_EQ(stateOf(relay.later), stateOf(relay.config));
    }
  }
}

// The take-over of a stale read-only copy brings it in step while it is relayed; an observer of the
// host writes to it on the way, and the handler raises at each refusal.
TEST(RaisingHandler, ATakeOverThatARaisingHandlerInterruptsIsRelayedWhole) {
  for (const SendMode mode : bothSendModes) {
    SCOPED_TRACE(int(mode));
    const auto config = configWith({"Et1", "Et2"});
    config->priority1Is(2);
    Link relay({.sendMode = mode});
    const auto watched = relay.share(config);
    const auto original = configWith({"Et2", "Et3"});
    original->priority1Is(6);
    original->intfConfig("Et3")->enabledIs(true);
    Link source({.sendMode = mode}, {.sendMode = mode, .receiveFlags = Flag::readOnly});
    Errors errors;
    source.far->errorHandlerIs([&](const std::exception& error) {
      errors.emplace_back(error.what());
      throw std::runtime_error("from the handler");
    });
    struct Deriving : Config::NotifieeConst {
      void onIntfConfig(Lorvan::IntfId intf) override {
        if (const auto child = notifier()->intfConfig(intf)) {
          const_cast<IntfConfig*>(child.ptr())->dscpEventIs(11);
        }
      }
    };
    const auto deriving = Vek::make<Deriving>();
    deriving->notifierIs(config);
    deriving->isRegisteredNotifieeIs(true);
    source.far->takeOver(config);
    source.near->publish(original);
    source.drain();
    relay.drain();
    EXPECT_FALSE(errors.empty());
    EXPECT_EQ(config->priority1(), 6);
    EXPECT_EQ(keysOf(config->intfConfigIterator()), (Keys{"Et2", "Et3"}));
    EXPECT_EQ(stateOf(watched), stateOf(config));
  }
}

// The handler of the read-only copy's stream cuts the other streams that the change is still to
// reach; nothing may be touched after it is gone, and the stream that is left keeps step.
TEST(RaisingHandler, AHandlerThatCutsTheOtherStreamsLeavesNothingDangling) {
  for (const SendMode mode : bothSendModes) {
    SCOPED_TRACE(int(mode));
    ReadOnlyRelay relay(mode);
    relay.source.far->errorHandlerIs([&](const std::exception& error) {
      relay.errors.emplace_back(error.what());
      if (relay.before.near.stream) {
        relay.before.near->close();
        relay.before.near.stream = nullptr;
        relay.before.far.stream = nullptr;
      }
      throw std::runtime_error("from the handler");
    });
    relay.config->priority1Is(3);
    relay.config->intfConfigIs("Et2")->enabledIs(true);
    relay.config->intfConfigDel("Et1");
    relay.drain();
    EXPECT_EQ(stateOf(relay.later), stateOf(relay.config));
  }
}

// What the two ends of a status must agree on once the stream has ended.
std::string stateOf(const Ptr<Status>& status) {
  std::string state = status->defaultDS() ? std::to_string(status->defaultDS()->priority1()) : "-";
  state += status->currentDS() ? " current" : " -";
  std::set<std::string> ports;  // in the order of their names
  for (auto intf = status->intfStatusIterator(); intf; ++intf) {
    std::string port = " " + std::string(intf->fwkKey().stringValue().view()) + ":" +
                       std::to_string(intf->maxForeignRecords());
    for (auto master = intf->foreignMasterDSIterator(); master; ++master) {
      port += master->fwkKey() ? "@" + std::to_string(master->fwkKey()->updateTime()) : "@null";
    }
    ports.insert(port);
  }
  for (const std::string& port : ports) {
    state += port;
  }
  return state;
}

Ptr<Status> sourceStatus() {
  const auto status = statusFactory("status");
  const auto clock = defaultDSFactory();
  clock->priority1Is(7);
  status->defaultDSIs(clock);
  status->currentDSIs(currentDSFactory());
  const auto master = foreignMasterDSFactory();
  master->updateTimeIs(2.5);
  status->intfStatusIs(port("Et1"))->foreignMasterDSIs(master, true);
  status->intfStatusIs(port("Et2"))->maxForeignRecordsIs(3);
  return status;
}

constexpr const char* sourceState = "7 current Et1:0@2.500000 Et2:3";

// The copy lets go of what it holds, and takes it back at once: each record of the taking back
// crosses the release that the letting go brings about.
// Or, `moved`, the source lets go of a foreign master while the copy files it under another port;
// or, `shifted`, the copy itself moves the master from one port to the other.
enum class Crossing { clock, port, all, moved, shifted };

/// Returns what both ends must then hold.
std::string crossAt(const Ptr<Status>& source, const Ptr<Status>& copy, Crossing crossing) {
  if (crossing == Crossing::shifted) {
    const auto master = copy->intfStatus("Et1")->foreignMasterDSIterator()->fwkKey();
    copy->intfStatus("Et1")->foreignMasterDSDelAll();
    copy->intfStatus("Et2")->foreignMasterDSIs(master, true);
    return "7 current Et1:0 Et2:3@2.500000";
  }
  if (crossing == Crossing::moved) {
    const auto master = copy->intfStatus("Et1")->foreignMasterDSIterator()->fwkKey();
    source->intfStatus("Et1")->foreignMasterDSDelAll();
    copy->intfStatus("Et2")->foreignMasterDSIs(master, true);
    return "7 current Et1:0 Et2:3@2.500000";
  }
  if (crossing != Crossing::port) {
    const auto clock = copy->defaultDS();
    const auto current = copy->currentDS();
    copy->defaultDSIs(nullptr);
    copy->defaultDSIs(clock);
    if (crossing == Crossing::all) {
      copy->currentDSIs(nullptr);
      copy->currentDSIs(current);
    }
  }
  if (crossing != Crossing::clock) {
    const auto intf = copy->intfStatus("Et1");
    const auto portDS = intf->portDS();
    const auto master = intf->foreignMasterDSIterator()->fwkKey();
    copy->intfStatusDel("Et1");
    copy->intfStatusIs(portDS)->foreignMasterDSIs(master, true);
    if (crossing == Crossing::all) {
      const auto other = copy->intfStatus("Et2")->portDS();
      copy->intfStatusDel("Et2");
      copy->intfStatusIs(other)->maxForeignRecordsIs(3);
    }
  }
  return sourceState;
}

// How many interleavings each random test tries; a failing one is reported by its seed.
constexpr unsigned seeds = 300;

// Who finishes, and when: the far end holds the copy.
enum class Finisher { near, far, both, farLater, nearLater };

// Moves bytes in steps that the seed chooses, until neither end wants to send.
int pump(Link& link, std::mt19937& random, Finisher finisher, int finishAt) {
  int step = 0;
  for (; step < 20000 && (link.near.wantsToSend() || link.far.wantsToSend()); ++step) {
    if (step == finishAt) {
      (finisher == Finisher::farLater ? link.far : link.near)->finish();
    }
    stepAtRandom(link, random);
  }
  return step;
}

TEST(EndOfStream, WhatCrossesAReleaseArrivesHoweverTheEndsFinish) {
  int failures = 0;
  for (unsigned seed = 1; seed <= seeds && failures < 5; ++seed) {
    std::mt19937 random(seed);
    const auto crossing = static_cast<Crossing>(random() % 5);
    const auto finisher = static_cast<Finisher>(random() % 5);
    const std::size_t limit = random() % 2 == 0 ? 1 : Vek::NboAttrLog::Out::defaultLimit;
    const auto mode = bothSendModes[random() % 2];
    SCOPED_TRACE(testing::Message()
                 << "seed " << seed << " crossing " << int(crossing) << " finisher "
                 << int(finisher) << " limit " << limit << " mode " << int(mode));
    const auto source = sourceStatus();
    Link link({.bufferLimit = limit, .sendMode = mode}, {.bufferLimit = limit, .sendMode = mode});
    const std::string expected = crossAt(source, link.share(source), crossing);
    const int finishAt =
        finisher == Finisher::farLater || finisher == Finisher::nearLater ? int(random() % 12) : -1;
    if (finisher == Finisher::near || finisher == Finisher::both) {
      link.near->finish();
    }
    if (finisher == Finisher::far || finisher == Finisher::both) {
      link.far->finish();
    }
    const int steps = pump(link, random, finisher, finishAt);
    if (finishAt >= steps) {
      (finisher == Finisher::farLater ? link.far : link.near)->finish();
      pump(link, random, finisher, -1);
    }
    const Errors nearErrors = link.near.takeErrors();
    const Errors farErrors = link.far.takeErrors();
    const bool ok = !link.near->isOpen() && !link.far->isOpen() && nearErrors.empty() &&
                    farErrors.empty() && stateOf(source) == expected &&
                    stateOf(link.far.copy<Status>()) == expected;
    EXPECT_FALSE(link.near->isOpen());
    EXPECT_FALSE(link.far->isOpen());
    EXPECT_EQ(nearErrors, Errors());
    EXPECT_EQ(farErrors, Errors());
    EXPECT_EQ(stateOf(source), expected);
    EXPECT_EQ(stateOf(link.far.copy<Status>()), expected);
    failures += ok ? 0 : 1;
  }
}

// Both ends keep changing while the stream ends: the copy crosses releases again and again, and the
// source changes an attribute of its own. What each end changes before it learns of the end must
// arrive; later changes need not, but the stream must still close without an error.
TEST(EndOfStream, CrossingsUntilEachEndLearnsOfTheEndAllArrive) {
  int failures = 0;
  for (unsigned seed = 1; seed <= seeds && failures < 5; ++seed) {
    std::mt19937 random(seed);
    const auto finisher = static_cast<Finisher>(random() % 3);
    const std::size_t limit = random() % 2 == 0 ? 1 : Vek::NboAttrLog::Out::defaultLimit;
    const auto mode = bothSendModes[random() % 2];
    const bool keepsChanging = random() % 2 == 0;  // even after learning of the end
    SCOPED_TRACE(testing::Message()
                 << "seed " << seed << " finisher " << int(finisher) << " limit " << limit
                 << " mode " << int(mode) << " keeps " << keepsChanging);
    const auto source = sourceStatus();
    Link link({.bufferLimit = limit, .sendMode = mode}, {.bufferLimit = limit, .sendMode = mode});
    const auto copy = link.share(source);
    const int finishAt = int(random() % 30);
    U64 mask = 1;
    int step = 0;
    for (; step < 20000 && (step <= finishAt || link.near.wantsToSend() || link.far.wantsToSend());
         ++step) {
      if (step == finishAt && finisher != Finisher::far) {
        link.near->finish();
      }
      if (step == finishAt && finisher != Finisher::near) {
        link.far->finish();
      }
      if (step < 60 && random() % 4 == 0 && (keepsChanging || !link.far->isFinishing())) {
        crossAt(source, copy, static_cast<Crossing>(random() % 3));
      }
      if (step < 60 && random() % 4 == 0 && (keepsChanging || !link.near->isFinishing())) {
        source->tcTimestampMaskIs(++mask);
      }
      stepAtRandom(link, random);
    }
    const Errors nearErrors = link.near.takeErrors();
    const Errors farErrors = link.far.takeErrors();
    EXPECT_FALSE(link.near->isOpen()) << step;
    EXPECT_FALSE(link.far->isOpen()) << step;
    EXPECT_EQ(nearErrors, Errors());
    EXPECT_EQ(farErrors, Errors());
    bool same = true;
    if (!keepsChanging) {
      EXPECT_EQ(stateOf(source), sourceState);
      EXPECT_EQ(stateOf(copy), sourceState);
      EXPECT_EQ(copy->tcTimestampMask(), source->tcTimestampMask());
      same = stateOf(source) == sourceState && stateOf(copy) == sourceState &&
             copy->tcTimestampMask() == source->tcTimestampMask();
    }
    failures += !link.near->isOpen() && !link.far->isOpen() && nearErrors.empty() &&
                        farErrors.empty() && same
                    ? 0
                    : 1;
  }
}

// Each end publishes a status to the other, and each copy crosses the releases of its source, so
// that releases reach both ends after their finish records.
TEST(EndOfStream, CrossingsBothWaysAtOnceAllArrive) {
  int failures = 0;
  for (unsigned seed = 1; seed <= seeds && failures < 5; ++seed) {
    std::mt19937 random(seed);
    const auto finisher = static_cast<Finisher>(random() % 5);
    const std::size_t limit = random() % 2 == 0 ? 1 : Vek::NboAttrLog::Out::defaultLimit;
    const auto mode = bothSendModes[random() % 2];
    const auto nearCrossing = static_cast<Crossing>(random() % 5);
    const auto farCrossing = static_cast<Crossing>(random() % 5);
    SCOPED_TRACE(testing::Message() << "seed " << seed << " finisher " << int(finisher) << " limit "
                                    << limit << " mode " << int(mode) << " crossings "
                                    << int(nearCrossing) << int(farCrossing));
    Link link({.bufferLimit = limit, .sendMode = mode}, {.bufferLimit = limit, .sendMode = mode});
    const auto nearSource = sourceStatus();
    const auto farSource = statusFactory("other");
    {
      const auto made = sourceStatus();  // the same contents under another name
      farSource->defaultDSIs(made->defaultDS());
      farSource->currentDSIs(made->currentDS());
      farSource->intfStatusIs(port("Et1"))
          ->foreignMasterDSIs(made->intfStatus("Et1")->foreignMasterDSIterator()->fwkKey(), true);
      farSource->intfStatusIs(port("Et2"))->maxForeignRecordsIs(3);
    }
    const auto atFar = link.share(nearSource);
    link.far->publish(farSource);
    link.drain();
    const auto atNear = link.near.copy<Status>();
    ASSERT_NE(atNear, nullptr);
    const std::string farExpected = crossAt(nearSource, atFar, farCrossing);
    const std::string nearExpected = crossAt(farSource, atNear, nearCrossing);
    const int finishAt =
        finisher == Finisher::farLater || finisher == Finisher::nearLater ? int(random() % 12) : -1;
    if (finisher == Finisher::near || finisher == Finisher::both) {
      link.near->finish();
    }
    if (finisher == Finisher::far || finisher == Finisher::both) {
      link.far->finish();
    }
    const int steps = pump(link, random, finisher, finishAt);
    if (finishAt >= steps) {
      (finisher == Finisher::farLater ? link.far : link.near)->finish();
      pump(link, random, finisher, -1);
    }
    const Errors nearErrors = link.near.takeErrors();
    const Errors farErrors = link.far.takeErrors();
    EXPECT_FALSE(link.near->isOpen());
    EXPECT_FALSE(link.far->isOpen());
    EXPECT_EQ(nearErrors, Errors());
    EXPECT_EQ(farErrors, Errors());
    EXPECT_EQ(stateOf(nearSource), farExpected);
    EXPECT_EQ(stateOf(atFar), farExpected);
    EXPECT_EQ(stateOf(farSource), nearExpected);
    EXPECT_EQ(stateOf(atNear), nearExpected);
    failures += !link.near->isOpen() && !link.far->isOpen() && nearErrors.empty() &&
                        farErrors.empty() && stateOf(nearSource) == farExpected &&
                        stateOf(atFar) == farExpected && stateOf(farSource) == nearExpected &&
                        stateOf(atNear) == nearExpected
                    ? 0
                    : 1;
  }
}

// A watcher of a relay lets go of what it holds and takes it back, and leaves; the relay then
// finishes its stream from the source, as a relay must, once the watcher's has closed.
TEST(EndOfStream, ARelayPassesOnWhatCrossedReleasesOnBothItsStreams) {
  int failures = 0;
  for (unsigned seed = 1; seed <= seeds && failures < 5; ++seed) {
    std::mt19937 random(seed);
    const auto crossing = static_cast<Crossing>(random() % 3);
    const std::size_t limit = random() % 2 == 0 ? 1 : Vek::NboAttrLog::Out::defaultLimit;
    const auto mode = bothSendModes[random() % 2];
    const unsigned leaveAt = random() % 10;
    SCOPED_TRACE(testing::Message() << "seed " << seed << " crossing " << int(crossing) << " limit "
                                    << limit << " mode " << int(mode) << " leave " << leaveAt);
    const auto source = sourceStatus();
    RelayLinks links({.bufferLimit = limit, .sendMode = mode});
    auto& [toRelay, toWatcher] = links;
    const auto relayed = toRelay.share(source);
    const auto watched = toWatcher.share(relayed);
    const std::string expected = crossAt(relayed, watched, crossing);
    bool relayFinished = false;
    for (unsigned step = 0; step < 40000; ++step) {
      if (step == leaveAt) {
        toWatcher.far->finish();
      }
      if (!relayFinished && step > leaveAt && !toWatcher.near->isOpen()) {
        relayFinished = true;
        toRelay.far->finish();
      }
      if (!links.isBusy() && step > leaveAt && (relayFinished || toWatcher.near->isOpen())) {
        break;
      }
      links.stepAtRandom(random);
    }
    Errors errors;
    const bool closed = links.closeAll(errors);
    EXPECT_TRUE(closed);
    EXPECT_EQ(errors, Errors());
    EXPECT_EQ(stateOf(source), expected);
    EXPECT_EQ(stateOf(relayed), expected);
    EXPECT_EQ(stateOf(watched), expected);
    const bool ok = errors.empty() && closed && stateOf(source) == expected &&
                    stateOf(relayed) == expected && stateOf(watched) == expected;
    failures += ok ? 0 : 1;
  }
}

// The relay finishes its stream from the source while the watcher's crossing is on its way, and
// its stream to the watcher once that has closed. What reaches the relay later need not reach the
// source, but nothing is reported lost, every stream closes, and the watcher ends as the relay.
TEST(EndOfStream, ARelayThatFinishesUpstreamFirstStillEndsInStepWithItsWatcher) {
  int failures = 0;
  for (unsigned seed = 1; seed <= seeds && failures < 5; ++seed) {
    std::mt19937 random(seed);
    const auto crossing = static_cast<Crossing>(random() % 3);
    const std::size_t limit = random() % 2 == 0 ? 1 : Vek::NboAttrLog::Out::defaultLimit;
    const auto mode = bothSendModes[random() % 2];
    const unsigned finishAt = random() % 40;
    SCOPED_TRACE(testing::Message() << "seed " << seed << " crossing " << int(crossing) << " limit "
                                    << limit << " mode " << int(mode) << " finish " << finishAt);
    const auto source = sourceStatus();
    RelayLinks links({.bufferLimit = limit, .sendMode = mode});
    auto& [toRelay, toWatcher] = links;
    const auto relayed = toRelay.share(source);
    const auto watched = toWatcher.share(relayed);
    const std::string expected = crossAt(relayed, watched, crossing);
    bool downstreamFinished = false;
    bool hadReachedRelay = false;  // when it finished upstream, so that the source must get it
    unsigned step = 0;
    for (; step < 40000; ++step) {
      if (step == finishAt) {
        hadReachedRelay = stateOf(relayed) == expected;
        toRelay.far->finish();
      }
      if (!downstreamFinished && step > finishAt && !toRelay.far->isOpen()) {
        downstreamFinished = true;
        toWatcher.near->finish();
      }
      if (!links.isBusy() && step > finishAt && downstreamFinished) {
        break;
      }
      links.stepAtRandom(random);
    }
    Errors errors;
    const bool closed = links.closeAll(errors);
    EXPECT_TRUE(closed) << step;
    EXPECT_EQ(errors, Errors());
    EXPECT_EQ(stateOf(watched), stateOf(relayed));
    if (hadReachedRelay) {
      EXPECT_EQ(stateOf(source), expected);
    }
    failures += closed && errors.empty() && stateOf(watched) == stateOf(relayed) &&
                        (!hadReachedRelay || stateOf(source) == expected)
                    ? 0
                    : 1;
  }
}

// The relay passes the source's state on while it is still arriving, and the watcher crosses a
// release on its copy as soon as it has what it lets go of, and then leaves.
TEST(EndOfStream, ARelayStillReceivingItsCopyPassesOnTheWatchersCrossing) {
  int failures = 0;
  for (unsigned seed = 1; seed <= seeds / 10 && failures < 5; ++seed) {
    std::mt19937 random(seed);
    const auto crossing = static_cast<Crossing>(random() % 3);
    const auto mode = bothSendModes[random() % 2];
    SCOPED_TRACE(testing::Message()
                 << "seed " << seed << " crossing " << int(crossing) << " mode " << int(mode));
    const auto source = sourceStatus();
    for (int index = 0; index < 60; ++index) {
      source->intfStatusIs(port(Vek::format("Px%d", index).c_str()))->maxForeignRecordsIs(1);
    }
    RelayLinks links({.bufferLimit = 1, .sendMode = mode});
    auto& [toRelay, toWatcher] = links;
    toRelay.near->publish(source);
    Ptr<Status> relayed;
    Ptr<Status> watched;
    bool crossed = false;
    bool relayFinished = false;
    unsigned step = 0;
    for (; step < 200000; ++step) {
      if (!relayed && (relayed = toRelay.far.copy<Status>())) {
        toWatcher.near->publish(relayed);
      }
      watched = toWatcher.far.copy<Status>();
      if (!crossed && watched && watched->defaultDS() && watched->currentDS() &&
          watched->intfStatus("Et1") && watched->intfStatus("Et1")->foreignMasterDSSize() == 1 &&
          watched->intfStatus("Et1")->foreignMasterDSIterator()->fwkKey() &&
          watched->intfStatus("Et2") && random() % 3 == 0) {
        crossed = true;
        crossAt(relayed, watched, crossing);
        toWatcher.far->finish();
      }
      if (crossed && !relayFinished && !toWatcher.near->isOpen()) {
        relayFinished = true;
        toRelay.far->finish();
      }
      if (!links.isBusy() && relayFinished) {
        break;
      }
      links.stepAtRandom(random);
    }
    ASSERT_TRUE(crossed);
    Errors errors;
    const bool closed = links.closeAll(errors);
    EXPECT_TRUE(closed) << step;
    EXPECT_EQ(errors, Errors());
    EXPECT_EQ(stateOf(relayed), stateOf(source));
    EXPECT_EQ(stateOf(watched), stateOf(source));
    failures += closed && errors.empty() && stateOf(relayed) == stateOf(source) &&
                        stateOf(watched) == stateOf(source)
                    ? 0
                    : 1;
  }
}

// The same crossings on sockets whose buffers are as small as the system allows.
TEST(EndOfStream, OverASocketPairBothEndsCloseWithNothingLost) {
  for (const Crossing crossing :
       {Crossing::clock, Crossing::all, Crossing::moved, Crossing::shifted}) {
    for (const Finisher finisher : {Finisher::near, Finisher::far, Finisher::both}) {
      SCOPED_TRACE(testing::Message() << int(crossing) << " " << int(finisher));
      const auto fds = Support::socketPair();
      const End near(Vek::make<Support::SocketStream>(fds[0]));
      const End far(Vek::make<Support::SocketStream>(fds[1]));
      auto& nearSocket = static_cast<Support::SocketStream&>(*near.stream);
      auto& farSocket = static_cast<Support::SocketStream&>(*far.stream);
      const auto serve = [&](int timeoutMs) {
        pollfd watched[] = {{nearSocket.fd(), nearSocket.events(), 0},
                            {farSocket.fd(), farSocket.events(), 0}};
        const int ready = poll(watched, 2, timeoutMs);
        nearSocket.handleEvents(watched[0].revents);
        farSocket.handleEvents(watched[1].revents);
        return ready;
      };
      const auto source = sourceStatus();
      near->publish(source);
      for (int round = 0; round < 10000 && !(far.wholes.size() == 1 && serve(0) == 0); ++round) {
        serve(10000);
      }
      ASSERT_EQ(far.wholes.size(), 1U);
      const auto copy = far.copy<Status>();
      const std::string expected = crossAt(source, copy, crossing);
      if (finisher != Finisher::far) {
        near->finish();
      }
      if (finisher != Finisher::near) {
        far->finish();
      }
      for (int round = 0; round < 10000 && (near->isOpen() || far->isOpen()); ++round) {
        if (serve(2000) == 0) {
          break;  // neither end has anything to do
        }
      }
      EXPECT_FALSE(near->isOpen());
      EXPECT_FALSE(far->isOpen());
      EXPECT_EQ(near.closes + far.closes, 2);
      EXPECT_EQ(stateOf(source), expected);
      EXPECT_EQ(stateOf(copy), expected);
    }
  }
}

// The smallest case: one attribute that a watcher writes as the host finishes, whether the host's
// finish record has gone out before the write arrives or not.
TEST(EndOfStream, ARefusedWriteThatCrossesTheFinishComesBack) {
  for (const bool recordSent : {true, false}) {
    SCOPED_TRACE(recordSent);
    Link link;
    const auto clock = defaultDSFactory();
    const auto copy = link.share(clock, Flag::readOnlyProxy);
    link.near->finish();
    // The host's finish record goes out, or not yet, as the write is on its way.
    const Bytes finish = recordSent ? link.near.take() : Bytes();
    if (recordSent) {
      ASSERT_EQ(outline(finish), Outline{"finish"});
    }
    copy->priority1Is(7);  // before the watcher learns of the end, so it is sent
    link.near->receive(link.far.take());
    link.far->receive(finish);
    const Bytes answer = link.near.take();  // what the host writes in answer
    link.far->receive(answer);
    EXPECT_THAT(outline(answer), testing::Contains("263"));  // the value, before the ready
    link.drain();
    EXPECT_FALSE(link.near->isOpen());
    EXPECT_FALSE(link.far->isOpen());
    EXPECT_THAT(link.near.takeErrors(), ElementsAre(HasSubstr("readonly proxy")));
    link.far.takeErrors();
    EXPECT_EQ(copy->priority1(), 0);  // the host's value, as it answers every refused write
  }
}

// A request that the peer sends before it learns of this end's finish record is answered too, as
// the records that crossed a release are: with the value, and then a ready record.
TEST(EndOfStream, ARequestThatCrossesTheFinishRecordIsAnswered) {
  for (const bool finished : {false, true}) {
    SCOPED_TRACE(finished);
    End end;
    const auto clock = defaultDSFactory();
    clock->priority1Is(9);
    end->publish(clock);
    end.takeAll();
    if (finished) {
      end->finish();
      EXPECT_EQ(outline(end.takeAll()), Outline{"finish"});
    }
    end->receive(resendRequest(theirs(3), 263, u8(0)));
    const Records answer = decode(end.takeAll());
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(answer.front(), (Record{3, 263, 0, 1, 0, 0, u8(9)}));
    EXPECT_EQ(outline(answer), finished ? (Outline{"263", "ready"}) : Outline{"263"});
  }
}

// A host serves a watcher that may only watch, and finishes; the watcher writes everywhere before
// it learns of that. The host answers the refused writes after its finish record, and the copy
// comes back, however the bytes are sliced. (Without the finish, the same writes come back.)
TEST(EndOfStream, WritesRefusedAfterTheHostsFinishRecordAreStillUndone) {
  int failures = 0;
  for (unsigned seed = 1; seed <= 100 && failures < 5; ++seed) {
    std::mt19937 random(seed);
    const std::size_t limit = random() % 2 == 0 ? 1 : Vek::NboAttrLog::Out::defaultLimit;
    const auto mode = bothSendModes[random() % 2];
    SCOPED_TRACE(testing::Message()
                 << "seed " << seed << " limit " << limit << " mode " << int(mode));
    const Vek::NboAttrLog::StreamOptions options{.bufferLimit = limit, .sendMode = mode};
    Link link(options, options);
    const auto status = statusFactory("ptp");
    status->defaultDSIs(defaultDSFactory());
    status->aclStatusServiceIs("acl");
    status->intfStatusIs(port("Et1"))->foreignMasterDSIs(foreignMasterDSFactory(), true);
    const auto copy = link.share(status, Flag::readOnlyProxy);
    link.near->finish();
    link.far.copy<DefaultDS>()->priority1Is(7);
    link.far.copy<PortDS>()->portStateIs(psSlave_);
    copy->intfStatus("Et1")->foreignMasterDSDelAll();
    copy->intfStatusDel("Et1");
    copy->intfStatusIs(link.far.copy<PortDS>());
    copy->defaultDSIs(nullptr);
    copy->aclStatusServiceDel();
    int step = 0;
    for (; step < 40000 && (link.near.wantsToSend() || link.far.wantsToSend()); ++step) {
      stepAtRandom(link, random);
    }
    const Errors hostErrors = link.near.takeErrors();
    const Errors watcherErrors = link.far.takeErrors();
    const bool back = copy->defaultDS() && copy->defaultDS()->priority1() == 0 &&
                      copy->aclStatusService() && copy->intfStatus("Et1") &&
                      copy->intfStatus("Et1")->foreignMasterDSSize() == 1 &&
                      copy->intfStatus("Et1")->portDS()->portState() ==
                          status->intfStatus("Et1")->portDS()->portState();
    const bool ok = !link.near->isOpen() && !link.far->isOpen() && back && !hostErrors.empty();
    EXPECT_FALSE(link.near->isOpen()) << step;
    EXPECT_FALSE(link.far->isOpen()) << step;
    EXPECT_TRUE(back)
        << (copy->defaultDS() ? int(copy->defaultDS()->priority1()) : -1) << " acl "
        << bool(copy->aclStatusService()) << " Et1 " << bool(copy->intfStatus("Et1")) << " masters "
        << (copy->intfStatus("Et1") ? copy->intfStatus("Et1")->foreignMasterDSSize() : 99)
        << " state "
        << (copy->intfStatus("Et1") ? int(copy->intfStatus("Et1")->portDS()->portState()) : -1)
        << " vs " << int(status->intfStatus("Et1")->portDS()->portState());
    EXPECT_THAT(hostErrors, testing::Each(HasSubstr("readonly proxy")));
    EXPECT_THAT(watcherErrors, testing::Each(HasSubstr("has refused a change of")));
    failures += ok ? 0 : 1;
  }
}

}  // namespace
}  // namespace Trees

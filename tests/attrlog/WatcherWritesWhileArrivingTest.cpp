// A watcher whose host writes to its copy while that is still arriving, from the entity handler or
// from observers: each write is refused, the writer is told, and its copy ends with the source's
// values, also when a relay stands between them.
#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

constexpr int queueLength = 1000;
constexpr int children = 300;

std::string childName(int number) { return "Et" + std::to_string(number); }

Ptr<PortDS> longQueue() {
  const auto port = Trees::port("Et1");
  for (int index = 0; index < queueLength; ++index) {
    port->peerPathDelayEnq(index + 0.25);
  }
  port->disabledReasonIs(adminDisabled_, true);
  port->dscpEventIs(17);
  return port;
}

Ptr<Config> manyChildren() {
  const auto config = configFactory("ptp");
  for (int number = 0; number < children; ++number) {
    config->intfConfigIs(Lorvan::IntfId(childName(number)))->dscpEventIs(number % 60);
  }
  return config;
}

void expectTheSourcesQueue(const PortDS& side, const char* who) {
  SCOPED_TRACE(who);
  std::vector<double> values;
  for (const auto& member : side.peerPathDelayIteratorConst()) {
    values.push_back(member.value());
  }
  std::vector<double> expected;
  for (int index = 0; index < queueLength; ++index) {
    expected.push_back(index + 0.25);
  }
  EXPECT_EQ(values, expected);
  EXPECT_EQ(side.peerPathDelayMetadata().firstIndex(), 0U);
  EXPECT_EQ(side.peerPathDelayMetadata().nextIndex(), U32(queueLength));
  EXPECT_EQ(side.dscpEvent(), 17);
  EXPECT_EQ(side.disabledReasonSize(), 1U);
  EXPECT_TRUE(side.disabledReason(adminDisabled_));
}

void expectTheSourcesChildren(const Config& side, const char* who) {
  SCOPED_TRACE(who);
  Keys expected;
  for (int number = 0; number < children; ++number) {
    expected.insert(childName(number));
  }
  ASSERT_EQ(keysOf(side.intfConfigIteratorConst()), expected);
  for (const IntfConfig& child : side.intfConfigIteratorConst()) {
    const int number = std::stoi(std::string(child.intf().stringValue().view().substr(2)));
    EXPECT_EQ(child.dscpEvent(), number % 60) << child.intf();
    EXPECT_FALSE(child.enabled()) << child.intf();
  }
}

/// Each end reported something, the writer that it was refused.
void expectRefusalReported(End& source, End& watcher) {
  EXPECT_THAT(source.takeErrors(), testing::Not(IsEmpty()));
  EXPECT_THAT(watcher.takeErrors(), testing::Contains(HasSubstr("refused")));
}

struct Limits {
  const char* name;
  std::size_t source;
  std::size_t watcher;
};
const Limits limits[] = {
    {"room for all", SIZE_MAX, SIZE_MAX},
    {"slow source", 1, SIZE_MAX},
    {"slow watcher", SIZE_MAX, 1},
    {"both slow", 1, 1},
};

// The watcher dequeues a quarter of the queue, and changes a value and a key, as each member
// arrives, until it has done so.
TEST(WatcherWritesWhileArriving, AQueueOfAThousandComesBackWhateverTheWatcherDequeues) {
  for (const Limits& limit : limits) {
    SCOPED_TRACE(limit.name);
    Link link({.bufferLimit = limit.source}, {.bufferLimit = limit.watcher});
    const auto port = longQueue();
    struct Writer : PortDS::Notifiee {
      void onPeerPathDelay(U32) override {
        if (dequeued < queueLength / 4 && notifier()->peerPathDelaySize() > 0) {
          ++dequeued;
          notifier()->peerPathDelayDeq();
          notifier()->dscpEventIs(40);
          notifier()->disabledReasonDel(adminDisabled_);
        }
      }
      int dequeued = 0;
    };
    Ptr<Writer> writer;
    link.far->entityHandlerIs([&](const Ptr<Vek::Entity>& copy) {
      link.far.copies.push_back(copy);
      writer = Vek::make<Writer>();
      writer->notifierIs(Vek::dynamicCast<PortDS>(copy));
      writer->isRegisteredNotifieeIs(true);
      Vek::dynamicCast<PortDS>(copy)->dscpEventIs(41);
    });
    link.near->publish(port, Flag::readOnlyProxy);
    link.drain();
    writer->isRegisteredNotifieeIs(false);
    link.drain();
    const auto copy = link.far.copy<PortDS>();
    ASSERT_TRUE(copy);
    EXPECT_GT(writer->dequeued, 0);
    expectTheSourcesQueue(*port, "source");
    expectTheSourcesQueue(*copy, "watcher");
    expectRefusalReported(link.near, link.far);
    EXPECT_EQ(link.far.wholes, (std::vector<const Vek::Entity*>{copy.ptr()}));
  }
}

// The watcher enables and removes each child that it is handed, the first time that it sees its
// name; a child that comes back is left alone.
TEST(WatcherWritesWhileArriving, ChildrenThatTheWatcherRemovesInItsHandlerComeBack) {
  for (const Limits& limit : limits) {
    SCOPED_TRACE(limit.name);
    Link link({.bufferLimit = limit.source}, {.bufferLimit = limit.watcher});
    const auto config = manyChildren();
    Ptr<Config> root;
    Keys removed;
    link.far->entityHandlerIs([&](const Ptr<Vek::Entity>& copy) {
      link.far.copies.push_back(copy);
      if (const auto child = Vek::dynamicCast<IntfConfig>(copy)) {
        if (removed.insert(std::string(child->intf().stringValue().view())).second) {
          child->enabledIs(true);
          root->intfConfigDel(child->intf());
        }
      } else {
        root = Vek::dynamicCast<Config>(copy);
      }
    });
    link.near->publish(config, Flag::readOnlyProxy);
    link.drain();
    link.far->entityHandlerIs(
        [&](const Ptr<Vek::Entity>& copy) { link.far.copies.push_back(copy); });
    link.drain();
    ASSERT_TRUE(root);
    EXPECT_EQ(removed.size(), std::size_t(children));
    expectTheSourcesChildren(*config, "source");
    expectTheSourcesChildren(*root, "watcher");
    expectRefusalReported(link.near, link.far);
    EXPECT_EQ(link.far.wholes, (std::vector<const Vek::Entity*>{root.ptr()}));
  }
}

// Source, relay, watcher: the relay serves the watcher read-only and refuses for its own copy.
TEST(WatcherWritesWhileArriving, BehindARelayTheWatchersQueueComesBackToTheSources) {
  for (const Limits& limit : limits) {
    SCOPED_TRACE(limit.name);
    Link fromSource({.bufferLimit = limit.source}, {.bufferLimit = limit.source});
    Link onward({.bufferLimit = limit.source}, {.bufferLimit = limit.watcher});
    fromSource.far->entityHandlerIs([&](const Ptr<Vek::Entity>& copy) {
      fromSource.far.copies.push_back(copy);
      onward.near->publish(copy, Flag::readOnlyProxy);
    });
    int dequeued = 0;
    onward.far->entityHandlerIs([&](const Ptr<Vek::Entity>& copy) {
      onward.far.copies.push_back(copy);
      const auto port = Vek::dynamicCast<PortDS>(copy);
      port->dscpEventIs(41);
      port->peerPathDelayEnq(-1);
    });
    const auto port = longQueue();
    fromSource.near->publish(port);
    for (int step = 0; step < End::maxSteps; ++step) {
      const bool busy = fromSource.near.wantsToSend() || fromSource.far.wantsToSend() ||
                        onward.near.wantsToSend() || onward.far.wantsToSend();
      if (!busy) {
        break;
      }
      fromSource.stepForth();
      fromSource.stepBack();
      onward.stepForth();
      onward.stepBack();
      const auto copy = onward.far.copy<PortDS>();
      if (copy && dequeued < 50 && copy->peerPathDelaySize() > 0) {
        ++dequeued;
        copy->peerPathDelayDeq();
      }
    }
    const auto relayed = fromSource.far.copy<PortDS>();
    const auto watched = onward.far.copy<PortDS>();
    ASSERT_TRUE(relayed && watched);
    expectTheSourcesQueue(*port, "source");
    expectTheSourcesQueue(*relayed, "relay");
    expectTheSourcesQueue(*watched, "watcher");
    expectRefusalReported(onward.near, onward.far);
    EXPECT_EQ(onward.far.wholes, (std::vector<const Vek::Entity*>{watched.ptr()}));
    EXPECT_EQ(fromSource.near.takeErrors(), Errors());
    EXPECT_EQ(fromSource.far.takeErrors(), Errors());
  }
}

// Writes to a whole copy: one value, and writes that outnumber what a stream counts by key, so that
// the watcher sends the collection whole, or empties it. However full the source's output when the
// write arrives, the watcher is told.
TEST(WatcherWritesWhileArriving, ManyWritesToAWholeCopyAllComeBack) {
  const struct {
    const char* name;
    void (*write)(PortDS& copy);
  } writes[] = {
      {"writes one value", [](PortDS& copy) { copy.dscpEventIs(40); }},
      {"enqueues 100",
       [](PortDS& copy) {
         for (int number = 0; number < 100; ++number) {
           copy.peerPathDelayEnq(-number);
         }
       }},
      {"dequeues 100",
       [](PortDS& copy) {
         for (int number = 0; number < 100; ++number) {
           copy.peerPathDelayDeq();
         }
       }},
      {"removes every other member",
       [](PortDS& copy) {
         for (U32 index = 0; index < U32(queueLength); index += 2) {
           copy.peerPathDelayDel(index);
         }
       }},
      {"empties the queue and the map",
       [](PortDS& copy) {
         copy.peerPathDelayDelAll();
         copy.disabledReasonDelAll();
       }},
      {"churns the map",
       [](PortDS& copy) {
         for (int round = 0; round < 100; ++round) {
           copy.disabledReasonIs(PortDisabledReason(round % 5), true);
           copy.disabledReasonDel(PortDisabledReason(round % 5));
         }
       }},
  };
  for (const auto& write : writes) {
    for (const Limits& limit : limits) {
      SCOPED_TRACE(testing::Message() << write.name << ", " << limit.name);
      Link link({.bufferLimit = limit.source}, {.bufferLimit = limit.watcher});
      const auto port = longQueue();
      const auto copy = link.share(port, Flag::readOnlyProxy);
      write.write(*copy);
      link.drain();
      expectTheSourcesQueue(*port, "source");
      expectTheSourcesQueue(*copy, "watcher");
      expectRefusalReported(link.near, link.far);
    }
  }
}

// The watcher writes to a child while the source's output is full, so the refusal waits; then the
// child or its whole tree leaves the stream before there is room. The watcher is still told.
TEST(WatcherWritesWhileArriving, ARefusalThatWaitsIsToldThoughItsEntityLeaves) {
  const struct {
    const char* name;
    void (*leave)(End& source, Config& config);
  } leavings[] = {
      {"the source removes the child", [](End&, Config& config) { config.intfConfigDel("Et1"); }},
      {"the source unpublishes the tree",
       [](End& source, Config& config) { source->unpublish(Ptr<Config>(&config)); }},
  };
  for (const auto& leaving : leavings) {
    SCOPED_TRACE(leaving.name);
    Link link({.bufferLimit = 1});
    const auto config = configFactory("ptp");
    config->intfConfigIs(Lorvan::IntfId("Et1"))->dscpEventIs(7);
    config->intfConfigIs(Lorvan::IntfId("Et2"));
    const auto copy = link.share(config, Flag::readOnlyProxy);
    copy->intfConfig("Et1")->dscpEventIs(9);
    config->ttlIs(5);  // which fills the source's output
    link.stepBack();
    EXPECT_THAT(link.near.takeErrors(), ElementsAre(HasSubstr("readonly proxy")));
    leaving.leave(link.near, *config);
    link.drain();
    EXPECT_THAT(link.far.takeErrors(), ElementsAre(HasSubstr("has refused a change")));
  }
}

}  // namespace
}  // namespace Trees

/*
 * Checks the linked queues of CurrentDS and PortDS, whose members are kept in queue order beside a
 * stored window of first and next index. Indexes are 32 bits and wrap, so order in the queue is
 * not numeric order. The Queue tests pin single rules by hand: stored windows, full index space,
 * removal during a walk and callbacks that change or drop the entity. The last test drives a real
 * queue and a plain vector model through the same random steps and compares their whole state
 * after each one.
 */
#include <algorithm>
#include <cmath>
#include <random>

#include "tests/support/Encoding.h"
#include "tests/support/RangeError.h"
#include "tests/support/Recorder.h"

namespace Ptp {
namespace {

using Support::Calls;
using Indexes = std::vector<U32>;
using Window = std::pair<U32, U32>;

constexpr U32 top = 4294967295;

class Queue : public testing::Test {
 protected:
  // Adds members without a report or a version step. The value is the index plus 100, so index 4
  // holds 104; ULL keeps the sum from wrapping at the highest index.
  void build(const Indexes& indexes) {
    for (const U32 index : indexes) {
      current->newPathTrace(index, ClockIdentity(index + 100ULL));
    }
  }
  // Collects the indexes in queue order, which after a wrap is not ascending.
  Indexes indexes() const {
    Indexes all;
    for (const auto& member : current->pathTraceIteratorConst()) {
      all.push_back(member.vek_index());
    }
    return all;
  }
  // Each call adds one to the entity's read count.
  Window window() const {
    const CurrentDS::PathTraceMetadata held = current->pathTraceMetadata();
    return {held.firstIndex(), held.nextIndex()};
  }
  std::string enqError() {
    return Support::rangeErrorOf([&] { current->pathTraceEnq(ClockIdentity(1)); });
  }

  Support::Watched<CurrentDS> current{currentDSFactory()};
};

TEST_F(Queue, WindowIsStoredUncheckedAndAlwaysReported) {
  current.recorder.raises = true;
  // This equals the initial window and is reported all the same. Writing the window does not step
  // the version, but it does decide where the next append goes: 7.
  current->pathTraceMetadataIs({0, 0});
  current->pathTraceMetadataIs({7, 7});
  EXPECT_EQ(current->version(), 0U);
  current->pathTraceEnq(ClockIdentity(1));
  EXPECT_EQ(current.take(), (Calls{"onPathTraceMetadata", "raised 273", "onPathTraceMetadata",
                                   "raised 273", "onPathTrace(7)", "raised 274"}));
  EXPECT_EQ(window(), Window(7, 8));
  EXPECT_EQ(current->readCount(), 1U);

  Support::expectEncoding(CurrentDS::PathTraceMetadata(1, 0x0203), {0, 0, 0, 1, 0, 0, 2, 3});
}

TEST_F(Queue, RemovalGoesByTheMembersWhenTheWindowDisagrees) {
  build({3, 4, 5, 6});
  current->pathTraceMetadataIs({4, 7});
  EXPECT_EQ(current->pathTraceDel(4), ClockIdentity(104));
  // The window now contradicts the members 3, 5 and 6. Deleting 9 finds no member and returns 0
  // without a report. The dequeue takes 3, the real front, then sets first to 5 and lifts next
  // from 2 to 7, one past member 6.
  current->pathTraceMetadataIs({9, 2});
  EXPECT_EQ(current->pathTraceDel(9), ClockIdentity(0));
  EXPECT_EQ(current->pathTraceDeq(), ClockIdentity(103));
  EXPECT_EQ(window(), Window(5, 7));
  EXPECT_EQ(current.take(), (Calls{"onPathTraceMetadata", "onPathTrace(4)", "onPathTraceMetadata",
                                   "onPathTrace(3)"}));
}

TEST_F(Queue, RefusesToAppendJustBelowItsFirstIndex) {
  // Appending at 4 would move next to 5, equal to first, and the window would look like that of an
  // empty queue.
  current->pathTraceMetadataIs({5, 4});
  EXPECT_EQ(enqError(), "linkqueue index space full");
  EXPECT_EQ(indexes(), Indexes());
}

TEST_F(Queue, RefusesToAppendAtAnIndexThatItHolds) {
  build({0, 1});
  // Adding the highest index moves next on to 0, which is still held. The append must fail without
  // touching members, version or observers.
  build({top});
  current.take();
  EXPECT_EQ(enqError(), "linkqueue index space full");
  EXPECT_EQ(indexes(), (Indexes{0, 1, top}));
  EXPECT_EQ(current->version(), 0U);
  EXPECT_EQ(current.take(), Calls());
}

TEST_F(Queue, KeepsItsOrderPastTheHighestIndex) {
  build({5, top, 0, 1});
  EXPECT_EQ(window(), Window(5, 2));
  // Index 0 is already held, so its value is replaced in place and the order stays.
  current->newPathTrace(0, ClockIdentity(7));
  EXPECT_EQ(indexes(), (Indexes{5, top, 0, 1}));
  EXPECT_EQ(current->pathTrace(0), ClockIdentity(7));

  current->pathTraceDelAll();
  EXPECT_EQ(current.take(), (Calls{"onPathTrace(5)", "onPathTrace(4294967295)", "onPathTrace(0)",
                                   "onPathTrace(1)"}));
  EXPECT_EQ(window(), Window(2, 2));
}

TEST_F(Queue, DelAllTakesWhatAnObserverAddsAheadButNotBehind) {
  build({3, 4});
  current.recorder.reaction = [&] {
    // The version is 1 only during the first report, so the members are added once. 9 goes in
    // after 4, where the walk still has to pass, and 1 goes in at the front, which it has left
    // behind.
    if (current->version() == 1) {
      build({1, 9});
    }
  };
  current->pathTraceDelAll();
  EXPECT_EQ(current.take(), (Calls{"onPathTrace(3)", "onPathTrace(4)", "onPathTrace(9)"}));
  EXPECT_EQ(indexes(), Indexes{1});
}

TEST_F(Queue, DelAllOutlastsACallbackThatDropsTheEntity) {
  build({0, 1, 2});
  current.recorder.reaction = [&] { current.entity = nullptr; };
  current->pathTraceDelAll();
  EXPECT_EQ(current.take().size(), 3U);
  EXPECT_FALSE(current.recorder.notifier());
}

TEST_F(Queue, IteratorGoesOnFromARemovedMember) {
  build({0, 1, 2});
  // The iterator stays on member 0 after its removal and still finds its way to 2, though 1 is
  // removed in between. Once it is past the end, a delete returns 0 and changes nothing.
  auto at = current->pathTraceIterator();
  EXPECT_EQ(current->pathTraceDel(at), ClockIdentity(100));
  current->pathTraceDel(1);
  EXPECT_EQ((++at)->vek_index(), 2U);
  EXPECT_EQ(current->pathTraceDel(++at), ClockIdentity(0));
  EXPECT_EQ(current->version(), 2U);
}

TEST_F(Queue, OfAnyLengthDiesSilentlyAndWithoutRecursion) {
  // It wraps half way, where a search at each append would take minutes.
  constexpr U32 length = 200'000;
  // With next set to the first index used, each newPathTrace below is an append. The unsigned sum
  // wraps by itself: i = 100000 gives the highest index and i = 100001 gives 0.
  current->pathTraceMetadataIs({top - length / 2, top - length / 2});
  for (U32 i = 0; i < length; ++i) {
    current->newPathTrace(top - length / 2 + i, {});
  }
  // Releasing the entity frees 200000 linked members; freeing them by recursion could exhaust the
  // stack.
  current.entity = nullptr;
  EXPECT_EQ(current.take(), Calls{"onPathTraceMetadata"});
}

TEST(PeerPathDelay, ReportsNanEveryTime) {
  Support::Watched port(portDSFactory("Ethernet1", {}));
  port.recorder.raises = true;
  port->peerPathDelayEnq(NAN);
  // NaN does not equal itself, so writing it over the NaN at index 0 counts as a change.
  port->peerPathDelayIs(0, NAN);
  port->peerPathDelayMetadataIs({0, 1});
  EXPECT_EQ(port.take(), (Calls{"onPeerPathDelay(0)", "raised 263", "onPeerPathDelay(0)",
                                "raised 263", "onPeerPathDelayMetadata", "raised 262"}));
}

/// The rules of a queue, on a vector.
struct SimpleQueue {
  using Members = std::vector<std::pair<U32, double>>;

  Members::iterator find(U32 index) {
    return std::ranges::find(members, index, &Members::value_type::first);
  }
  // Moves next past the last member when that one is not below it. A last member at the highest
  // index gives 0. After a wrap the last index is the smaller one, and next stays.
  void raiseNext() {
    if (!members.empty() && members.back().first >= next) {
      next = members.back().first + 1;
    }
  }
  void changed(U32 index) {
    ++version;
    calls.push_back("onPeerPathDelay(" + std::to_string(index) + ")");
  }

  // Appends when `index` is next, replaces the value when the index is held, and otherwise inserts
  // before the first member whose index is not lower. A refused append changes no member, but next
  // may already have been raised.
  void link(U32 index, double value) {
    raiseNext();
    auto at = find(index);
    if (index == next) {
      // Full means that next would run into first, or that the index is still held after a wrap.
      if (index + 1 == first || at != members.end()) {
        throw Vek::RangeException("linkqueue index space full");
      }
      at = members.insert(at, {index, value});
    } else if (at != members.end()) {
      at->second = value;
    } else {
      at = std::ranges::find_if(members, [&](auto& member) { return member.first >= index; });
      at = members.insert(at, {index, value});
    }
    // A member that ends up at the front sets first, even against a stored window.
    first = at == members.begin() ? index : first;
    raiseNext();
    ++queueVersion;
  }
  void set(U32 index, double value) {
    if (const auto at = find(index); at == members.end()) {
      // An equal value is ignored only if the index is below the number of members. With members 0
      // and 1, writing 1 again is silent; with 3 and 4, writing 3 again is reported, since 3 is
      // not below 2.
      link(index, value);
    } else if (++reads; index < members.size() && at->second == value) {
      return;
    } else {
      at->second = value;
    }
    changed(index);
  }
  void enq(double value) {
    raiseNext();
    const U32 index = next;
    link(index, value);
    changed(index);
  }
  double del(U32 index) {
    auto at = find(index);
    if (at == members.end()) {
      return 0;
    }
    const double value = at->second;
    at = members.erase(at);
    // After the erase, `at` is the follower. Removing the front moves first to it, or to next if
    // the queue is empty; removing the back pulls next down. From members 5 and 6 with window {5,
    // 7}, deleting 6 gives {5, 6}, and deleting 5 gives {6, 7}. A removal in the middle leaves the
    // window alone.
    if (at == members.begin()) {
      if (index == first) {
        raiseNext();
      }
      first = members.empty() ? next : at->first;
    } else if (at == members.end()) {
      next = members.back().first + 1;
    }
    ++queueVersion;
    changed(index);
    return value;
  }
  // Sets first to the real front beforehand, so that del sees a match and also raises next. An
  // empty queue returns 0 and keeps its window.
  double deq() { return members.empty() ? 0 : del(first = members.front().first); }
  void delAll() {
    // Starts again from the front each time, unlike the real walk, which leaves members added
    // behind it. The two agree here because no observer adds any.
    while (!members.empty()) {
      del(members.front().first);
    }
  }
  double get(U32 index) {
    ++reads;
    return find(index) == members.end() ? 0 : find(index)->second;
  }

  Members members;
  U32 first = 0;
  U32 next = 0;
  // Steps on links and removals, reported or not, while `version` steps on reported member
  // changes, including a value overwritten by set.
  U32 queueVersion = 0;
  U32 version = 0;
  U32 reads = 0;
  Calls calls;
};

void takeRandomStep(std::mt19937& random, U32 lowestIndex, U32 spread, PortDS& port,
                    SimpleQueue& simple) {
  // The sum may wrap: from top - 5 with a spread of 12 it covers the six highest indexes and 0 to
  // 5.
  const auto anyIndex = [&] { return lowestIndex + static_cast<U32>(random() % spread); };
  const U32 index = anyIndex();
  // Three values are few enough to repeat often, which exercises unchanged writes. None is 0, so a
  // returned 0 means that the member was absent.
  const auto value = static_cast<double>(1 + random() % 3);
  const auto expectAlike = [](const auto& real, const auto& expected) {
    EXPECT_EQ(Support::rangeErrorOf(real), Support::rangeErrorOf(expected));
  };
  if (const auto choice = random() % 100; choice < 30) {
    expectAlike([&] { port.peerPathDelayEnq(value); }, [&] { simple.enq(value); });
  } else if (choice < 45) {
    expectAlike([&] { port.peerPathDelayIs(index, value); }, [&] { simple.set(index, value); });
  } else if (choice < 55) {
    expectAlike([&] { port.newPeerPathDelay(index, value); }, [&] { simple.link(index, value); });
  } else if (choice < 70) {
    EXPECT_EQ(port.peerPathDelayDel(index), simple.del(index));
  } else if (choice < 85) {
    EXPECT_EQ(port.peerPathDelayDeq(), simple.deq());
  } else if (choice < 93) {
    EXPECT_EQ(port.peerPathDelay(index), simple.get(index));
  } else if (choice < 98) {
    // Any window may be stored, whether it fits the members or not, and later steps have to cope
    // with it.
    simple.first = index;
    simple.next = anyIndex();
    simple.calls.emplace_back("onPeerPathDelayMetadata");
    port.peerPathDelayMetadataIs({simple.first, simple.next});
  } else {
    port.peerPathDelayDelAll();
    simple.delAll();
  }
}

// The wide seeds reach across the members that searches start from, every 64th index.
TEST(PeerPathDelay, AgreesWithASimpleQueue) {
  for (U32 seed = 0; seed < 120; ++seed) {
    const bool isWide = seed >= 100;
    std::mt19937 random(seed);
    Support::Watched port(portDSFactory("Ethernet1", {}));
    // Gives the window and the queue's version without adding to the port's read count, which is
    // compared too.
    const auto& queue = PortDS::Attr::peerPathDelay::members(*port.entity);
    SimpleQueue simple;
    for (int step = 0; step < (isWide ? 3000 : 200); ++step) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", step " << step);
      // Every fourth seed starts at index 0; the others straddle the wrap. Seeds from 100 on use
      // 300 indexes and 3000 steps.
      takeRandomStep(random, seed % 4 == 0 ? 0 : top - (isWide ? 150 : 5), isWide ? 300 : 12,
                     *port.entity, simple);

      SimpleQueue::Members members;
      for (const auto& member : port->peerPathDelayIterator()) {
        members.emplace_back(member.vek_index(), member.value());
      }
      // Stops at the first difference, since all later steps would build on it.
      ASSERT_EQ(members, simple.members);
      ASSERT_EQ(port->peerPathDelaySize(), members.size());
      ASSERT_EQ(Window(queue.firstIndex(), queue.nextIndex()), Window(simple.first, simple.next));
      ASSERT_EQ(std::tuple(queue.version(), port->version(), port->readCount()),
                std::tuple(simple.queueVersion, simple.version, simple.reads));
      ASSERT_EQ(port.take(), std::exchange(simple.calls, {}));
    }
  }
}

}  // namespace
}  // namespace Ptp

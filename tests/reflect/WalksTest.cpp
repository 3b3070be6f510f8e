/*
 * Walks the queues and child collections of Ptp entities through generic wrappers while their
 * contents change. Most queue cases start just below the largest U32, so that indexes wrap to 0 in
 * the middle of a walk. The remaining cases cover starts at a given key, constness, and iterators
 * that go on after their wrapper has let go of its entity.
 */
#include <Ptp/Ptp.h>
#include <gmock/gmock.h>

#include "tests/reflect/Outcome.h"

namespace Reflection {
namespace {

using namespace Ptp;
using testing::ElementsAre;
using Vek::wrap;

constexpr Vek::AttributeId peerPathDelay = 263;

std::vector<U32> indexesFrom(const GenericIf::AttributeIteratorConst& start) {
  std::vector<U32> indexes;
  for (const auto& member : start) {
    indexes.push_back(member.key()->as<U32>());
  }
  return indexes;
}

/// Holds the indexes 4294967294, 4294967295, 0 and 1.
Ptr<PortDS> portWithWrappedQueue() {
  // Both indexes start at 0xfffffffe, which leaves the queue empty there. The four enqueues then
  // take one index each, and the third wraps to 0.
  auto port = portDSFactory("Et1", {});
  port->peerPathDelayMetadataIs({0xfffffffe, 0xfffffffe});
  for (const double delay : {1.0, 2.0, 3.0, 4.0}) {
    port->peerPathDelayEnq(delay);
  }
  return port;
}

TEST(Walks, AStartAtAKeyIsExact) {
  const Wrapper port = wrap(portWithWrappedQueue());
  EXPECT_THAT(indexesFrom(port->attributeIteratorKeyConst(peerPathDelay, wrap(0xffffffffU))),
              ElementsAre(0xffffffff, 0, 1));
  // Index 7 is not in the queue, so the iterator starts at its end instead of at the nearest
  // member.
  EXPECT_FALSE(port->attributeIteratorKeyConst(peerPathDelay, wrap(7U)));

  // Starts at a null key. The outcome depends on the attribute: some report the key they miss by
  // name, one gives an empty key, and one that is no collection or does not exist is refused.
  const auto keyAtStart = [](const Wrapper& wrapper, Vek::AttributeId id) {
    return outcomeOf([&] { return wrapper->attributeIteratorKey(id, nullptr).key(); });
  };
  EXPECT_EQ(keyAtStart(port, peerPathDelay), "type error: vek_index");
  EXPECT_EQ(keyAtStart(wrap(configFactory("c")), 271), "type error: intf");
  EXPECT_EQ(keyAtStart(wrap(intfStatusFactory(nullptr)), 260), "none");
  EXPECT_EQ(keyAtStart(port, 264), "unsupported 0: portState");
  EXPECT_EQ(keyAtStart(port, 262), "unknown: PortDS");
}

TEST(Walks, VisitEachMemberOfAWrappedQueueOnceWhileDequeuing) {
  const Wrapper port = wrap(portWithWrappedQueue());
  std::vector<double> seen;
  for (const auto& member : port->walk("peerPathDelay")) {
    // Removes the member being visited before its value is read, so the iterator has to keep that
    // value itself.
    port->deq("peerPathDelay");
    seen.push_back(member.obj()->as<double>());
    // Enqueues once only; a member added on each pass would keep the walk going for ever. The
    // added 5.0 must still be visited.
    if (seen.size() == 1) {
      port->enq("peerPathDelay", wrap(5.0));
    }
  }
  EXPECT_THAT(seen, ElementsAre(1.0, 2.0, 3.0, 4.0, 5.0));
}

TEST(Walks, FollowAQueueThatIsEmptyAsItWraps) {
  const auto port = portDSFactory("Et1", {});
  port->peerPathDelayMetadataIs({0xfffffffe, 0xfffffffe});
  port->peerPathDelayEnq(1.0);
  std::vector<U32> seen;
  for (const auto& member : wrap(port)->walk("peerPathDelay")) {
    seen.push_back(member.key()->as<U32>());
    // The queue is empty for a moment on each pass, also between index 0xffffffff and index 0,
    // where the end cannot be told by comparing sizes of indexes. After the fourth member nothing
    // is added, which ends the loop.
    port->peerPathDelayDeq();
    if (seen.size() < 4) {
      port->peerPathDelayEnq(1.0);
    }
  }
  EXPECT_THAT(seen, ElementsAre(0xfffffffe, 0xffffffff, 0, 1));
}

TEST(Walks, VisitEachChildOnceWhileRemovingThem) {
  const auto config = configFactory("c");
  for (int i = 0; i < 20; ++i) {
    config->intfConfigIs(Lorvan::IntfId(Vek::format("Et%d", i)));
  }
  const Wrapper wrapper = wrap(config);
  for (const auto& member : wrapper->walk("intfConfig")) {
    // The child is removed first and only then described, so the iterator must keep key and child
    // usable and still find the next one.
    EXPECT_TRUE(wrapper->del("intfConfig", member.key()));
    EXPECT_TRUE(member.key()->isConst());
    EXPECT_EQ(describe(member.obj()), "IntfConfig");
  }
  EXPECT_EQ(config->intfConfigSize(), 0U);
}

TEST(Walks, YieldAConstChildIfEitherWrapperIsConst) {
  const auto config = configFactory("c");
  config->intfConfigIs("Et1");
  const Wrapper reader = wrap(config, true);
  const Wrapper writer = wrap(config);
  // One wrapper makes the iterator and another is asked for its child, so the constness of each
  // can be varied separately.
  const auto child = [](const Wrapper& walked, const Wrapper& asked) {
    return describe(asked->attributeIterator_iterObj(walked->walk("intfConfig")));
  };
  EXPECT_EQ(describe(reader->walk("intfConfig").obj()), "const IntfConfig");
  EXPECT_EQ(child(reader, writer), "const IntfConfig");
  EXPECT_EQ(child(writer, reader), "const IntfConfig");
  EXPECT_EQ(child(writer, writer), "IntfConfig");
}

TEST(Walks, OutliveTheirWrappersHoldOnTheEntity) {
  const Wrapper port = wrap(portWithWrappedQueue());
  const auto at = port->attributeIteratorConst(peerPathDelay);
  const auto copy = at;
  // Takes the entity away from the wrapper. The iterators made before have to keep it alive on
  // their own.
  port->notifierIs(nullptr);
  // Six steps over four members: steps 0 to 3 stand on a member, and the last two show that moving
  // on at the end does nothing.
  for (int step = 0; step < 6; ++step) {
    EXPECT_EQ(port->attributeIterator_nonNull(at), step < 4);
    port->attributeIterator_iterInc(at);
  }
  EXPECT_FALSE(port->attributeIterator_iterObj(at) || port->attributeIterator_iterKey(at));
  // The copy was made before the steps and has its own position, so it still sees all four
  // members.
  EXPECT_THAT(indexesFrom(copy), ElementsAre(0xfffffffe, 0xffffffff, 0, 1));

  // An iterator is accepted only by a wrapper of the type it came from, and an empty one by none.
  EXPECT_THROW(wrap(currentDSFactory())->attributeIterator_iterInc(copy), Vek::TypeException);
  EXPECT_THROW(port->attributeIterator_iterObj({}), Vek::TypeException);
  EXPECT_FALSE(port->attributeIterator_iterClone(copy)->isAtEnd());
  port->attributeIterator_iterDel(copy);
  // Deleting twice is allowed; afterwards the iterator yields no object.
  port->attributeIterator_iterDel(copy);
  EXPECT_FALSE(port->attributeIterator_iterObj(copy));
}

}  // namespace
}  // namespace Reflection

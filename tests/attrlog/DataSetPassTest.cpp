// Flows, the pass that sends them, and the full synchronisation of a collection. With a buffer
// limit of 1, a pass pauses at every opportunity.
#include <gmock/gmock.h>

#include <deque>
#include <map>

#include "tests/attrlog/Published.h"

namespace {

using namespace Ptp;
using namespace Support;
using Wire::Outline;
using Wire::outline;
namespace Flag = Vek::Flag;

// A start beyond the attribute ids, so that the flow owes no attribute and a test can mark exactly
// what it wants sent.
constexpr Vek::AttributeId oweNothing = 0x7fffffff;

template <class E>
Vek::U64 wordFrom(const Vek::Ptr<E>& entity, Vek::AttributeId start) {
  // Each call needs a fresh adapter, because owing again where a flow exists returns that flow as
  // it is.
  Published source(entity);
  source.owe(start);
  return source.dirtyWord();
}

std::map<Vek::U32, double> delaysOf(const PortDS& port) {
  std::map<Vek::U32, double> delays;
  for (const auto& member : port.peerPathDelayIterator()) {
    // Keyed by index and not by position, so that the comparison also catches right values at
    // shifted indices.
    delays[member.vek_index()] = member.value();
  }
  return delays;
}

void expectSameQueue(const Published<PortDS>& port) {
  EXPECT_EQ(delaysOf(*port.copy), delaysOf(*port.entity));
  EXPECT_EQ(port.copy->peerPathDelayMetadata(), port->peerPathDelayMetadata());
}

/// Delivers pass after pass until one has sent that record.
void stepUntil(Link& link, const std::string& record) {
  while (link.near.wantsToSend()) {
    // The pass has already been delivered when its bytes are searched, so on return the far end
    // has been given the record too.
    if (testing::Value(outline(link.stepForth()), testing::Contains(record))) {
      return;
    }
  }
  // This failure is not fatal: the calling test goes on after it.
  ADD_FAILURE() << "never sent: " << record;
}

TEST(DataSetFlow, OwesEverythingFromItsStart) {
  EXPECT_EQ(wordFrom(defaultDSFactory(), 0), 0x1ffeU);
  EXPECT_EQ(wordFrom(defaultDSFactory(), 266), 0x1e00U);
  EXPECT_EQ(wordFrom(defaultDSFactory(), 271), 0U);
  EXPECT_EQ(wordFrom(defaultDSFactory(), -1), 0U);
  EXPECT_EQ(wordFrom(currentDSFactory(), 274), 0x20000U);
  // Bits go to the attributes in order, from bit 1, with no hole for an id that is not in use.
  // Here 258, 260, 261 and 262 have bits 1 to 4, so a start at 259 gives bits 2 to 4, which is
  // 0x1c.
  EXPECT_EQ(wordFrom(foreignMasterDSFactory(), 259), 0x1cU);
  EXPECT_EQ(wordFrom(newPort(), 259), 0x17fffffffffffffcU);
  EXPECT_EQ(wordFrom(newPort(), 321), 0x1000000000000000U);
  // The map 321 is owed while bit 59 is clear, the reverse of the other bits. A start at 321
  // therefore sets bit 60 alone, for 322, whereas a start at 322 also sets bit 59, to say that the
  // map needs no walk. That bit is what remains when nothing is owed.
  EXPECT_EQ(wordFrom(newPort(), 322), 0x1800000000000000U);
  EXPECT_EQ(wordFrom(newPort(), oweNothing), 0x0800000000000000U);
}

TEST(DataSetFlow, KnowsWhetherAnythingIsOwed) {
  Published port(newPort());
  const auto flow = port.owe(oweNothing);
  // A flow that exists is not started over: the call with 0 would otherwise owe every attribute,
  // and the next check would fail.
  EXPECT_EQ(port.owe(0), flow);
  EXPECT_FALSE(flow->hasDirtyAttributes());

  flow->vekIsDisabledReasonDirtyIs(disabledIntfDown_, true);
  // Marking the same key twice leaves one entry, so the first removal below succeeds and the
  // second finds nothing.
  flow->vekIsDisabledReasonDirtyIs(disabledIntfDown_, true);
  EXPECT_TRUE(flow->hasDirtyAttributes());
  EXPECT_TRUE(flow->vekIsDisabledReasonDirtyDel(disabledIntfDown_));
  EXPECT_FALSE(flow->vekIsDisabledReasonDirtyDel(disabledIntfDown_));
  EXPECT_FALSE(flow->hasDirtyAttributes());

  // Clearing this bit is a debt in itself, even with no key marked: the whole map has to be
  // walked.
  flow->vekDirtyBitSet0().vekDisabledReasonHasSyncedIs(false);
  EXPECT_TRUE(flow->hasDirtyAttributes());
  flow->vekDirtyBitSet0().vekIsInitializedDirtyIs(true);
  // The map is empty, yet its walk still sends both markers.
  EXPECT_EQ(port.sent(), (Outline{"begin 321", "end 321", "322"}));
  EXPECT_FALSE(port.adapter->flowOut());
}

TEST(DataSetPass, PausesBetweenAttributesAndNamesTheNext) {
  for (const SendMode mode : bothSendModes) {
    Published master(foreignMasterDSFactory(), {.bufferLimit = 1, .sendMode = mode});
    master.owe(0);
    // With no room, a pass writes nothing and returns the id to resume from; a negative start
    // becomes the first attribute, 258.
    master.whileStalled([&] { EXPECT_EQ(master.adapter->handleAttrFlowOut(-5), 258); });
    // Each call writes one record and returns the id for the next call. After 258 comes 260, as
    // there is no 259, and 0 after 262 says that the round is over.
    for (const auto& [id, next] : {std::pair(258, 260), {260, 261}, {261, 262}, {262, 0}}) {
      EXPECT_EQ(master.adapter->handleAttrFlowOut(id), next);
      EXPECT_EQ(outline(master.written()), Outline{std::to_string(id)});
      EXPECT_FALSE(master.adapter->hasAnyFlag(Flag::flowOutRunning));
    }
    // In scheduled mode the writer leaves the bits, and the flow goes at the end of its round.
    EXPECT_EQ(master.dirtyWord(), mode == SendMode::scheduled ? 0b11110U : 0U);
  }
}

TEST(DataSetPass, WithoutRoomOnlyScheduledModeWritesItsFirstAttribute) {
  Published held(defaultDSFactory());
  held.owe(0);
  // Nothing could be written, so the pass returns the id that it was given and the attribute stays
  // owed.
  held.whileStalled([&] { EXPECT_EQ(held.adapter->handleAttrFlowOut(270), 270); });

  Published direct(defaultDSFactory(), {.bufferLimit = 1, .sendMode = SendMode::scheduled});
  direct->priority1Is(1);
  direct.owe(0);
  // The record of priority1 already exceeds the limit of 1, but a scheduled pass writes its first
  // attribute all the same. Otherwise it could return 270 again and again without getting on.
  EXPECT_EQ(direct.adapter->handleAttrFlowOut(270), 0);
  EXPECT_EQ(outline(direct.written()), (Outline{"263", "270"}));
}

TEST(DataSetPass, SendsPendingAbortsFirstWhereverItStarts) {
  Published port(newPort());
  const auto flow = port.owe(oweNothing);
  // One abort lies before the pass's start at 265 and one after it; both must go out, in order of
  // their ids.
  flow->pendingAbortIs(263);
  flow->pendingAbortIs(321);
  EXPECT_EQ(port.adapter->handleAttrFlowOut(265), 0);
  EXPECT_EQ(outline(port.written()), (Outline{"abort 263", "abort 321"}));
  EXPECT_FALSE(flow->hasDirtyAttributes());
}

TEST(DataSetPass, AnErrorLeavesEverythingOwed) {
  Published port(newPort());
  port.owe(263);
  const Vek::U64 owed = port.dirtyWord();
  port.adapter->flagIs(Flag::readOnly, true);
  // The three ids cover a queue, a plain attribute and a map, whose records are written in
  // different ways.
  for (const int id : {263, 264, 321}) {
    EXPECT_THROW(port.adapter->handleAttrFlowOut(id), Vek::ReadOnlyException);
  }
  EXPECT_EQ(port.written(), Wire::Bytes());
  // The word must survive the exception, and the running flag must not, so that a later pass can
  // still send what is owed.
  EXPECT_EQ(port.dirtyWord(), owed);
  EXPECT_FALSE(port.adapter->hasAnyFlag(Flag::flowOutRunning));
}

TEST(DataSetPass, NamesACollectionThatItCouldNotFinish) {
  Published port(newPort());
  port.owe(263);
  port.adapter->flagIs(Flag::syncModeFromPeer, true);
  // With this flag set neither collection is sent, and each call returns its own id instead of
  // moving on, so the debt is kept and the end does not count as idle.
  EXPECT_EQ(port.adapter->handleAttrFlowOut(263), 263);
  EXPECT_EQ(port.adapter->handleAttrFlowOut(321), 321);
  EXPECT_EQ(port.near.takeAll(), Wire::Bytes());
  EXPECT_FALSE(port.near->isIdle());
}

TEST(DataSetPass, GoesRoundAgainForAChangeBehindIt) {
  for (const SendMode mode : bothSendModes) {
    Published clock(defaultDSFactory(), {.bufferLimit = 1, .sendMode = mode});
    clock.owe(0);
    stepUntil(clock, "267");
    // The round has passed this attribute when 267 goes out, and the stall keeps the change from
    // being written at once. The value 48 arrives only if the flow begins another round.
    clock.whileStalled([&] { clock->numberPortsIs(48); });
    clock.drain();
    EXPECT_EQ(clock.copy->numberPorts(), 48U);
  }
}

TEST(DataSetCollection, AnInterruptedWalkSendsEachMemberOnceBetweenOnePairOfMarkers) {
  for (const SendMode mode : bothSendModes) {
    Published port(newPort(), {.bufferLimit = 1, .sendMode = mode});
    port.whileStalled([&] {
      for (const double delay : {1, 2, 3}) {
        port->peerPathDelayEnq(delay);
      }
      port->newDisabledReason(adminDisabled_, true);
      port->newDisabledReason(disabledNoIntf_, false);
      // Without this the two new keys would go out as changed keys, with no markers, as in
      // ASynchronisedMapSendsOnlyItsChangedKeys below.
      port.adapter->flowOut()->vekDirtyBitSet0().vekDisabledReasonHasSyncedIs(false);
    });
    Outline sent = port.sent();
    // 262 must be sent exactly once, but its place among the other records is left open, so it is
    // taken out before the order is compared.
    EXPECT_EQ(std::erase(sent, "262"), 1U);
    EXPECT_EQ(sent, (Outline{"begin 263", "263", "263", "263", "end 263",  //
                             "begin 321", "321", "321", "end 321"}));
    expectSameQueue(port);
    EXPECT_EQ(port.copy->disabledReasonSize(), 2U);
  }
}

TEST(DataSetCollection, AQueueConvergesWhateverChangesWhereverTheWalkHasPaused) {
  using Change = void (*)(PortDS&, Vek::U32 first);
  const Change changes[] = {
      [](PortDS&, Vek::U32) {},
      [](PortDS& port, Vek::U32 first) { port.peerPathDelayIs(first, -1); },
      [](PortDS& port, Vek::U32 first) { port.peerPathDelayDel(first + 2); },
      [](PortDS& port, Vek::U32 first) { port.peerPathDelayDel(first + 3); },
      [](PortDS& port, Vek::U32) { port.peerPathDelayDeq(); },
      [](PortDS& port, Vek::U32) { port.peerPathDelayEnq(-1); },
      [](PortDS& port, Vek::U32) { port.peerPathDelayDelAll(); },
  };
  for (const SendMode mode : bothSendModes) {
    // The queue holds four members from `first` on. From 0xfffffffe these are 0xfffffffe,
    // 0xffffffff, 0 and 1, so the walk has to follow the indices across the wrap and cannot
    // compare them by size.
    for (const Vek::U32 first : {10U, 0xfffffffeU}) {
      for (const Change& change : changes) {
        // Half of `passes` is how far the walk gets before the change, 0 to 6 passes, and its
        // parity says whether the change meets a stalled output. With 7, three passes go first and
        // the change finds the output open.
        for (int passes = 0; passes < 14; ++passes) {
          SCOPED_TRACE(testing::Message() << first << " " << &change - changes << " " << passes);
          const auto source = newPort();
          // This member sets where the indices start: the four that follow get `first` to `first`
          // + 3, and it is then dequeued itself.
          source->peerPathDelayIs(first - 1, 9);
          Published port(source, {.bufferLimit = 1, .sendMode = mode});
          port.whileStalled([&] {
            for (const double delay : {1, 2, 3, 4}) {
              port->peerPathDelayEnq(delay);
            }
            port->peerPathDelayDeq();
          });
          for (int pass = 0; pass < passes / 2; ++pass) {
            port.stepForth();
          }
          if (passes % 2 == 0) {
            port.whileStalled([&] { change(*source, first); });
          } else {
            change(*source, first);
          }
          port.sent();
          expectSameQueue(port);
        }
      }
    }
  }
}

TEST(DataSetCollection, EachHasItsOwnBookmark) {
  const auto source = newPort();
  for (const PortDisabledReason reason : {disabledNoIntf_, disabledIntfDown_, adminDisabled_}) {
    source->disabledReasonIs(reason, true);
    source->peerPathDelayEnq(reason);
  }
  Published port(source, {.bufferLimit = 1});
  port.owe(263);
  // The limit stops each walk right after its begin marker, so both collections are now under way
  // at once, each with a place to keep.
  EXPECT_EQ(port.adapter->handleAttrFlowOut(263), 263);
  EXPECT_EQ(outline(port.written()), Outline{"begin 263"});
  EXPECT_EQ(port.adapter->handleAttrFlowOut(321), 321);
  EXPECT_EQ(outline(port.written()), Outline{"begin 321"});

  // This drops the place of the flow's current attribute alone.
  port.adapter->freeResyncState(port.adapter->flowOut());
  EXPECT_EQ(port.adapter->handleAttrFlowOut(321), 321);
  EXPECT_EQ(outline(port.written()), Outline{"begin 321"});
  // The queue goes on with member 0 and sends no second begin marker, so its place outlived the
  // loss of the map's, which had to begin again.
  EXPECT_EQ(port.adapter->handleAttrFlowOut(263), 263);
  EXPECT_EQ(port.written(), Wire::value(3, 263, Wire::u32(0) + Wire::f64(2)));
}

TEST(DataSetCollection, ASynchronisedMapSendsOnlyItsChangedKeys) {
  const auto source = newPort();
  source->disabledReasonIs(disabledLagMember_, true);
  source->disabledReasonIs(disabledNoIntf_, true);
  Published port(source, {.bufferLimit = 1});
  port.whileStalled([&] {
    port->disabledReasonDel(disabledNoIntf_);
    port->disabledReasonIs(adminDisabled_, true);
    // Two writes to one key before a pass make one record, with the value that the key has when it
    // is sent.
    port->disabledReasonIs(adminDisabled_, false);
  });
  const Vek::U32 reads = port->readCount();
  EXPECT_THAT(port.sent(), testing::UnorderedElementsAre("-321", "321"));
  // One read for each of the two changed keys, the deleted one included; walking the map would
  // also have read disabledLagMember_.
  EXPECT_EQ(port->readCount(), reads + 2);
  EXPECT_EQ(port.copy->disabledReasonSize(), 2U);
}

TEST(DataSetCollection, AFlowMaySkipTheWalkOfTheMap) {
  const auto source = newPort();
  source->disabledReasonIs(adminDisabled_, true);
  Published port(source);
  // With this bit set the walk is left out: the end marker goes alone, and the copy keeps the
  // member that it had.
  port.owe(321)->vekDataBitsIs(0x4);
  EXPECT_EQ(port.sent(), (Outline{"end 321", "322"}));
  EXPECT_EQ(port.copy->disabledReasonSize(), 1U);
}

// A queue that changes faster than the link carries takes its turn like any other attribute, and
// its copy stays small.
TEST(DataSetPass, ABusyQueueStarvesNothingBehindASlowLink) {
  Link link;
  const auto port = portDSFactory("Et1", {});
  for (int member = 0; member < 16; ++member) {
    port->peerPathDelayEnq(member);
  }
  const auto copy = link.share(port);
  std::size_t bytes = 0;
  const auto churn = [&](int turn) {
    // Each turn adds four members and removes four, so the size stays at 16. The new members alone
    // take 48 bytes, an index of 4 and a value of 8 each, against the 30 that the link carries, so
    // the sender falls ever further behind.
    for (int change = 0; change < 4; ++change) {
      port->peerPathDelayEnq(turn);
      port->peerPathDelayDeq();
    }
    bytes += link.stepForth(30).size();
    link.stepBack();
    ASSERT_LE(copy->peerPathDelaySize(), 4 * 16U);
  };
  for (int turn = 0; turn < 4000; ++turn) {  // until the output is full
    churn(turn);
  }
  port->portStateIs(psSlave_);
  bytes = 0;
  for (int turn = 0; copy->portState() != psSlave_; ++turn) {
    // Bytes are counted afresh from the change of state. The bound allows for a full output ahead
    // of it and as much again, and it ends the loop if the state never arrives.
    ASSERT_LT(bytes, 2 * Vek::NboAttrLog::Out::defaultLimit);
    churn(turn);
  }
}

// Children that come and go as fast as the link carries them end each round of their parent's
// flow, and the next round begins at the first attribute again, which so is not starved.
TEST(DataSetPass, BusyChildrenStarveNothingBeforeThem) {
  Link link({.bufferLimit = 1});
  const auto hardware = hwConfigFactory("hw");
  const auto copy = link.share(hardware);
  std::deque<Lorvan::IntfId> keys;
  std::size_t bytes = 0;
  const auto churn = [&](int turn) {
    for (int change = 0; change < 3; ++change) {
      keys.emplace_back(Vek::format("Et%d.%d", turn, change));
      hardware->intfConfigIs(keys.back())->enabledIs(true);
      // At most four children live at a time, but each turn makes three with new names, so there
      // is always a child to announce or remove.
      if (keys.size() > 4) {
        hardware->intfConfigDel(keys.front());
        keys.pop_front();
      }
    }
    bytes += link.stepForth(32).size();
    link.stepBack();
  };
  for (int turn = 0; turn < 100; ++turn) {
    churn(turn);
  }
  hardware->forwardPtpV1Is(true);
  bytes = 0;
  // Turns count on from 100 so that no child's name is used a second time.
  for (int turn = 100; !copy->forwardPtpV1(); ++turn) {
    ASSERT_LT(bytes, 4096U);  // a few rounds, with four children
    churn(turn);
  }
  link.drain();
  EXPECT_EQ(copy->intfConfigSize(), keys.size());
  for (const Lorvan::IntfId& key : keys) {
    // The child's own attribute is checked too, since a child could exist at the far end without
    // its state having followed.
    EXPECT_TRUE(copy->intfConfig(key) && copy->intfConfig(key)->enabled());
  }
}

}  // namespace

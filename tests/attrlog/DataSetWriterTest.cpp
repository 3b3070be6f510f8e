// Whether a change is sent, deferred or dropped.
#include <Vek/Clock.h>
#include <gmock/gmock.h>

#include "tests/attrlog/Published.h"

namespace {

using namespace Ptp;
using namespace Support;
using Wire::Outline;
namespace Flag = Vek::Flag;

/// One change for each of the three rules of deferral, and the record that each makes.
struct Change {
  void (*make)(PortDS&);
  const char* record;
  const char* attribute;
};
// A scalar, a queue and a collection with keys, in that order. Each change differs from what a new
// port holds, so it does reach the writer.
const Change changes[] = {
    {[](PortDS& port) { port.portStateIs(psSlave_); }, "264", "portState"},
    {[](PortDS& port) { port.peerPathDelayEnq(1); }, "263", "peerPathDelay"},
    {[](PortDS& port) { port.disabledReasonIs(adminDisabled_, true); }, "321", "disabledReason"},
};

// The first two numbers are bits raised and lowered before the change; the third is what the low
// sixteen bits must show after it. With 0x114 the dropped change uses up 0x10 and leaves 0x104,
// but with 0x2010 that bit stays, because 0x2000 stops the change earlier.
TEST(DataSetWriter, GuardsDropAChangeWithoutATrace) {
  const struct {
    Vek::U32 set, cleared, left;
  } guards[] = {
      {0x2000, 0, 0x2000}, {0x2010, 0, 0x2010}, {0x10, 0, 0},
      {0x100, 0, 0x100},   {0x114, 0, 0x104},   {0, 0x4000000, 0},
  };
  for (const SendMode mode : bothSendModes) {
    for (const auto& [set, cleared, left] : guards) {
      for (const Change& change : changes) {
        SCOPED_TRACE(testing::Message() << std::hex << set << " " << change.attribute);
        Published port(newPort(), {.sendMode = mode});
        port.adapter->flagIs(set, true);
        port.adapter->flagIs(cleared, false);
        change.make(*port.entity);
        // Idle means that the change is not owed either, so a guard drops it for good instead of
        // putting it off.
        EXPECT_TRUE(port.near->isIdle());
        // The mask leaves out 0x4000000, which the last guard lowers.
        EXPECT_EQ(port.adapter->vek_bitSet() & 0xffffU, left);
      }
    }
  }
}

TEST(DataSetWriter, AReadOnlyAdapterReportsTheAttribute) {
  for (const Change& change : changes) {
    End far({.receiveFlags = Flag::readOnly});
    End near;
    near->publish(newPort());
    // The read-only end still accepts the state from its peer without an error; what it refuses is
    // a change made on the copy itself.
    far->receive(near.takeAll());
    EXPECT_EQ(far.takeErrors(), Errors());

    change.make(*far.copy<PortDS>());
    EXPECT_EQ(far.takeErrors(), Errors{std::string("attribute ") + change.attribute +
                                       " of Ptp::PortDS 'Et1' is read-only"});
    EXPECT_TRUE(far->isIdle());
  }
}

TEST(DataSetWriter, FlowOutOnlyDefersOnlyInScheduledMode) {
  for (const SendMode mode : bothSendModes) {
    for (const Change& change : changes) {
      Published port(newPort(), {.sendMode = mode});
      // Publishing the same entity again changes the flags of the existing adapter.
      port.near->publish(port.entity, Flag::flowOutOnly);
      change.make(*port.entity);
      if (mode == SendMode::immediate) {
        EXPECT_EQ(Wire::outline(port.written()), Outline{change.record});
      } else {
        EXPECT_EQ(port.written(), Wire::Bytes());
        // The attribute owed has to be looked at before sent, which delivers it. The queue travels
        // with markers and a window around its member, hence the test for containing the record
        // and not for equality.
        EXPECT_EQ(std::to_string(port.adapter->flowOut()->attrId()), change.record);
        EXPECT_THAT(port.sent(), testing::Contains(change.record));
      }
    }
  }
}

TEST(DataSetWriter, SendingSettlesAScalarOrAKeyOnlyInImmediateModeAndNeverAQueue) {
  for (const SendMode mode : bothSendModes) {
    Published port(newPort(), {.sendMode = mode});
    // These three changes become owed while the peer is stalled. The ones after it touch the same
    // scalar, the same queue member 0 and the same key, and are written at once.
    port.whileStalled([&] {
      for (const Change& change : changes) {
        change.make(*port.entity);
      }
    });
    port->portStateIs(psMaster_);
    port->peerPathDelayIs(0, 2);
    port->disabledReasonDel(adminDisabled_);
    EXPECT_EQ(Wire::outline(port.written()), (Outline{"264", "263", "-321"}));

    // The queue is owed as a whole, so the record of one member cannot settle it and the full
    // synchronisation follows in both modes. Scheduled mode also repeats the other two, with their
    // present state: the key is gone by now, so -321 is sent and not 321.
    Outline owed = {"begin 263", "263", "end 263", "262"};
    if (mode == SendMode::scheduled) {
      owed.insert(owed.end(), {"264", "-321"});
    }
    EXPECT_EQ(port.sent(), owed);
  }
}

TEST(DataSetWriter, AStalledPeerCostsNoBytesAndGetsTheLastValue) {
  for (const SendMode mode : bothSendModes) {
    Published current(currentDSFactory(), {.sendMode = mode});
    const Vek::U32 reads = current->readCount();
    current.whileStalled([&] {
      for (int offset = 1; offset <= 1000; ++offset) {
        current->offsetFromMasterIs(offset);
      }
    });
    // Stalled changes are noted without reading the value. It is fetched once when the peer can
    // take it, so a thousand changes end as one record holding 1000.
    EXPECT_EQ(current->readCount(), reads);
    EXPECT_EQ(current.sent(), Outline{"260"});
    EXPECT_EQ(current.copy->offsetFromMaster(), 1000);
  }
}

TEST(DataSetWriter, ResumingSendsTheWholeStateWithThePortIdentity) {
  Published port(newPort());
  port->peerPathDelayEnq(1);
  // The copy must hold the queue member before sending is suspended; otherwise its absence at the
  // end would not prove that the removal got across.
  port.drain();
  port.near->publish(port.entity, Flag::sendSuspended);
  port->portIdentityIs({ClockIdentity(5), 6});
  port->peerPathDelayDeq();
  port->disabledReasonIs(adminDisabled_, true);
  EXPECT_EQ(port.sent(), Outline());

  // Publishing without the flag resumes sending. Nothing was kept of the separate changes, so the
  // copy catches up from the whole state.
  port.near->publish(port.entity);
  port.drain();
  EXPECT_EQ(port.copy->portIdentity(), port->portIdentity());
  EXPECT_EQ(port.copy->peerPathDelaySize(), 0U);
  EXPECT_TRUE(port.copy->disabledReason(adminDisabled_));
}

TEST(DataSetWriter, AKeyedWriterTellsWhatTheCollectionHoldsNow) {
  Published current(currentDSFactory());
  Vek::U32 index = 7;
  // The sign passed in does not decide the record: member 7 is absent here, so 274 yields -274,
  // and once it is stored, -274 yields 274.
  current.adapter->doNotification(274, &index);
  current->newPathTrace(7, ClockIdentity(1));
  const Vek::U32 reads = current->readCount();
  current.adapter->doNotification(-274, &index);
  // This direct call does go by its last argument and writes a removal although 7 is held. A null
  // key, below, throws and adds no record.
  current.adapter->vekHandlePathTraceSerializeSing(7, {}, true);
  EXPECT_THROW(current.adapter->doNotification(274, nullptr), Vek::RangeException);
  EXPECT_EQ(current.sent(), (Outline{"-274", "274", "-274"}));
  EXPECT_EQ(current->readCount(), reads);
}

TEST(DataSetWriter, TheWindowRecordCarriesTheAdjustedNextIndex) {
  Published current(currentDSFactory());
  current->pathTraceIs(7, ClockIdentity(1));
  current.written();
  // Index 7 is held, so the next index must be at least 8: a stored 5 is reported as 8, while 9 is
  // already beyond it and goes out unchanged.
  for (const auto& [stored, reported] : {std::pair(5U, 8U), {9U, 9U}}) {
    current->pathTraceMetadataIs({3, stored});
    EXPECT_EQ(current.written(), Wire::value(3, 273, Wire::u32(3) + Wire::u32(reported)));
  }
}

// No record of a data set can fail but for want of memory; a child's name can be too long.
TEST(DataSetWriter, AChangeWhoseWriteFailsStaysOwed) {
  for (const SendMode mode : bothSendModes) {
    Published status(statusFactory("status"), {.sendMode = mode});
    // The name alone is longer than the 65536 bytes a record may have, so the write fails whenever
    // it is tried.
    status->aclStatusServiceIs(Vek::Name(std::string(70000, 'x')));
    const std::string tooLong =
        "attribute-log record too long: attribute aclStatusService of Ptp::Status 'status', "
        "cannot be sent in a record of at most 65536 bytes";
    EXPECT_EQ(status.near.takeErrors(), Errors{tooLong});
    EXPECT_EQ(status.near.takeAll(), Wire::Bytes());
    // The attribute stays marked as owed after the failure, so the next attempt to send reports
    // the same error again.
    EXPECT_TRUE(status.adapter->flowOut()->hasDirtyAttributes());
    EXPECT_THAT(status.near.takeErrors(), testing::Contains(tooLong));
  }
}

TEST(DataSetWriter, ClearingTheCountersTravelsAsRecordsAndIsNotRepeatedByTheCopy) {
  Vek::nowIs(100);
  for (const bool stalled : {false, true}) {
    Published port(newPort());
    port->initializedIs(true);
    port->syncMessagesSentIs(50);
    port.drain();
    // The count follows the clearing, so the right result is 2; 52 would mean that the clearing
    // was lost.
    const auto clearAndCount = [&] {
      port->clearCountersRequestTimeIs(200);
      port->syncMessagesSentInc(2);
    };
    if (stalled) {
      port.whileStalled(clearAndCount);
      // While stalled, the counter's way from 50 through 0 to 2 collapses into one record, sent
      // ahead of the request time. If the copy cleared its counters on receiving that time, it
      // would wipe out the 2.
      EXPECT_EQ(port.sent(), (Outline{"293", "311", "313"}));
    } else {
      clearAndCount();
      EXPECT_EQ(port.sent(), (Outline{"293", "313", "311", "293"}));
    }
    EXPECT_EQ(port.copy->syncMessagesSent(), 2);
    EXPECT_EQ(port.copy->clearCountersRequestTime(), 200);
  }
  // The clock is shared by the whole process, so the fixed time must be lifted before other tests
  // run.
  Vek::nowIs(std::nullopt);
}

}  // namespace

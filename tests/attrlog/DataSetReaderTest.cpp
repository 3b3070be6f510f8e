// Applying a peer's records to a data set: guards, bad input, and mark and sweep.
#include <Vek/Dir.h>

#include <random>
#include <set>

#include "tests/attrlog/Published.h"
#include "tests/support/Recorder.h"

namespace {

using namespace Ptp;
using namespace Support;
using namespace Wire;
namespace Flag = Vek::Flag;

// The key comes first as four bytes and the value follows as eight. Tests below cut one or the
// other short to make a record that fails at a known point.
Bytes delay(unsigned index, double seconds = 1) { return value(3, 263, u32(index) + f64(seconds)); }
// The last byte is the value stored under the key, here true; a record without it still has a key
// that can be read.
Bytes reason(unsigned number) { return value(3, 321, u32(number) + u8(1)); }
const Bytes beginDelays = marker(3, 263, Mark::begin);
const Bytes endDelays = marker(3, 263, Mark::end);

/// The copy of a port with the delays 3, 4 and 5 and the reasons 1 and 2.
class DataSetReader : public testing::Test {
 protected:
  Vek::Ptr<PortDS> receivePort() {
    // The members arrive together with the entity, before port is built around the copy, so the
    // recorder hears nothing of them and a test starts with no calls.
    end->receive(orphan(3, "Ptp::PortDS", text("Et1") + u64(0) + u16(0)) + delay(3) + delay(4) +
                 delay(5) + reason(1) + reason(2));
    return end.copy<PortDS>();
  }

  /// What the copy's observers hear of the records. Nothing may be sent back.
  Calls apply(const Bytes& records) {
    // All the records go in as one input and the checks follow the last of them. A test whose
    // records call for an answer must use receive instead, because any output fails here.
    end->receive(records);
    EXPECT_EQ(end.takeAll(), Bytes());
    EXPECT_FALSE(adapter->hasAnyFlag(Flag::entityReactorActive | Flag::syncModeFromPeer));
    // Taking the calls also clears them, so the next apply returns what was heard since this one,
    // including the effect of changes a test makes in between.
    return port.take();
  }

  // The order of these three members matters: the initialiser of port calls receivePort, which
  // uses end, and that of adapter uses both.
  End end{{.peerName = "agent"}};
  Watched<PortDS> port{receivePort()};
  Vek::Ptr<Vek::StreamAdapter> adapter = port->vekNboAttrLogSa(end->out());
};

TEST_F(DataSetReader, ARepeatedValueTellsNoOneAndSilencesNoLaterChange) {
  // The second 46 equals what the first one stored, and no member 9 exists to be removed, so a
  // single call is expected from three records.
  EXPECT_EQ(apply(value(3, 316, u8(46)) + value(3, 316, u8(46)) + value(3, -263, u32(9))),
            Calls{"onDscpEvent"});
  // Applying a record must keep its own change from going back to the peer. If that suppression
  // outlasted the two records that changed nothing, one of these local changes would be lost.
  port->dscpEventIs(1);
  port->peerPathDelayDel(3);
  EXPECT_EQ(outline(end.takeAll()), (Outline{"316", "-263"}));
}

TEST_F(DataSetReader, AnObserversOwnChangesReachThePeer) {
  // The reaction runs while the record for 46 is still being applied. Setting the same attribute
  // to 1 must go out although the peer has just written it, and so must the change to another
  // attribute.
  port.recorder.reaction = [&] {
    port->dscpEventIs(1);
    port->dscpGeneralIs(2);
  };
  end->receive(value(3, 316, u8(46)));
  EXPECT_THAT(outline(end.takeAll()), testing::UnorderedElementsAre("316", "317"));
}

TEST_F(DataSetReader, AMemberThatAnObserverRemovesAtOnceStaysRemoved) {
  // The removal happens inside the announcement of member 6. The size returns to the three members
  // from the fixture, and the peer, which still believes in 6, is sent the removal.
  port.recorder.reaction = [&] { port->peerPathDelayDel(6); };
  end->receive(delay(6));
  EXPECT_EQ(port->peerPathDelaySize(), 3U);
  EXPECT_EQ(outline(end.takeAll()), Outline{"-263"});
}

TEST_F(DataSetReader, AnUnknownEnumerationValueIsCountedAndApplied) {
  EXPECT_EQ(apply(value(3, 264, u32(12))), Calls{"onPortState"});
  // The request carries 13, but the answer is the 12 that the copy holds. Both numbers are unknown
  // to the enumeration, so the one in the request is counted too.
  end->receive(resendRequest(3, 264, u32(13)));
  EXPECT_EQ(end.takeAll(), value(theirs(3), 264, u32(12)));
  EXPECT_EQ(end->unknownEnums(), 2U);
}

TEST_F(DataSetReader, ARequestForAMemberIsAnsweredWithItOrItsRemoval) {
  // What the copy holds decides the answer, not the sign in the request: member 4 exists, so
  // asking about its removal brings its value, while reason 6 is absent, so asking for it brings a
  // removal.
  end->receive(resendRequest(3, -263, u32(4)) + resendRequest(3, 321, u32(6) + u8(1)));
  EXPECT_EQ(end.takeAll(), value(theirs(3), 263, u32(4) + f64(1)) + value(theirs(3), -321, u32(6)));
  EXPECT_EQ(port.take(), Calls());
}

// However long the queue, the answer is the member alone: a full synchronisation would sweep what
// the peer has added meanwhile.
TEST(QueueRequest, IsAnsweredWithTheMemberAloneHoweverLongTheQueue) {
  const End end;
  const auto port = portDSFactory("Et1", {});
  // Each member's value equals its index, so the answers can be checked by number. The last index
  // is 99999, which makes 100000 in the requests below a member that does not exist.
  for (int index = 0; index < 100000; ++index) {
    port->peerPathDelayEnq(index);
  }
  end->publish(port);
  end.takeAll();
  // This end introduced the port, so incoming records name it theirs(3) and outgoing ones 3, the
  // reverse of the fixture. The zero values in the requests must not appear in the answers.
  end->receive(resendRequest(theirs(3), 263, u32(50000) + f64(0)) +
               resendRequest(theirs(3), 263, u32(7) + f64(0)) +
               resendRequest(theirs(3), -263, u32(100000)));
  EXPECT_EQ(end.takeAll(), value(3, 263, u32(50000) + f64(50000)) + value(3, 263, u32(7) + f64(7)) +
                               value(3, -263, u32(100000)));
}

// Also when it waits for room, or for the end of the copy's state; the window that it moves then
// follows it, as it follows a full synchronisation.
TEST(QueueRequest, IsAnsweredWithTheMemberAloneWhenTheAnswerWaits) {
  {
    // With this limit a single record fills the output, so the answer to the request has to wait
    // behind the change of dscpEvent made below.
    const End end({.bufferLimit = 1});
    const auto port = portDSFactory("Et1", {});
    for (int index = 0; index < 3; ++index) {
      port->peerPathDelayEnq(index);
    }
    end->publish(port);
    end.takeAll();
    port->dscpEventIs(1);  // which fills the output
    end->receive(resendRequest(theirs(3), 263, u32(1) + f64(0)));
    EXPECT_EQ(outline(end.takeAll()), (Outline{"316", "263", "262"}));
  }
  const End end;
  // The request arrives before the member it asks for. Since more state is announced, answering
  // now would report member 1 as removed, although it comes two records later.
  end->receive(orphan(3, "Ptp::PortDS", text("Et1") + u64(0) + u16(0), stateFollows) +
               resendRequest(3, 263, u32(1) + f64(0)) + value(3, 263, u32(0) + f64(0)) +
               value(3, 263, u32(1) + f64(1)) + value(3, 262, u32(0) + u32(2)));
  EXPECT_THAT(end.takeAll(), testing::IsEmpty());
  // This signal ends the state, and only then is the request answered, with the value 1 that
  // arrived after it.
  end->receive(signal(3, Signal::sent));
  const Bytes sent = end.takeAll();
  EXPECT_EQ(outline(sent), (Outline{"263", "262"}));
  // Just the first record is compared byte for byte; the outline above has already shown that the
  // window is what follows it.
  EXPECT_EQ(sent.first(value(theirs(3), 263, u32(1) + f64(1)).size()),
            value(theirs(3), 263, u32(1) + f64(1)));
}

TEST_F(DataSetReader, ARefusedRecordChangesNothingAndTheNextApplies) {
  // The cases cover keys that name nothing, payloads cut off in the key, the value or the marker,
  // unknown modes, types that are not accepted and entity numbers already taken. For instance,
  // u32(6) + u32(0) gives a whole key but half of the eight bytes of its value.
  const std::pair<Bytes, std::string> cases[] = {
      {reason(7), "PortDisabledReason"},
      {value(3, -321, u32(7)), "PortDisabledReason"},
      {value(3, 321, u32(3)), "record ends early"},
      {value(3, 263, u32(6) + u32(0)), "record ends early"},
      {value(3, -263, u16(3)), "record ends early"},
      {value(3, 138, u32(263)), "record ends early"},
      {value(3, 138, u32(263) + u8(3) + u32(0)), "unknown kind of transaction marker"},
      {syncMode(3, 3), "SyncMode"},
      {orphan(5, "Ptp::PortDS", u32(0xffffffff)), "record ends early"},
      {orphan(5, "Ptp::DefaultDS", u8(0)), "out of order"},
      {orphan(5, "Ptp::Nothing"), "unknown type"},
      {orphan(5, "Ptp::ClockIdentity"), "cannot be created"},
      {orphan(5, "Vek::Entity"), "Vek::Entity"},
      {orphan(3, "Ptp::DefaultDS"), "not free"},
      {orphan(1, "Ptp::DefaultDS"), "not free"},
      {orphan(theirs(5), "Ptp::DefaultDS"), "not free"},
  };
  unsigned dscp = 0;
  for (const auto& [record, error] : cases) {
    SCOPED_TRACE(toHex(record));
    // The number rises with each case because a repeated value would make no call. Hearing
    // onDscpEvent once shows both that the bad record told the observers nothing and that reading
    // went on at the next record.
    EXPECT_EQ(apply(record + value(3, 316, u8(++dscp))), Calls{"onDscpEvent"});
    EXPECT_THAT(end.takeErrors(), testing::ElementsAre(testing::HasSubstr(error)));
  }
  // No refused introduction has left an entity behind. Keys such as 7 are refused outright and do
  // not count as unknown values, unlike the port state 12 above.
  EXPECT_EQ(end->reactorCount(), 1U);
  EXPECT_EQ(end->unknownEnums(), 0U);
}

TEST_F(DataSetReader, UnknownRecordsAndTrailingBytesAreSkipped) {
  // In turn: an entity that does not exist, the port named from the wrong side, a removal from a
  // scalar, the one negative number whose negation overflows, an attribute the type lacks, and the
  // release of an unknown entity. These are the six skips counted below; the eight extra bytes
  // after 46 do not add one.
  const Bytes unknown = value(5, 316, u8(1)) + value(theirs(3), 316, u8(1)) + value(3, -316) +
                        value(3, INT32_MIN) + value(3, 7) + release(5);
  EXPECT_EQ(apply(unknown + value(3, 316, u8(46) + u64(7))), Calls{"onDscpEvent"});
  EXPECT_EQ(port->dscpEvent(), 46);
  EXPECT_EQ(end->skippedRecords(), 6U);
}

TEST_F(DataSetReader, RefusesToStartInsideAnotherRecord) {
  // The flag is raised by hand as if a record were being applied. The reader must leave it raised,
  // since whoever set it is the one to clear it.
  adapter->flagIs(Flag::entityReactorActive, true);
  end->receive(value(3, 316, u8(46)));
  EXPECT_EQ(end.takeErrors(), Errors{"entity reactor is already active"});
  EXPECT_TRUE(adapter->hasAnyFlag(Flag::entityReactorActive));
  EXPECT_EQ(port.take(), Calls());
}

// Each write is answered as a request for what it has written would be, and refused.
TEST_F(DataSetReader, AReadOnlyPeerCanNeitherWriteNorEmptyACollection) {
  end->publish(port.entity, Flag::readOnlyProxy);
  end->receive(value(3, 316, u8(46)) + value(3, -263, u32(3)) + beginDelays + endDelays +
               syncMode(3, 2) + syncMode(3, 1));
  // Six records give six refusals. The scalar and the member are answered with their present
  // values on the spot, whereas the markers lead to one full synchronisation after the last
  // refusal. Member 3 is still among the three sent.
  EXPECT_THAT(outline(end.takeAll()),
              testing::ElementsAre("316", "refused", "263", "262", "refused", "refused", "refused",
                                   "refused", "refused", "begin 263", "263", "263", "263",
                                   "end 263", "262"));
  EXPECT_EQ(port.take(), Calls());
  const std::string refused =
      "write-update from readonly proxy:  peerName: agent (a peer that may only watch ";
  EXPECT_EQ(end.takeErrors(), (Errors{refused + "wrote dscpEvent of Ptp::PortDS 'Et1')",
                                      refused + "removed from peerPathDelay of Ptp::PortDS 'Et1')",
                                      refused + "wrote peerPathDelay of Ptp::PortDS 'Et1')",
                                      refused + "wrote peerPathDelay of Ptp::PortDS 'Et1')",
                                      refused + "wrote attribute 135 of Ptp::PortDS 'Et1')",
                                      refused + "wrote attribute 135 of Ptp::PortDS 'Et1')"}));

  const auto directory = Vek::make<Vek::Dir>();
  const auto entry = directory->entryIs(port.entity);
  // A mode inside a request must not be taken as a change of mode: the two requests bring two
  // errors, and neither the adapter nor the directory entry moves.
  EXPECT_EQ(apply(resendRequest(3, 135, u32(2)) + resendRequest(3, 135, u32(1))), Calls());
  EXPECT_EQ(end.takeErrors().size(), 2U);
  EXPECT_EQ(adapter->syncMode(), Vek::StreamAdapter::SyncMode::unknown);
  EXPECT_EQ(entry->state(), Vek::Dir::Entry::State::local);
}

TEST_F(DataSetReader, APeerCannotReleaseWhatItDidNotIntroduce) {
  end->publish(defaultDSFactory());
  end.takeAll();
  // The number names the data set published just above, so the record does find its target and is
  // refused as an error, where a release of an unknown entity is merely skipped.
  apply(release(theirs(5)));
  EXPECT_THAT(end.takeErrors(), testing::ElementsAre(testing::HasSubstr("did not introduce")));
  EXPECT_EQ(end->reactorCount(), 2U);
}

TEST_F(DataSetReader, TheEndMarkerRemovesWhatWasNeitherNamedNorAddedHere) {
  End onward;
  onward->publish(port.entity);
  onward.takeAll();
  // The beginning marks 3, 4 and 5, and naming 4 takes its mark away.
  apply(beginDelays + delay(4));
  // Member 6 is stored after the beginning and so carries no mark. This call does not notify the
  // observers, which is why 6 is missing from the calls expected below.
  port->newPeerPathDelay(6, 1);
  onward.takeAll();

  const Vek::U32 reads = port->readCount();
  EXPECT_EQ(apply(endDelays), (Calls{"onPeerPathDelay(3)", "onPeerPathDelay(5)"}));
  EXPECT_EQ(port->readCount(), reads + 4);
  // Removals made by the sweep travel on to a further peer like other changes, though they are not
  // sent back to the peer that caused them.
  EXPECT_EQ(outline(onward.takeAll()), (Outline{"-263", "-263"}));
  EXPECT_EQ(port->disabledReasonSize(), 2U);
}

TEST_F(DataSetReader, MarksOutliveAnAbortAndAreRenewedByABeginning) {
  // An end without a beginning finds no marks and removes nothing, and markers for a scalar have
  // no members to act on.
  EXPECT_EQ(apply(endDelays + marker(3, 264, Mark::begin) + marker(3, 264, Mark::end)), Calls());
  // Member 3 is named after the first beginning, but the second marks it again, so it goes with 5
  // while 4 stays. The abort sweeps nothing itself and leaves the marks for the next end.
  apply(beginDelays + delay(3) + beginDelays + delay(4) + marker(3, 263, Mark::abort));
  EXPECT_EQ(apply(endDelays), (Calls{"onPeerPathDelay(3)", "onPeerPathDelay(5)"}));
}

TEST_F(DataSetReader, AfterAFailedRecordNothingIsSweptUntilTheNextBeginning) {
  // Two bytes are too few for a key, so the record might have named any member. Both ends must
  // therefore hold back, and it takes a new beginning to make a sweep possible again.
  EXPECT_EQ(apply(beginDelays + value(3, 263, u16(4)) + endDelays + endDelays), Calls());
  EXPECT_EQ(end.takeErrors(), Errors{"record ends early"});
  apply(beginDelays + endDelays);
  EXPECT_EQ(port->peerPathDelaySize(), 0U);
}

// The port holds the reasons 1, 2 and 3; a full synchronisation names 2 and a record that fails.
TEST_F(DataSetReader, ARefusedMemberLeavesItsKeyAsItWasAndTheOthersToTheSweep) {
  const std::string lagMember = "onDisabledReason(disabledLagMember)";
  const std::string intfDown = "onDisabledReason(disabledIntfDown)";
  const std::string noReason = "PortDS::disabledReason: key 1000 names no PortDisabledReason";
  const struct {
    Bytes record;
    std::string error;
    Calls removed;
  } cases[] = {
      {reason(1000), noReason, {lagMember, intfDown}},
      {value(3, -321, u32(1000)), noReason, {lagMember, intfDown}},
      {value(3, 321, u32(1)), "record ends early", {intfDown}},
      {value(3, 321, u16(1)), "record ends early", {}},  // whichever it names, it may be any
  };
  for (const auto& [record, error, removed] : cases) {
    SCOPED_TRACE(toHex(record));
    // An earlier case may have swept these two, so they are put back and their calls discarded
    // before the synchronisation starts.
    apply(reason(1) + reason(3));
    EXPECT_EQ(apply(marker(3, 321, Mark::begin) + reason(2) + record + marker(3, 321, Mark::end)),
              removed);
    EXPECT_THAT(end.takeErrors(), testing::ElementsAre(error));
  }
}

TEST_F(DataSetReader, ASyncModeRecordBracketsEveryCollection) {
  adapter->syncModeIs(Vek::StreamAdapter::SyncMode::synchronising);
  // The mode was set by hand, without marking anything, so leaving it removes no member.
  EXPECT_EQ(apply(syncMode(3, 0)), Calls());

  const auto directory = Vek::make<Vek::Dir>();
  const auto entry = directory->entryIs(port.entity);
  // Mode 2 marks the members of both collections at once, and the entry stays local until mode 1
  // has swept what was not named: 3, 4 and reason 1.
  apply(syncMode(3, 2) + delay(5) + reason(2));
  EXPECT_EQ(entry->state(), Vek::Dir::Entry::State::local);
  EXPECT_EQ(apply(syncMode(3, 1)), (Calls{"onPeerPathDelay(3)", "onPeerPathDelay(4)",
                                          "onDisabledReason(disabledLagMember)"}));
  EXPECT_EQ(entry->state(), Vek::Dir::Entry::State::synchronised);
}

TEST_F(DataSetReader, AnExceptionInASweepIsReportedAndLeavesNoFlagBehind) {
  port.recorder.raises = port.recorder.rethrows = true;
  // Member 3 is gone by the time its observer throws, and the exception stops the sweep there, so
  // 4 and 5 remain. The check of the flags is the one inside apply.
  apply(syncMode(3, 2) + syncMode(3, 1));
  EXPECT_EQ(end.takeErrors(), Errors{"onPeerPathDelay(3)"});
  EXPECT_EQ(port->peerPathDelaySize(), 2U);
}

// Windows that contradict the members, and indexes on both sides of the wrap.
TEST_F(DataSetReader, NoOrderOfMembersAndWindowsBreaksTheQueue) {
  // The fixed seed makes each run repeat the same steps, so a failing step number can be
  // reproduced.
  std::mt19937 random(1);
  // The results 0 to 11 become 4294967290 to 4294967295 and then 0 to 5, which puts indexes on
  // both sides of the wrap.
  const auto index = [&] { return static_cast<unsigned>(random() % 12) - 6U; };
  std::set<unsigned> expected = {3, 4, 5};
  for (int step = 0; step < 3000; ++step) {
    const unsigned at = index();
    if (const auto kind = random() % 5; kind < 2) {
      apply(delay(at));
      expected.insert(at);
    } else if (kind < 4) {
      apply(value(3, -263, u32(at)));
      expected.erase(at);
    } else {
      // The set of expected members is left alone here: a window may exclude members that exist or
      // cover ones that do not, and must neither drop nor create any.
      apply(value(3, 262, u32(at) + u32(index())));
    }
    std::vector<unsigned> found;
    for (const auto& member : port->peerPathDelayIterator()) {
      found.push_back(member.vek_index());
    }
    ASSERT_THAT(found, testing::UnorderedElementsAreArray(expected)) << step;
  }
}

}  // namespace

// References to other entities: publishing on demand, identity, blocked flows and release.
#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

using Vek::NboAttrLog::Out;

/// A data set that the stream cannot name until the test allows it.
template <class DataSet>
class Withheld : public DataSet {
 public:
  using DataSet::DataSet;

  // Names the entity through the base class, but withholds permission to publish until `allowed`
  // is set. An entity that the stream has not yet introduced then has no identifier, and the base
  // throws `EntityIdUnavailableException`.
  Vek::EntityId entityId(const Ptr<const Out>& output, bool evenWithoutRoom, bool publish,
                         bool weakly,
                         Vek::PtrInterface::NotifieeConst::Vek_BitSet flags) const override {
    // Counted before the throw below, so that attempts which end in a restart count as well.
    ++asked;
    if (restarts) {
      // The same exception that publishing throws when it has rolled back an open record, so the
      // writer takes it as a call to begin its record again.
      throw Vek::AttrLogRecordException("again");
    }
    return DataSet::entityId(output, evenWithoutRoom, publish && allowed, weakly, flags);
  }

  bool allowed = false;
  bool restarts = false;
  mutable int asked = 0;
};

TEST(References, RecordsOfAReferenceAndItsRelease) {
  const End end;
  const auto status = published(end, statusFactory("ptp"));
  status->defaultDSIs(defaultDSFactory());
  const Bytes head = orphan(5, "Ptp::DefaultDS", {}, stateAndWholeFollow);
  // The length leaves out its own four bytes: 0x1a is 26, which is 8 for the entity, 4 for
  // attribute 260, 4 and 1 for the next two fields, 8 for the identifier 5 and 1 for the last
  // byte.
  const Bytes tail = hex("0000001a 0000000000000003 00000104 01000000 01 0000000000000005 03") +
                     signal(5, Signal::sent) + signal(5, Signal::referredWhole);
  const Bytes bytes = end.takeAll();
  EXPECT_EQ(bytes.first(head.size()), head);
  EXPECT_EQ(bytes.from(bytes.size() - tail.size()), tail);
  // One orphan record, twelve values, the reference and two signals make 16.
  EXPECT_EQ(decode(bytes).size(), 16U);  // its twelve values go ahead of the reference

  // This pointer keeps the data set alive once the status drops it, which separates the two
  // effects: clearing the attribute sends identifier 0, and only the death of the entity sends the
  // release.
  Ptr<const DefaultDS> held = status->defaultDS();
  status->defaultDSIs(nullptr);
  EXPECT_EQ(end.takeAll(), value(3, 260, u64(0)));
  held = nullptr;
  EXPECT_EQ(end.takeAll(), hex("00000023 0000000000000001 00000089 01000000 01 0000000000000005 "
                               "0000000000000000 00 03"));
}

TEST(References, RecordsOfTheForeignMasterSet) {
  const End end;
  const auto status = published(end, intfStatusFactory(nullptr));
  const auto master = published(end, foreignMasterDSFactory());
  status->foreignMasterDSIs(master, true);
  status->foreignMasterDSDel(master);
  status->foreignMasterDSIs(nullptr, false);
  // Calls the handler directly with a key that the set no longer holds. It still writes a record,
  // with identifier 5 and value 0.
  adapterOf(status, end)
      ->vekHandleForeignMasterDSSerializeSing(Ptr<const ForeignMasterDS>(master), false, false);
  // A removal carries the negated attribute and no value: 0xfffffefc is -260 in 32 bits, and the
  // length falls from 27 to 26.
  EXPECT_EQ(end.takeAll(),
            hex("0000001b 0000000000000003 00000104 01000000 01 0000000000000005 01 03"
                "0000001a 0000000000000003 fffffefc 01000000 01 0000000000000005 03") +
                value(3, 260, u64(0) + u8(0)) + value(3, 260, u64(5) + u8(0)));
}

TEST(References, EachDataSetHasItsOwnBitAndArrivesLive) {
  Link link({.sendMode = SendMode::scheduled});
  const auto status = statusFactory("ptp");
  const auto copy = link.share(status, Flag::flowOutOnly);
  // Reads the dirty word before draining, since the drain clears it. Bit 7 is expected in each
  // reading and is taken out by the exclusive or: a word of 0x88 gives 1 << 3. Were bit 7 missing,
  // it would appear in the result and fail the comparison.
  const auto owed = [&] {
    const U64 word = adapterOf(status, link.near)->flowOut()->vekDirtyBitSet0().value();
    link.drain();
    return word ^ 1U << 7;
  };
  const auto clock = defaultDSFactory();
  status->defaultDSIs(clock);
  EXPECT_EQ(owed(), 1U << 3);
  status->currentDSIs(currentDSFactory());
  EXPECT_EQ(owed(), 1U << 4);
  status->parentDSIs(parentDSFactory());
  EXPECT_EQ(owed(), 1U << 5);
  status->timePropertiesDSIs(timePropertiesDSFactory());
  EXPECT_EQ(owed(), 1U << 6);
  status->aclStatusServiceIs("acl");
  EXPECT_EQ(owed(), 1U << 8);

  // The referenced entity is live in its own right: this change goes through the clock, with no
  // new write to the status.
  clock->priority1Is(7);
  link.drain();
  EXPECT_EQ(copy->defaultDS()->priority1(), 7);
  EXPECT_TRUE(copy->currentDS() && copy->parentDS() && copy->timePropertiesDS());
  EXPECT_EQ(copy->aclStatusService()->name(), "acl");
}

TEST(References, TwoReferencesToOneEntityArriveAsTwoToOneCopy) {
  Link link({.bufferLimit = 1});
  const auto et1 = port("Et1");
  const auto master = foreignMasterDSFactory();
  const auto first = statusFactory("first");
  const auto second = statusFactory("second");
  first->intfStatusIs(et1)->foreignMasterDSIs(master, true);
  second->intfStatusIs(et1)->foreignMasterDSIs(master, true);
  second->defaultDSIs(defaultDSFactory());

  const auto firstCopy = link.share(first);
  const auto secondCopy = link.share(second);
  // Two statuses, two port statuses, one port, one foreign master and one clock. A second copy of
  // the shared port or master would raise the count.
  EXPECT_EQ(link.far.copies.size(), 7U);  // with a port status in each
  for (const auto& copy : {firstCopy, secondCopy}) {
    EXPECT_EQ(copy->intfStatus("Et1")->portDS(), link.far.copy<PortDS>());
    EXPECT_TRUE(copy->intfStatus("Et1")->foreignMasterDS(link.far.copy<ForeignMasterDS>()));
  }

  // A copy that is named back is the source itself.
  firstCopy->defaultDSIs(secondCopy->defaultDS());
  link.drain();
  // The identifier that comes back resolves to the clock that `second` already holds. The near end
  // makes no copy for it, as the next check shows.
  EXPECT_EQ(first->defaultDS(), second->defaultDS());
  EXPECT_THAT(link.near.copies, IsEmpty());
}

TEST(References, AnUnknownOneClearsAndAWrongOneIsRefused) {
  End end;
  const auto status = received<Status>(end, "Ptp::Status");
  // Entity 7 is a `CurrentDS`, which attribute 260 cannot hold. Both the value and the resend
  // request that name it are refused, hence two errors, and the reference to 5 stays.
  end->receive(orphan(5, "Ptp::DefaultDS") + orphan(7, "Ptp::CurrentDS") + value(3, 260, u64(5)) +
               value(3, 260, u64(7)) + resendRequest(3, 260, u64(7)));
  EXPECT_EQ(end.takeErrors(), Errors(2, "Entity is the wrong type"));
  EXPECT_EQ(status->defaultDS(), end.copy<DefaultDS>());

  // No entity 99 was introduced. The reference becomes null instead of keeping its old target, and
  // nothing is sent in reply.
  end->receive(value(3, 260, u64(99)));
  EXPECT_FALSE(status->defaultDS());
  EXPECT_THAT(end.takeAll(), IsEmpty());
}

TEST(References, AskingForAnIdentifierRollsBackAnOpenRecord) {
  const End end;
  const auto clock = defaultDSFactory();
  // Asks with leave to publish, so the call may have to write an orphan record first. The call
  // below it, without that leave, can only fail.
  const auto identifier = [&] { return clock->entityId(end->out(), true, true, true, 0); };
  EXPECT_THROW(clock->entityId(end->out(), true, false, true), Vek::EntityIdUnavailableException);

  // Leaves a record open. The orphan record cannot go inside it, so the next call drops the open
  // header, writes the orphan and throws to make the caller begin again.
  end->out()->nextHeaderIs({.entityId = Vek::EntityId(99), .attrId = 260});
  EXPECT_THROW(identifier(), Vek::AttrLogRecordException);
  EXPECT_EQ(Bytes(end->out()->pending()), orphan(3, "Ptp::DefaultDS", {}, stateAndWholeFollow));
  // The entity is published by now, so the repeated call writes no record and returns the
  // identifier given the first time.
  EXPECT_EQ(identifier().value(), 3U);
}

TEST(References, ABlockedFlowWaitsForProgressAndLeavesNoBytes) {
  for (const SendMode mode : bothSendModes) {
    Link link({.sendMode = mode});
    const auto status = statusFactory("ptp");
    const auto copy = link.share(status, Flag::noInstantiationRecord);
    const auto et1 = Vek::make<Withheld<PortDS>>("Et1", PortIdentity());
    status->intfStatusIs(et1)->maxForeignRecordsIs(4);
    EXPECT_THAT(link.near.takeAll(), IsEmpty());
    EXPECT_FALSE(link.near->isIdle());
    // Exactly two attempts in either send mode: a blocked flow does not go on asking while nothing
    // has changed.
    EXPECT_EQ(et1->asked, 2);

    // Setting this field notifies nobody. The write on the copy below sends a record back, and
    // that progress makes the blocked flow try again.
    et1->allowed = true;
    copy->enabledIs(true);
    link.drain();
    ASSERT_TRUE(copy->intfStatus("Et1"));
    EXPECT_EQ(copy->intfStatus("Et1")->maxForeignRecords(), 4);
  }
}

TEST(References, ARecordThatKeepsRestartingIsDeferred) {
  Link link;
  const auto status = statusFactory("ptp");
  const auto copy = link.share(status);
  const auto clock = Vek::make<Withheld<DefaultDS>>();
  // Publishing is allowed here, so that the repeated restart is the only obstacle.
  clock->allowed = clock->restarts = true;
  status->defaultDSIs(clock);
  // The call returns although each attempt throws, so the retries are bounded, and what the
  // attempts wrote has been rolled back.
  EXPECT_THAT(link.near.takeAll(), IsEmpty());

  clock->restarts = false;
  // An unrelated change to the same status gives the deferred record another chance.
  status->enabledIs(true);
  link.drain();
  EXPECT_TRUE(copy->defaultDS());
}

TEST(References, ABlockedMemberHoldsBackTheEndMarker) {
  Link link;
  const auto status = intfStatusFactory(nullptr);
  const auto copy = link.share(status);
  const auto blocked = Vek::make<Withheld<ForeignMasterDS>>();
  status->foreignMasterDSIs(blocked, true);
  // The walk stops between the begin marker and its first member. An end marker sent now would
  // tell the peer that the set is complete without the blocked member.
  EXPECT_THAT(outline(link.stepForth()), ElementsAre("begin 260"));
  EXPECT_THAT(link.near.takeAll(), IsEmpty());

  blocked->allowed = true;
  status->foreignMasterDSIs(foreignMasterDSFactory(), true);
  link.drain();
  EXPECT_EQ(copy->foreignMasterDSSize(), 2U);
}

TEST(References, ForeignMastersChangedAtEveryPauseOfTheWalkArrive) {
  for (const SendMode mode : bothSendModes) {
    // Each pass lets the walk take a different number of steps before the set is replaced, so the
    // change falls before, within and after the walk.
    for (int pause = 0; pause < 24; ++pause) {
      Link link({.bufferLimit = 1, .sendMode = mode});
      const auto status = intfStatusFactory(nullptr);
      for (int i = 0; i < 4; ++i) {
        status->foreignMasterDSIs(foreignMasterDSFactory(), false);
      }
      link.near->publish(status);
      for (int step = 0; step < pause; ++step) {
        link.stepForth();
      }
      status->foreignMasterDSDelAll();
      // The replacement has the value true and the four old members false, so the check on the
      // copy's value tells them apart.
      status->foreignMasterDSIs(foreignMasterDSFactory(), true);
      EXPECT_THAT(link.drain().back, IsEmpty());

      const auto copy = link.far.copy<IntfStatus>();
      ASSERT_EQ(copy->foreignMasterDSSize(), 1U) << pause;
      EXPECT_TRUE(copy->foreignMasterDSIterator()->value());
      // The status and its one remaining master. A higher count would mean that a deleted master
      // was not released at the far end.
      EXPECT_EQ(link.far->reactorCount(), 2U);
    }
  }
}

// A request for one foreign master that has to wait for room is answered with that key alone: the
// whole map would sweep on the peer what it has added meanwhile, and give it back what its own map,
// on its way here, leaves out.
TEST(References, ARequestForAForeignMasterThatWaitsIsAnsweredWithTheKeyAlone) {
  const End end({.bufferLimit = 1});
  const auto status = intfStatusFactory(nullptr);
  status->foreignMasterDSIs(foreignMasterDSFactory(), true);
  published(end, status);          // the record is 5
  status->maxForeignRecordsIs(3);  // which fills the output
  // The request comes from the peer, so the entity and the key inside the body are both given in
  // the peer's form through `theirs`.
  end->receive(resendRequest(theirs(3), 260, u64(theirs(5)) + u8(0)));
  const Bytes sent = end.takeAll();
  // No begin or end marker for 260 appears, which shows that the map was not sent whole. The
  // answer carries the current value 1, not the 0 that came with the request.
  EXPECT_EQ(outline(sent), (Outline{"261", "260"}));
  const Bytes answer = value(3, 260, u64(5) + u8(1));
  EXPECT_EQ(sent.from(sent.size() - answer.size()), answer);
}

// So it is when the request comes while the map goes whole, and the walk has passed that key: the
// walk ends as it would have, and the key follows alone.
TEST(References, ARequestForAForeignMasterThatTheWalkHasPassedFollowsTheWalk) {
  const End end({.bufferLimit = 1});
  const auto status = intfStatusFactory(nullptr);
  status->foreignMasterDSIs(foreignMasterDSFactory(), true);
  published(end, status);
  status->maxForeignRecordsIs(3);  // which fills the output, so that the new key owes the map whole
  status->foreignMasterDSIs(foreignMasterDSFactory(), false);
  Records walked;
  // Takes one record at a time and stops once the begin marker and the first member have gone,
  // which leaves the walk open with one member still to come.
  for (int step = 0; step < End::maxSteps && walked.size() < 2; ++step) {
    const Bytes length = end.take(4);
    ASSERT_EQ(length.size(), 4U);
    const Record record = decode(length + end.take(numberAt(length, 0, 4))).at(0);
    // Introductions of other entities and the value of 261 can come between, so they are passed
    // over.
    if (record.entity == 3 && (record.attribute == 138 || record.attribute == 260)) {
      walked.push_back(record);
    }
  }
  ASSERT_EQ(outline(walked), (Outline{"begin 260", "260"}));
  const Bytes member = walked.back().body;  // the key and its value
  // The key is read from the record that was sent, since the test does not assume which of the two
  // members the walk visits first.
  end->receive(resendRequest(theirs(3), 260, u64(theirs(numberAt(member, 0, 8))) + u8(0)));

  Records rest;
  for (const Record& record : decode(end.takeAll())) {
    if (record.entity == 3) {
      rest.push_back(record);
    }
  }
  // The second member, the end of the walk, and then the requested key by itself, with the same
  // bytes as before.
  ASSERT_EQ(outline(rest), (Outline{"260", "end 260", "260"}));
  EXPECT_EQ(rest.back().body, member);
}

TEST(References, PortsAndForeignMastersComeAndGoThroughARelayWithoutGrowth) {
  for (const std::size_t limit : {1, 65536}) {
    Link first({.bufferLimit = limit});
    Link second({.bufferLimit = limit});
    const auto status = statusFactory("ptp");
    const auto copy = second.share(first.share(status));
    // The first link must drain before the second, which passes on what has reached the relay. The
    // recorded copies are cleared because their pointers would keep removed entities alive and
    // hold up the releases.
    const auto drain = [&] {
      first.drain();
      first.far.copies.clear();
      second.drain();
      second.far.copies.clear();
    };
    for (int round = 0; round < 3; ++round) {
      status->intfStatusIs(port("Et1"))->foreignMasterDSIs(foreignMasterDSFactory(), true);
      drain();
      EXPECT_EQ(copy->intfStatus("Et1")->foreignMasterDSSize(), 1U);
      // The status, the port status, the port and the foreign master. After the removal below only
      // the status is left at all four ends.
      EXPECT_EQ(second.far->reactorCount(), 4U);

      // The value alternates by round, so that each later write is a real change and puts a record
      // ahead of the release.
      status->enabledIs(round % 2 == 0);  // a release does not wait for room
      status->intfStatusDel("Et1");
      drain();
      for (const End* end : {&first.near, &first.far, &second.near, &second.far}) {
        EXPECT_EQ((*end)->reactorCount(), 1U);
      }
    }
  }
}

TEST(References, TheReceiverHoldsAnOrphanUntilItIsReleased) {
  End end;
  end->receive(orphan(3, "Ptp::DefaultDS") + orphan(5, "Ptp::DefaultDS"));
  const Recorder<DefaultDS> released(Vek::dynamicCast<DefaultDS>(end.copies[0]));
  const Recorder<DefaultDS> kept(Vek::dynamicCast<DefaultDS>(end.copies[1]));
  // Drops the test's own pointers, so that what keeps the two orphans alive from here on is the
  // stream. Releasing 3 ends the first, and closing the stream ends the second.
  end.copies.clear();
  EXPECT_TRUE(released.rawNotifier());
  end->receive(release(3));
  EXPECT_FALSE(released.rawNotifier());
  EXPECT_TRUE(kept.rawNotifier());
  end->close();
  EXPECT_FALSE(kept.rawNotifier());
}

/// Ends a stream when its foreign master dies.
class Closer : public ForeignMasterDS::Notifiee {
 public:
  Closer(const Ptr<ForeignMasterDS>& master, const End& end) : end_(end) {
    // Must come before the notifier is set: a strong reference held here would keep the master
    // alive, and `onZeroReferences` would not run.
    isWeakReferenceIs(true);
    notifierIs(master);
    isRegisteredNotifieeIs(true);
  }
  void onZeroReferences() override { end_->close(); }

 private:
  // Held by reference, so the `End` must outlive this object. The test below declares it first for
  // that reason.
  const End& end_;
};

TEST(References, AForeignMasterThatOnlyABookmarkHoldsMayEndTheStreamAsItDies) {
  for (const bool restart : {false, true}) {
    const End end({.bufferLimit = 1});
    const auto status = intfStatusFactory(nullptr);
    status->foreignMasterDSIs(foreignMasterDSFactory(), true);
    // The key is passed straight from the iterator. A local pointer to the master would keep it
    // alive past the deletion below.
    const Closer closer(status->foreignMasterDSIterator()->fwkKey(), end);
    end->publish(status);
    end.take();
    ASSERT_THAT(outline(end.take()), ElementsAre("begin 260"));
    // The walk is paused after its begin marker, with its bookmark on this master. Once the set
    // lets go, the bookmark is the last holder.
    status->foreignMasterDSDelAll();
    if (restart) {
      // Runs the adapter directly instead of leaving it to the next take. On either path the
      // bookmark lets the master go, and the stream closes while its own walk is at work.
      adapterOf(status, end)->doThis();
    }
    end.takeAll();
    EXPECT_FALSE(end->isOpen());
  }
}

}  // namespace
}  // namespace Trees

// How a parent applies the records of its children, and their full synchronisation.
#include <Vek/Dir.h>

#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

/// A `Config` that the peer calls 3, with the children Et1 (5) and Et2 (7).
class ChildReceiving : public testing::Test {
 protected:
  // The children arrive as records, the way a peer would send them, and the callbacks they cause
  // are then thrown away. A test that looks at `heard` therefore sees only what it caused itself.
  ChildReceiving() {
    end->receive(announce("Et1", 5) + announce("Et2", 7));
    heard.take();
  }

  static Bytes announce(std::string_view intf, std::uint64_t id) {
    return childRecord(3, 271, text(intf), id);
  }
  static Bytes begin() { return marker(3, 271, Mark::begin); }
  static Bytes finish() { return marker(3, 271, Mark::end); }
  Keys children() const { return keysOf(config->intfConfigIterator()); }
  /// The observer reacts to its next callback only.
  void reactOnce(std::function<void()> reaction) {
    // The exchange sets the flag before the reaction runs, not after it. A reaction that changes
    // the entity can cause further callbacks while it is still running; those must find the flag
    // set, or the reaction would enter itself again.
    heard.reaction = [reaction, done = false]() mutable {
      if (!std::exchange(done, true)) {
        reaction();
      }
    };
  }

  // The order of these members matters: `config` is received through `end`, and `heard` listens to
  // `config`, so each needs the one before it. Destruction runs the other way round and ends the
  // recorder first.
  End end;
  Ptr<Config> config = received<Config>(end, "Ptp::Config");
  Recorder<Config> heard{config};
};

TEST_F(ChildReceiving, AnExistingChildIsKeptAndTakesItsNewIdentifier) {
  const auto child = config->intfConfig("Et1");
  child->vekMarkedForDeletionIs(true);
  // Once Et1 is announced as 9, its old identifier 5 means nothing, so the record for 5 is the one
  // that is skipped and the record for 9 sets the value. Removing Et9, which does not exist, is
  // neither an error nor a skipped record, and no callback comes of it.
  end->receive(announce("Et1", 9) + value(5, 277, u8(1)) + value(9, 279, u8(2)) +
               value(3, -271, text("Et9")));
  EXPECT_EQ(config->intfConfig("Et1"), child);
  EXPECT_FALSE(child->vekMarkedForDeletion());
  EXPECT_EQ(child->dscpGeneral(), 2);
  EXPECT_EQ(end->skippedRecords(), 1U);
  EXPECT_THAT(heard.take(), IsEmpty());

  child->enabledIs(true);
  EXPECT_EQ(decode(end.takeAll()), (Records{{theirs(9), 281, 0, 1, 0, 0, u8(1)}}));
}

TEST_F(ChildReceiving, RecordsCountTheirReadsOfTheParent) {
  // The cases share one config and depend on their order. The same access list record costs one
  // read when it creates "a" and two when "a" is already there, and the last removal costs none
  // because the one before it has emptied the attribute.
  const std::vector<std::pair<Bytes, U32>> cases = {{announce("Et3", 9), 2},
                                                    {announce("Et3", 9), 2},
                                                    {value(3, -271, text("Et3")), 1},
                                                    {childRecord(3, 272, text("a"), 11), 1},
                                                    {childRecord(3, 272, text("a"), 11), 2},
                                                    {childRecord(3, 272, text("b"), 13), 1},
                                                    {value(3, -272), 1},
                                                    {value(3, -272), 0}};
  for (const auto& [record, reads] : cases) {
    const U32 before = config->readCount();
    end->receive(record);
    EXPECT_EQ(config->readCount() - before, reads) << toHex(record);
  }
}

// This differs from a keyed child, whose mark is lifted when a record names it again. The access
// list is a single child that no sweep removes, so a record with its name leaves the mark as it
// was.
TEST_F(ChildReceiving, AnAccessListKeepsItsDeletionMark) {
  const auto child = config->serviceAclTypeVrfMapIs("acl");
  child->vekMarkedForDeletionIs(true);
  end->receive(childRecord(3, 272, text("acl"), 9));
  EXPECT_TRUE(child->vekMarkedForDeletion());
}

TEST_F(ChildReceiving, AnIdentifierThatIsNotFreeIsRefused) {
  const auto own = published(end, hwTimeFactory("hw"));
  const U64 ownId = adapterOf(own, end)->entityId().value();
  const U32 version = config->version();
  for (const U64 id :
       std::vector<U64>{0, 1, theirs(0), theirs(1), 3, 7, theirs(ownId), theirs(99)}) {
    // Each identifier is tried on a child that exists, on a new keyed child and on the single
    // child, so three errors are due each time. For example, 3 is the config itself and 7 belongs
    // to Et2, so neither can be given to Et1 or Et3.
    end->receive(announce("Et1", id) + announce("Et3", id) + childRecord(3, 272, text("acl"), id));
    EXPECT_EQ(end.takeErrors().size(), 3U) << id;
  }
  // The first record carries an identifier of four bytes where eight are needed, and the second
  // tries to release a child by itself. Both are refused, so the count stays at four: the config,
  // its two children and the host's own entity.
  end->receive(value(3, 271, text("Et3") + u32(9)) + release(5));
  EXPECT_EQ(end.takeErrors().size(), 2U);
  EXPECT_EQ(config->version(), version);
  EXPECT_EQ(end->reactorCount(), 4U);
}

TEST_F(ChildReceiving, WrapperRecords) {
  // The first child attribute among the candidates counts, and a removal ignores K.
  end->receive(value(3, 144, hex("0010 0002 0000012c fffffef1 0000010f 00000003 457431")));
  EXPECT_EQ(children(), Keys{"Et2"});
  // The sign of the candidate decides, not that of the wrapper: -144 around 271 creates Et3, while
  // 144 around -271 removed Et1 above. The second 16-bit number says where the identifier starts,
  // counted from the start of the body, and 0 means right after the key. For Et4 the key ends at
  // byte 19, two filler bytes follow, and 0x15 = 21 points to the 11.
  end->receive(
      value(3, -144, hex("0008 0000 0000010f eeeeeeee 00000003 457433 0000000000000009")) +
      value(3, 144, hex("0008 0015 0000010f eeeeeeee 00000003 457434 eeee 000000000000000b")) +
      value(3, 144, hex("0008 0012 00000110 eeeeeeee 00000001 61 ee 000000000000000d")) +
      value(9, 277, u8(9)) + value(11, 277, u8(11)));
  EXPECT_EQ(config->intfConfig("Et3")->dscpEvent(), 9);
  EXPECT_EQ(config->intfConfig("Et4")->dscpEvent(), 11);
  EXPECT_EQ(config->serviceAclTypeVrfMap()->name(), "a");

  // Neither a scalar nor a map can be wrapped, and a child accepts no wrapper.
  end->receive(orphan(15, "Ptp::HwConfig", text("hw")) +
               value(15, 144, hex("0008 0000 00000104 eeeeeeee") + text("Et1") + u32(1)) +
               value(3, 144, hex("0008 0000 0000010c eeeeeeee 09")) +
               value(3, -144, hex("0004 0000")) + value(7, 144, hex("ff")));
  // The map (0x104 = 260), the scalar (0x10c = 268), the wrapper without candidates and the one
  // sent to a child are each skipped, which is not an error. The last has a body of one byte, too
  // short for two offsets, and still raises nothing.
  EXPECT_EQ(end->skippedRecords(), 4U);
  EXPECT_EQ(end.copy<HwConfig>()->delayMechanismSize(), 0U);
}

TEST_F(ChildReceiving, WrapperOffsetsMustLieInOrderInsideTheRecord) {
  const Bytes rest = hex("0000010f eeeeeeee 00000003 457433 0000000000000009");
  const U32 version = config->version();
  // The whole body is 27 bytes long, so a first offset of 0x1c = 28 lies just outside it. With the
  // key ending at byte 19, a second offset of 0x12 = 18 cuts into the key, and 0x14 = 20 leaves
  // seven bytes for an identifier of eight.
  for (const char* offsets : {"0000 0000", "0006 0000", "001c 0000", "fffc 0000", "0008 0004",
                              "0008 0012", "0008 0014", "0008 ffff"}) {
    // A valid record follows each bad one in the same input. Exactly one error shows that the bad
    // record was dropped as a whole and that reading went on at the right place.
    end->receive(value(3, 144, hex(offsets) + rest) + value(7, 281, u8(1)));
    EXPECT_EQ(end.takeErrors().size(), 1U) << offsets;
  }
  EXPECT_EQ(config->version(), version);
  EXPECT_TRUE(config->intfConfig("Et2")->enabled());
}

TEST_F(ChildReceiving, AnEvenParentLeavesItsIdentifierInTheInput) {
  end->receive(orphan(4, "Ptp::Config", text("even")));
  const auto& in = end->out()->reverseLog();
  for (const auto& [parent, left] : {std::pair(config, 9), std::pair(end.copy<Config>(), 4)}) {
    Bytes body = text("Et3") + u64(parent == config ? 9 : 11);
    // The input refers to this local buffer rather than to a copy, so what the handler writes is
    // visible in `body` afterwards. It must be emptied after the loop, when the buffer is gone.
    in->bodyIs(body);
    adapterOf(parent, end)->handleAttrDeserialization(271, {}, 0, nullptr);
    // Under the parent called 3 the body stays as it was, with the child's 9. Under the parent
    // called 4 the child's 11 is overwritten by the 4. The child is bound to 11 all the same, as
    // the record sent after the loop shows.
    EXPECT_EQ(body, text("Et3") + u64(left));
  }
  in->bodyIs({});
  end->receive(value(11, 281, u8(1)));
  EXPECT_TRUE(end.copy<Config>()->intfConfig("Et3")->enabled());
}

// A child comes with its state, which the peer may lack.
TEST_F(ChildReceiving, AResendRequestIsAnsweredAndChangesNothing) {
  // Whether the child exists decides the answer, not the sign of the request. Asking for Et9,
  // which is missing, brings a removal, and asking for -271 of Et1, which is there, brings an
  // announcement followed by its state.
  end->receive(resendRequest(3, 271, text("Et9") + u64(9)) + resendRequest(3, -271, text("Et1")));
  const Bytes sent = end.takeAll();
  EXPECT_EQ(outline(sent), joined({{"-271", "271"}, intfConfigState, {"sent"}}));
  const Bytes named =
      value(theirs(3), -271, text("Et9")) +
      Record{theirs(3), 271, 1, 0, 151, 0, text("Et1") + u64(theirs(5)) + stateFollows}.bytes();
  EXPECT_EQ(sent.first(named.size()), named);
  EXPECT_EQ(children(), (Keys{"Et1", "Et2"}));
}

TEST_F(ChildReceiving, AnObserversChildChangesAreSentAndTakeNoInput) {
  // These changes run in the middle of applying the record for Et3, while its identifier is still
  // waiting. If the new Et4 took that identifier, the value for 9 would land on the wrong child.
  // The changes must also go out as the host's own, not be held back as echoes of the input.
  reactOnce([&] {
    config->intfConfigIs("Et4");
    config->intfConfigDel("Et1");
    config->intfConfig("Et3")->enabledIs(true);
  });
  end->receive(announce("Et3", 9) + value(9, 277, u8(9)));
  EXPECT_EQ(config->intfConfig("Et3")->dscpEvent(), 9);
  EXPECT_THAT(outline(end.takeAll()), ElementsAre("271", "-271", "281"));
}

// Another stream's error handler is the one piece of a host that runs before the parent's adapter
// has heard of the change, while that is still marked busy.
TEST_F(ChildReceiving, OnlyTheChildBeingAppliedIsBound) {
  const End readOnly;
  readOnly->publish(config, Flag::readOnly);
  // The handler closes its stream before it changes the config, so that this stream no longer
  // objects to the new changes. The children it adds appear while Et3 is being applied, and both
  // must be announced under identifiers of this host.
  readOnly->errorHandlerIs([&](const std::exception&) {
    readOnly->close();
    config->intfConfigIs("Et4");
    config->serviceAclTypeVrfMapIs("acl");
  });
  end->receive(announce("Et3", 9) + value(9, 277, u8(9)));
  EXPECT_EQ(config->intfConfig("Et3")->dscpEvent(), 9);
  EXPECT_FALSE(adapterOf(config->intfConfig("Et4"), end)->hasUnifiedEntityId());
  EXPECT_THAT(outline(end.takeAll()), ElementsAre("271", "272"));
}

TEST_F(ChildReceiving, ABindingThatNeverHappensIsReported) {
  const End readOnly;
  readOnly->publish(config, Flag::readOnly);
  // Here the handler removes the very child that the record has just created. The identifier 9
  // then has nothing to belong to, and the adapters left are those of the config, Et1 and Et2.
  readOnly->errorHandlerIs([&](const std::exception&) {
    readOnly->close();
    config->intfConfigDel("Et3");
  });
  end->receive(announce("Et3", 9));
  EXPECT_THAT(end.takeErrors(), ElementsAre(HasSubstr("could not be bound")));
  EXPECT_EQ(end->reactorCount(), 3U);
}

TEST_F(ChildReceiving, TheSweepRemovesWhatWasNotNamedAndTellsOnlyOthers) {
  const End onward;
  published(onward, config);
  end->receive(childRecord(3, 272, text("acl"), 9) + marker(3, 272, Mark::begin) + begin() +
               announce("Et2", 7) + marker(3, 271, Mark::abort));
  EXPECT_EQ(children(), (Keys{"Et1", "Et2"}));
  onward.takeAll();

  // The abort ended the first attempt without removing anything, but the mark on Et1 outlived it,
  // so an end marker alone is enough to sweep Et1 now. The access list went unnamed between its
  // markers too and stays.
  end->receive(finish() + marker(3, 272, Mark::end));
  EXPECT_EQ(children(), Keys{"Et2"});
  EXPECT_TRUE(config->serviceAclTypeVrfMap());
  EXPECT_THAT(end.takeAll(), IsEmpty());
  EXPECT_EQ(onward.takeAll(), value(3, -271, text("Et1")));
}

TEST_F(ChildReceiving, ALoneEndMarkerRemovesOnlyChildrenWithoutAnAdapter) {
  // `newIntfConfig` adds the child without announcing it, so it has no adapter on this stream.
  // With no begin marker before it, the end marker finds Et1 and Et2 unmarked and takes Et3 alone.
  config->newIntfConfig("Et3");
  end->receive(finish());
  EXPECT_EQ(children(), (Keys{"Et1", "Et2"}));
}

TEST_F(ChildReceiving, AChildWhoseRecordFailsStaysAndTheOthersAreSwept) {
  // The announcement fails on its identifier, yet it has named Et1, and that is enough to save the
  // child from the sweep. Et1 also keeps its earlier binding, so a later change to it is still
  // sent.
  end->receive(begin() + announce("Et1", 0) + finish());
  EXPECT_EQ(end.takeErrors().size(), 1U);
  EXPECT_EQ(children(), (Keys{"Et1"}));
  config->intfConfig("Et1")->enabledIs(true);
  EXPECT_THAT(outline(end.takeAll()), ElementsAre("281"));
}

TEST_F(ChildReceiving, TheSweepEndsThoughAnObserverPutsEveryChildBack) {
  // Each removal puts back the child just removed, through a call that causes no callback. A sweep
  // that kept looking until the collection was empty would never finish; two callbacks show that
  // it visits each marked child once.
  heard.reaction = [&] { config->newIntfConfig(config->intfConfig("Et1") ? "Et2" : "Et1"); };
  end->receive(begin() + finish());
  EXPECT_EQ(heard.take().size(), 2U);
  EXPECT_EQ(children(), (Keys{"Et1", "Et2"}));
}

TEST_F(ChildReceiving, PublishingAMarkedChildDoesNotSaveIt) {
  end->receive(begin());
  end->publish(config->intfConfig("Et1"));
  end->receive(finish());
  EXPECT_THAT(children(), IsEmpty());
}

TEST_F(ChildReceiving, SyncModeSynchronisesEveryCollection) {
  const auto directory = Vek::make<Vek::Dir>();
  const auto entry = directory->entryIs(config);
  end->receive(orphan(9, "Ptp::HwConfig", text("hw")) + value(9, 260, text("Et1") + u32(1)) +
               value(9, 260, text("Et2") + u32(1)) + childRecord(9, 261, text("Et1"), 11));
  const auto hwConfig = end.copy<HwConfig>();

  // Mode 2 marks the members of each collection of the entity at once, in place of one begin
  // marker per attribute. Leaving it sweeps them, whether for mode 1 or mode 0: the config loses
  // Et2, and the other entity loses Et1 from its map as well as its child.
  end->receive(syncMode(3, 2) + announce("Et1", 5) + syncMode(9, 2) +
               value(9, 260, text("Et2") + u32(1)));
  EXPECT_EQ(entry->state(), Vek::Dir::Entry::State::local);
  end->receive(syncMode(3, 1) + syncMode(9, 0));
  EXPECT_EQ(children(), Keys{"Et1"});
  EXPECT_EQ(entry->state(), Vek::Dir::Entry::State::synchronised);
  EXPECT_EQ(keysOf(hwConfig->delayMechanismIterator()), Keys{"Et2"});
  EXPECT_EQ(hwConfig->intfConfigSize(), 0U);
  EXPECT_THAT(end.takeAll(), IsEmpty());
}

TEST_F(ChildReceiving, ASyncModeSetLocallyRemovesNothingButSendsNewChildrenWhole) {
  const auto adapter = adapterOf(config, end);
  adapter->syncModeIs(Vek::StreamAdapter::SyncMode::synchronising);
  config->intfConfigIs("Et3");
  EXPECT_EQ(decode(end.takeAll()).size(), 19U);
  adapter->syncModeIs(Vek::StreamAdapter::SyncMode::synchronised);
  EXPECT_EQ(children(), (Keys{"Et1", "Et2", "Et3"}));
}

TEST_F(ChildReceiving, AnAdapterWithoutAnEntityIgnoresItsRecords) {
  adapterOf(config, end)->notifierIs(nullptr);
  end->receive(announce("Et3", 9) + begin() + finish() + syncMode(3, 2) + value(3, 268, u8(9)));
  EXPECT_THAT(heard.take(), IsEmpty());
}

TEST(ChildReceivingOfStatus, AChildNeedsAPortAndIsRecreatedForAnother) {
  End end;
  const auto status = received<Status>(end, "Ptp::Status");
  Recorder<Status> heard(status);
  end->receive(childRecord(3, 264, u64(0), 9) + childRecord(3, 264, u64(99), 9));
  EXPECT_EQ(end.takeErrors().size(), 2U);
  end->receive(childRecord(3, 264, u64(3), 9));
  EXPECT_EQ(end.takeErrors(), Errors{"Entity is the wrong type"});
  EXPECT_EQ(status->version(), 0U);

  end->receive(portOrphan(5, "Et1") + portOrphan(7, "Et1") + childRecord(3, 264, u64(5), 9));
  heard.take();
  // The key is Et1 again, but the record names port 7 instead of port 5. A child cannot change its
  // port, so the old one is removed and a new one made, which accounts for the two callbacks.
  end->receive(childRecord(3, 264, u64(7), 11) + value(11, 261, u8(4)));
  EXPECT_EQ(heard.take(), (Calls{"onIntfStatus(Et1)", "onIntfStatus(Et1)"}));
  EXPECT_EQ(status->intfStatus("Et1")->portDS(), end.copy<PortDS>());
  EXPECT_EQ(status->intfStatus("Et1")->maxForeignRecords(), 4);
  EXPECT_THAT(end.takeAll(), IsEmpty());

  // The host's observer closes the stream between the removal and the second attempt. The record
  // is applied, with nothing to bind the child to, and closing is no fault of the peer's.
  heard.reaction = [&] { end->close(); };
  end->receive(childRecord(3, 264, u64(5), 13));
  EXPECT_FALSE(end->isOpen());
  ASSERT_TRUE(status->intfStatus("Et1"));
  EXPECT_NE(status->intfStatus("Et1")->portDS(), end.copy<PortDS>());
  EXPECT_THAT(end.takeErrors(), IsEmpty());
}

TEST(ChildReceivingOfHwConfig, AMemberRemovedAsItArrivesIsNotUnmarked) {
  const End end;
  const auto config = received<HwConfig>(end, "Ptp::HwConfig");
  Recorder<HwConfig> heard(config);
  heard.reaction = [&] { config->delayMechanismDel("Et1"); };
  end->receive(value(3, 260, text("Et1") + u32(2)));
  EXPECT_EQ(end.takeAll(), value(theirs(3), -260, text("Et1")));
}

// The sanitizers are the judge of this one.
TEST(ChildReceivingOfStatus, AnObserverMayDoAnythingInAnyCallback) {
  using Reaction = std::function<void(End&, Ptr<Status>&)>;
  const std::vector<Reaction> reactions = {
      [](End& end, Ptr<Status>&) { end->close(); },
      [](End& end, Ptr<Status>&) { end.stream = nullptr; },
      [](End& end, Ptr<Status>& status) { end->unpublish(status); },
      [](End& end, Ptr<Status>& status) {
        end->unpublish(status);
        end->publish(status);
      },
      [](End& end, Ptr<Status>& status) {
        end->unpublish(status);
        end.copies.clear();
        status = nullptr;
      },
      [](End& end, Ptr<Status>& status) { end->publish(status, Flag::sendSuspended); },
      [](End& end, Ptr<Status>& status) { end->publish(status->intfStatusIs(port("Et3"))); },
      [](End&, Ptr<Status>& status) { status->intfStatusDelAll(); },
      [](End&, Ptr<Status>& status) { status->aclStatusServiceIs("other"); },
      [](End&, Ptr<Status>& status) {
        status->intfStatusDel("Et1");
        status->intfStatusIs(port("Et1"));
      },
      [](End& end, Ptr<Status>&) { end->receive(release(3)); }};
  const Bytes script = portOrphan(5, "Et1") + portOrphan(7, "Et1") + portOrphan(9, "Et2") +
                       childRecord(3, 264, u64(5), 11) + childRecord(3, 264, u64(7), 13) +
                       childRecord(3, 264, u64(9), 15) + childRecord(3, 265, text("acl"), 17) +
                       value(3, -265) + marker(3, 264, Mark::begin) + marker(3, 264, Mark::end) +
                       childRecord(3, 264, u64(5), 19) + syncMode(3, 2) + syncMode(3, 1);
  for (const Reaction& reaction : reactions) {
    for (int target = 0; target < 10; ++target) {
      End end;
      Ptr<Status> status = received<Status>(end, "Ptp::Status");
      Recorder<Status> heard(status);
      int calls = 0;
      heard.reaction = [&] {
        // The count goes up before the reaction runs, so callbacks that the reaction causes get
        // later numbers and it cannot run twice. The inner loop thus places each reaction at each
        // of the first ten callbacks in turn.
        if (calls++ == target) {
          reaction(end, status);
        }
      };
      end.stream->receive(script);
      EXPECT_GT(calls, target);
      end.takeAll();
      EXPECT_LE(end.takeErrors().size(), 1U);
      // `calls` is declared after `heard` and so is destroyed before it. Clearing the reaction
      // keeps a late callback from touching a variable that is gone.
      heard.reaction = nullptr;
    }
  }
}

}  // namespace
}  // namespace Trees

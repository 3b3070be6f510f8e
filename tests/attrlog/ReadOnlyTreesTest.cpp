// Protection given to a root covers its children and whatever it refers to.
#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

Ptr<Status> fullStatus() {
  Ptr<Status> status = statusFactory("ptp");
  status->defaultDSIs(defaultDSFactory());
  status->aclStatusServiceIs("acl");
  status->intfStatusIs(port("Et1"))->foreignMasterDSIs(foreignMasterDSFactory(), true);
  return status;
}

constexpr std::size_t changesEverywhere = 8;

/// The bytes up to the first record that the predicate picks, and those after it.
std::pair<Bytes, Bytes> splitAfter(const Bytes& bytes, bool (*picks)(const Record&)) {
  std::pair<Bytes, Bytes> parts;
  bool found = false;
  for (const Record& record : decode(bytes)) {
    (found ? parts.second : parts.first) += record.bytes();
    found = found || picks(record);
  }
  return parts;
}

void changeEverywhere(const End& end) {
  const auto copy = end.copy<Status>();
  end.copy<DefaultDS>()->priority1Is(7);
  end.copy<PortDS>()->portStateIs(psSlave_);
  end.copy<ForeignMasterDS>()->foreignMasterAnnounceMessagesIs(7);
  copy->intfStatus("Et1")->foreignMasterDSDelAll();
  copy->intfStatusDel("Et1");
  copy->intfStatusIs(end.copy<PortDS>());
  copy->defaultDSIs(nullptr);
  copy->aclStatusServiceDel();
}

TEST(ReadOnlyTrees, AProxyRefusesEveryWriteOfThePeer) {
  Link link({.peerName = "tool"});
  const auto status = fullStatus();
  link.share(status, Flag::readOnlyProxy);
  const U32 version = status->version();
  changeEverywhere(link.far);
  link.drain();
  const Errors errors = link.near.takeErrors();
  EXPECT_EQ(errors.size(), changesEverywhere);
  EXPECT_THAT(errors, testing::Each(HasSubstr("write-update from readonly proxy: ")));
  // The peer hears of each refusal, and its copy comes back.
  EXPECT_THAT(link.far.takeErrors(), testing::Each(HasSubstr("has refused a change of")));
  const auto copy = link.far.copy<Status>();
  EXPECT_EQ(copy->defaultDS()->priority1(), 0);
  EXPECT_NE(copy->aclStatusService(), nullptr);
  ASSERT_NE(copy->intfStatus("Et1"), nullptr);
  EXPECT_EQ(copy->intfStatus("Et1")->foreignMasterDSSize(), 1U);
  const auto port = copy->intfStatus("Et1")->portDS();
  EXPECT_EQ(port->portState(), status->intfStatus("Et1")->portDS()->portState());
  // Every interface's status has the same full name; the label tells them apart.
  EXPECT_THAT(errors,
              testing::Contains("write-update from readonly proxy: ptp/intfStatus peerName: "
                                "tool (a peer that may only watch removed from "
                                "foreignMasterDS of Ptp::IntfStatus 'Et1')"));

  link.near->receive(marker(theirs(3), 264, Mark::begin) + marker(theirs(3), 264, Mark::end) +
                     syncMode(theirs(3), 2) +
                     value(theirs(3), -144, hex("0008 0000 fffffef8") + text("Et1")));
  const std::string refused =
      "write-update from readonly proxy: ptp peerName: tool (a peer that may only watch ";
  EXPECT_EQ(link.near.takeErrors(),
            (Errors{refused + "wrote intfStatus of Ptp::Status 'ptp')",
                    refused + "wrote intfStatus of Ptp::Status 'ptp')",
                    refused + "wrote attribute 135 of Ptp::Status 'ptp')",
                    refused + "removed from attribute 144 of Ptp::Status 'ptp')"}));
  EXPECT_EQ(status->version(), version);
  EXPECT_EQ(status->defaultDS()->priority1(), 0);
  EXPECT_EQ(status->intfStatus("Et1")->foreignMasterDSSize(), 1U);
}

// A watcher that sends a collection of children whole has dropped each child that it left out, and
// may have made new ones under the same keys: every child must come back with its state, also when
// the answer finds no room for a child.
TEST(ReadOnlyTrees, AWatchersWholeCollectionOfChildrenComesBackWithTheirStates) {
  struct Case {
    std::size_t limit;
    std::size_t slice;  // of the bytes that the proxy sends at a time
  };
  for (const auto [limit, slice] :
       {Case{Vek::NboAttrLog::Out::defaultLimit, SIZE_MAX}, Case{30, 10}}) {
    SCOPED_TRACE(limit);
    Link link({.peerName = "tool", .bufferLimit = limit});
    const auto config = configWith({"Et1", "Et2", "Et3"});
    for (const char* intf : {"Et1", "Et2", "Et3"}) {
      config->intfConfig(intf)->enabledIs(true);
    }
    const auto copy = link.share(config, Flag::readOnlyProxy);
    const auto adapter = adapterOf(copy, link.far);
    adapter->notificationFlagsIs(adapter->vek_bitSet() | Flag::sendSuspended);
    copy->intfConfigDel("Et1");
    copy->intfConfigIs("Et1");
    copy->intfConfigDel("Et2");
    copy->intfConfigIs("Et4")->enabledIs(true);
    adapter->notificationFlagsIs(adapter->vek_bitSet() & ~Flag::sendSuspended);
    for (int step = 0; step < End::maxSteps && (link.near.wantsToSend() || link.far.wantsToSend());
         ++step) {
      link.stepBack();
      link.stepForth(slice);
    }
    link.drain();
    EXPECT_THAT(link.near.takeErrors(),
                testing::Each(HasSubstr("write-update from readonly proxy")));
    EXPECT_THAT(link.far.takeErrors(), testing::Each(HasSubstr("has refused a change of")));
    EXPECT_EQ(keysOf(copy->intfConfigIterator()), (Keys{"Et1", "Et2", "Et3"}));
    for (const char* intf : {"Et1", "Et2", "Et3"}) {
      ASSERT_NE(copy->intfConfig(intf), nullptr) << intf;
      EXPECT_TRUE(copy->intfConfig(intf)->enabled()) << intf;
    }
  }
}

// The proxy's answer walks the collection, and its begin marker may leave no room for the first
// child, or follow bytes that the transport has only partly taken. That child is then owed by its
// key, and must still go with its state when there is room again: the watcher has replaced every
// child with one that has its defaults.
TEST(ReadOnlyTrees, AnAnswerThatFindsNoRoomStillBringsEachChildsState) {
  struct Case {
    std::size_t limit;
    std::size_t slice;  // of the bytes that the proxy sends at a time
  };
  const std::array intfs = {"Et1", "Et2", "Et3"};
  for (const auto [limit, slice] : {Case{30, SIZE_MAX}, Case{100, 10}}) {
    SCOPED_TRACE(limit);
    Link link({.peerName = "tool", .bufferLimit = limit});
    const auto config = configWith({"Et1", "Et2", "Et3"});
    for (const char* intf : intfs) {
      config->intfConfig(intf)->enabledIs(true);
    }
    const auto copy = link.share(config, Flag::readOnlyProxy);
    const auto adapter = adapterOf(copy, link.far);
    adapter->notificationFlagsIs(adapter->vek_bitSet() | Flag::sendSuspended);
    for (const char* intf : intfs) {
      copy->intfConfigDel(intf);
      copy->intfConfigIs(intf);
    }
    adapter->notificationFlagsIs(adapter->vek_bitSet() & ~Flag::sendSuspended);
    for (int step = 0; step < End::maxSteps && (link.near.wantsToSend() || link.far.wantsToSend());
         ++step) {
      link.stepBack();
      link.stepForth(slice);
    }
    link.drain();
    EXPECT_THAT(link.near.takeErrors(),
                testing::Each(HasSubstr("write-update from readonly proxy")));
    EXPECT_THAT(link.far.takeErrors(), testing::Each(HasSubstr("has refused a change of")));
    EXPECT_EQ(keysOf(copy->intfConfigIterator()), (Keys{"Et1", "Et2", "Et3"}));
    for (const char* intf : intfs) {
      ASSERT_NE(copy->intfConfig(intf), nullptr) << intf;
      EXPECT_TRUE(copy->intfConfig(intf)->enabled()) << intf;
    }
  }
}

// A relay passes a watcher's write of a map keyed by entities to the proxy, and the watcher sends
// that map in full; the proxy's answer, in full too, begins while the watcher's is still arriving,
// and may end before it or after it. The answer leaves out the member that the watcher has added,
// and names again the one that it has removed, which its end marker then sweeps nothing of. Either
// way the relay brings the watcher back to the host's map.
TEST(ReadOnlyTrees, ARelayBringsTheWatcherBackAmidItsWholeCollection) {
  for (const bool removesMember : {false, true}) {
    for (const bool answerEndsFirst : {false, true}) {
      SCOPED_TRACE(testing::Message() << removesMember << answerEndsFirst);
      Link source({.peerName = "relay", .bufferLimit = 1});
      const auto status = fullStatus();
      const auto relayed = source.share(status, Flag::readOnlyProxy);
      Link onward({}, {.sendMode = SendMode::scheduled});
      const auto intf = onward.share(relayed)->intfStatus("Et1");
      const auto watcher = adapterOf(intf, onward.far);
      watcher->notificationFlagsIs(watcher->vek_bitSet() |
                                   Flag::flowOutOnly);  // so it goes in full
      status->enabledIs(true);  // which holds the proxy's answer back, so that it goes in full

      if (removesMember) {
        intf->foreignMasterDSDel(intf->foreignMasterDSIterator()->fwkKey());
      }
      intf->foreignMasterDSIs(nullptr, true);
      const auto [upToNewMember, restOfWrite] = splitAfter(onward.far.take(), [](const Record& r) {
        return r.attribute == 260 && r.body == u64(0) + u8(1);
      });
      ASSERT_FALSE(restOfWrite.empty());
      onward.near->receive(upToNewMember);
      source.near->receive(source.far.takeAll());
      const auto [upToBegin, restOfAnswer] = splitAfter(source.near.takeAll(), [](const Record& r) {
        return r.attribute == 138 && r.body == u32(260) + u8(0) + u32(0);
      });
      ASSERT_FALSE(restOfAnswer.empty());
      source.far->receive(answerEndsFirst ? upToBegin + restOfAnswer : upToBegin);
      onward.near->receive(restOfWrite);
      source.far->receive(answerEndsFirst ? Bytes() : restOfAnswer);
      source.drain();
      onward.drain();

      EXPECT_THAT(source.near.takeErrors(), testing::Each(HasSubstr("foreignMasterDS")));
      EXPECT_THAT(source.far.takeErrors(), testing::Each(HasSubstr("has refused a change of")));
      for (const auto& copy : {status->intfStatus("Et1"), relayed->intfStatus("Et1"), intf}) {
        ASSERT_EQ(copy->foreignMasterDSSize(), 1U);
        EXPECT_NE(copy->foreignMasterDSIterator()->fwkKey(), nullptr);
      }
    }
  }
}

// A watcher with longer tables writes or removes a key that names no enumerator here. It could be
// any member's, so the whole collection answers it, and the watcher hears that it was refused.
TEST(ReadOnlyTrees, AWatchersKeyThatNamesNoEnumeratorHereIsAnsweredWithItsCollection) {
  for (const int attribute : {321, -321}) {
    SCOPED_TRACE(attribute);
    End end;
    const auto et1 = port("Et1");
    et1->disabledReasonIs(adminDisabled_, true);
    end->publish(et1, Flag::readOnlyProxy);
    end.takeAll();
    end->receive(value(theirs(3), attribute, u32(1000) + (attribute > 0 ? u8(1) : Bytes())));
    EXPECT_THAT(end.takeErrors(),
                ElementsAre("PortDS::disabledReason: key 1000 names no PortDisabledReason"));
    EXPECT_THAT(outline(end.takeAll()),
                testing::IsSupersetOf({"begin 321", "321", "end 321", "refused"}));
  }

  Link link;
  const auto et1 = port("Et1");
  et1->disabledReasonIs(adminDisabled_, true);
  const auto copy = link.share(et1, Flag::readOnlyProxy);
  copy->disabledReasonIs(PortDisabledReason(1000), true);
  link.drain();
  EXPECT_THAT(link.near.takeErrors(), ElementsAre(HasSubstr("key 1000")));
  EXPECT_THAT(link.far.takeErrors(), ElementsAre(HasSubstr("refused")));
  EXPECT_EQ(copy->disabledReasonSize(), 1U);
  EXPECT_TRUE(copy->disabledReason(adminDisabled_));
}

TEST(ReadOnlyTrees, AReadOnlyCopyReportsEveryLocalChangeAndSendsNothing) {
  Link link({}, {.receiveFlags = Flag::readOnly});
  const auto copy = link.share(fullStatus());
  changeEverywhere(link.far);
  link.far->publish(copy->intfStatus("Et1"));
  EXPECT_THAT(link.drain().back, IsEmpty());
  const Errors errors = link.far.takeErrors();
  ASSERT_EQ(errors.size(), changesEverywhere);
  EXPECT_THAT(errors[4], HasSubstr("intfStatus"));
  EXPECT_THAT(errors[7], HasSubstr("aclStatusService"));
}

// The host publishes its read-only copy back with the peer's rights narrowed, and the peer sends a
// collection whole, or a key that cannot be read. A copy that may not write has no answer to give:
// the refusal is reported, and nothing stays owed.
TEST(ReadOnlyTrees, AReadOnlyCopyThatRefusesThePeerOwesNoAnswer) {
  for (const bool isUnread : {false, true}) {
    SCOPED_TRACE(isUnread);
    End end({.receiveFlags = Flag::readOnly});
    end->receive(orphan(3, "Ptp::Config", text("ptp")) + childRecord(3, 271, text("Et1"), 5));
    const auto copy = end.copy<Config>();
    end->publish(copy, Flag::readOnlyProxy);
    end.takeAll();
    end->receive(isUnread ? childRecord(3, 271, Bytes{0x01}, 7)
                          : marker(3, 271, Mark::begin) + marker(3, 271, Mark::end));
    EXPECT_THAT(end.takeErrors(), Contains(HasSubstr(isUnread ? "ends early" : "intfConfig")));
    end.takeAll();
    EXPECT_TRUE(end->isIdle());
    EXPECT_EQ(keysOf(copy->intfConfigIterator()), Keys{"Et1"});
  }
}

// The read-only copy's adapter is told of a change first, and its error handler raises; the stream
// that relays the copy must still hear of the change.
TEST(ReadOnlyTrees, AnErrorHandlerThatRaisesKeepsTheChangeFromNoOtherStream) {
  const auto config = configWith({"Et1"});
  Link relay;
  const auto beyond = relay.share(config);
  Link source({}, {.receiveFlags = Flag::readOnly});
  source.far->takeOver(config);
  source.near->publish(configWith({"Et1"}));
  source.drain();
  Errors errors;
  source.far->errorHandlerIs([&](const std::exception& error) {
    errors.emplace_back(error.what());
    throw std::runtime_error("from the handler");
  });
  config->intfConfigIs("Et2")->enabledIs(true);
  config->intfConfigDel("Et1");
  relay.drain();
  EXPECT_EQ(keysOf(beyond->intfConfigIterator()), Keys{"Et2"});
  EXPECT_TRUE(beyond->intfConfig("Et2")->enabled());
  EXPECT_THAT(errors, ElementsAre(HasSubstr("intfConfig"), HasSubstr("intfConfig")));
}

// A watcher served as a tool is, taking no entities from it, puts an entity of its own in a
// collection of its copy: a port status for a port of its own, or a foreign master of its own. The
// record that names the new member cannot be applied here. Like every other write of a watcher's it
// is refused: the copy comes back to the host's collection, and the watcher's stream says so.
TEST(ReadOnlyTrees, AWatchersEntityOfItsOwnIsRefusedAndItsCopyComesBack) {
  const struct {
    const char* what;
    void (*write)(Status& copy);
  } cases[] = {
      {"a port status for a port of the watcher's",
       [](Status& copy) { copy.intfStatusIs(portDSFactory("Et2", {})); }},
      {"a foreign master of the watcher's",
       [](Status& copy) {
         copy.intfStatus("Et1")->foreignMasterDSIs(foreignMasterDSFactory(), false);
       }},
  };
  for (const auto& [what, write] : cases) {
    SCOPED_TRACE(what);
    Link link({.peerName = "tool", .publishFlags = Flag::readOnlyProxy, .acceptsEntities = false});
    const auto status = statusFactory("ptp");
    status->intfStatusIs(port("Et1"))->foreignMasterDSIs(foreignMasterDSFactory(), true);
    const auto copy = link.share(status);
    write(*copy);
    link.drain();

    EXPECT_THAT(link.near.takeErrors(), Not(IsEmpty()));
    EXPECT_THAT(link.far.takeErrors(), Contains(HasSubstr("has refused a change of")));
    EXPECT_EQ(keysOf(copy->intfStatusIterator()), Keys{"Et1"});
    ASSERT_NE(copy->intfStatus("Et1"), nullptr);
    EXPECT_EQ(foreignMasterValues(*copy->intfStatus("Et1")), std::multiset<bool>{true});
    EXPECT_EQ(foreignMasterValues(*status->intfStatus("Et1")), std::multiset<bool>{true});
  }
}

}  // namespace
}  // namespace Trees

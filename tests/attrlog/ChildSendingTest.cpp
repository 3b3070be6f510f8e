// How a parent announces and removes its children.
#include <Vek/VekAttr.h>
#include <Vek/VekType.h>

#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

TEST(ChildSending, RecordsOfAKeyedChild) {
  const End end;
  const auto config = published(end, configFactory("ptp"));
  const auto child = config->intfConfigIs("Et1");
  // The leading length leaves out its own four bytes: 0x21 = 33 covers 8 for the entity, 4 for the
  // attribute, 4 for the flags, 1, 7 for the key with its length, 8 for the child's identifier and
  // the closing 1. A removal has no identifier and so comes to 0x19 = 25.
  EXPECT_EQ(end.takeAll(), hex("00000021 0000000000000003 0000010f 01009700 01"
                               "00000003 457431 0000000000000005 03"));
  EXPECT_EQ(child->readCount(), 1U);

  // Setting a key that is already there sends nothing, so the single record expected below belongs
  // to the change of the child.
  config->intfConfigIs("Et1");
  child->enabledIs(true);
  EXPECT_EQ(end.takeAll(), hex("00000013 0000000000000005 00000119 00010000 01 01 03"));

  config->intfConfigDel("Et1");
  // The test still holds the child after its removal. Its adapter is gone by then, so the change
  // stays local and the removal is the last record.
  child->enabledIs(false);
  EXPECT_EQ(end.takeAll(),
            hex("00000019 0000000000000003 fffffef1 01000000 01 00000003 457431 03"));
  EXPECT_EQ(end->reactorCount(), 1U);
}

// No record can carry a key of 70,000 bytes; the report says which one stays behind.
TEST(ChildSending, AKeyTooLongForAnyRecordIsReportedWithItsEntityAndAttribute) {
  Support::Link link;
  const auto config = configFactory("ptp");
  const auto copy = link.share(config);
  config->intfConfigIs(Lorvan::IntfId(std::string(70000, 'x')));
  link.near->out()->consume(link.near->out()->pending().size());
  const std::string expected =
      "attribute-log record too long: attribute intfConfig of Ptp::Config 'ptp', key "
      "'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'... (70000 bytes), cannot be sent in a record of at "
      "most 65536 bytes";
  EXPECT_THAT(link.near.takeErrors(), testing::ElementsAre(expected));
  EXPECT_EQ(copy->intfConfigSize(), 0U);
}

TEST(ChildSending, RecordsOfTheHardwareChildren) {
  const End end;
  const auto config = published(end, hwConfigFactory("hw"));
  const auto status = published(end, hwStatusFactory("hw"));
  config->intfConfigIs("Et1");
  status->intfStatusIs("Et2");
  config->intfConfigDel("Et1");
  status->intfStatusDel("Et2");
  // Identifiers go up in steps of two in the order in which entities reach the stream: the parents
  // take 3 and 5, their children 7 and 9. Both removals name the key alone.
  EXPECT_EQ(end.takeAll(), childRecord(3, 261, text("Et1"), 7) +
                               childRecord(5, 262, text("Et2"), 9) + value(3, -261, text("Et1")) +
                               value(5, -262, text("Et2")));
}

TEST(ChildSending, AStatusChildIsAnnouncedByItsPortAndRemovedByItsInterface) {
  const End end;
  const auto status = published(end, statusFactory("ptp"));
  const auto et1 = published(end, port("Et1"));
  status->intfStatusIs(et1);
  status->intfStatusDel("Et1");
  // The announcement carries the port's identifier, 5, in the place of a key, so the port has to
  // be on the stream before the child. The removal carries the text "Et1" instead and needs no
  // port.
  EXPECT_EQ(end.takeAll(),
            hex("00000022 0000000000000003 00000108 01009700 01 0000000000000005"
                "0000000000000007 03"
                "00000019 0000000000000003 fffffef8 01000000 01 00000003 457431 03"));
}

TEST(ChildSending, AnAccessListIsReplacedWithoutARemoval) {
  Link link;
  const auto config = configFactory("ptp");
  const auto copy = link.share(config);
  config->serviceAclTypeVrfMapIs("a");
  config->serviceAclTypeVrfMapIs("b");
  // The second list takes a new identifier, 7, and its announcement alone tells the peer to drop
  // "a". Two adapters on either side, the config's and that of "b", show that nothing is left of
  // the old list.
  EXPECT_EQ(link.drain().forth,
            hex("0000001f 0000000000000003 00000110 01009700 01 00000001 61 0000000000000005 03") +
                childRecord(3, 272, text("b"), 7));
  EXPECT_EQ(copy->serviceAclTypeVrfMap()->name(), "b");
  EXPECT_EQ(link.near->reactorCount(), 2U);
  EXPECT_EQ(link.far->reactorCount(), 2U);

  config->serviceAclTypeVrfMapDel();
  EXPECT_EQ(link.drain().forth, hex("00000012 0000000000000003 fffffef0 00000000 01 03"));
  EXPECT_FALSE(copy->serviceAclTypeVrfMap());
  EXPECT_EQ(link.far->reactorCount(), 1U);
}

TEST(ChildSending, NamedOperationsOfTheParentsAdapter) {
  const End end;
  const auto config = published(end, configWith({"Et1"}));
  const auto adapter = adapterOf(config, end);
  Lorvan::IntfId key = "Et1";
  // These calls send the present state whatever sign they are given: Et1 exists, so -271 announces
  // it once more. The two calls for the missing access list make one removal between them, and the
  // unknown Et9 becomes a removal too.
  adapter->doNotification(271, &key);
  adapter->doNotification(-271, &key);
  adapter->doNotification(272, nullptr);
  adapter->doNotification(-272, nullptr);
  adapter->vekHandleIntfConfigSerializeSing("Et9", nullptr);
  EXPECT_THAT(outline(end.takeAll()), ElementsAre("271", "271", "-272", "-271"));

  const auto acl = config->serviceAclTypeVrfMapIs("acl");
  const Ptr<Gorsk::ServiceAclTypeVrfMap::VekNboAttrLogSa> aclAdapter =
      adapter->serviceAclTypeVrfMapNboAttrLogAdapterIs(0, acl, 1, nullptr, nullptr);
  EXPECT_EQ(aclAdapter, adapterOf(acl, end));
  EXPECT_EQ(end.takeAll(),
            childRecord(3, 272, text("acl"), 7) + childRecord(3, 272, text("acl"), 7));

  const auto child = config->intfConfig("Et1");
  EXPECT_FALSE(adapter->intfConfigNboAttrLogAdapter(Ptr<const IntfConfig>(child)));
  EXPECT_FALSE(adapter->intfConfigNboAttrLogAdapterDel(nullptr));
  // Taking the adapter away hands it back cut off from its output. A second call for the same
  // child finds none and returns null, as a null child does.
  const Ptr<IntfConfig::VekNboAttrLogSa> removed = adapter->intfConfigNboAttrLogAdapterDel(child);
  ASSERT_TRUE(removed);
  EXPECT_FALSE(removed->nboAttrLogOut());
  EXPECT_FALSE(adapter->intfConfigNboAttrLogAdapterDel(child));
}

TEST(ChildSending, ChildrenLeaveWithTheirParent) {
  Link link;
  const auto config = configWith({"Et1", "Et2"});
  const auto copy = link.share(config);
  const U32 reads = config->readCount();
  link.near->unpublish(config);
  EXPECT_EQ(config->readCount() - reads, 3U);

  config->intfConfig("Et1")->enabledIs(true);
  // One release of the parent stands for the children as well: they get no records of their own,
  // and the peer drops their adapters along with it. The copy keeps both children as plain
  // entities, and a later change to Et1 is not sent.
  EXPECT_EQ(link.drain().forth, release(3));
  EXPECT_EQ(link.near->reactorCount() + link.far->reactorCount(), 0U);
  EXPECT_EQ(copy->intfConfigSize(), 2U);
}

TEST(ChildSending, AChildIsSilentUntilItIsAnnounced) {
  // With this limit each step carries one record, which makes the order visible. The value of the
  // new child must wait for its announcement, since the peer could not tell what an earlier record
  // was about.
  Link link({.bufferLimit = 1});
  const auto config = configFactory("ptp");
  const auto copy = link.share(config);
  config->ttlIs(9);
  config->intfConfigIs("Et1")->dscpEventIs(7);
  EXPECT_THAT(outline(link.stepForth()), ElementsAre("268"));
  EXPECT_THAT(outline(link.stepForth()), ElementsAre("271"));
  link.drain();
  EXPECT_EQ(copy->intfConfig("Et1")->dscpEvent(), 7);
}

TEST(ChildSending, AChildRecreatedBehindAFullOutputLosesItsOldValues) {
  for (const SendMode mode : bothSendModes) {
    for (const bool roomForTheNewChild : {false, true}) {
      Link link({.bufferLimit = 1, .sendMode = mode});
      const auto et1 = port("Et1");
      const auto status = statusFactory("ptp");
      status->intfStatusIs(et1)->maxForeignRecordsIs(5);
      status->intfStatus("Et1")->foreignMasterDSIs(foreignMasterDSFactory(), true);
      const auto copy = link.share(status);

      // This change fills the output, so the removal that follows cannot be written at once. If
      // removal and new child were merged into no change at all, the copy would keep the 5 and the
      // foreign master of the old child. The step below covers the case where room appears between
      // the two.
      status->enabledIs(true);
      status->intfStatusDel("Et1");
      if (roomForTheNewChild) {
        link.stepForth();
      }
      status->intfStatusIs(et1);
      EXPECT_THAT(link.drain().back, IsEmpty());
      EXPECT_EQ(copy->intfStatus("Et1")->maxForeignRecords(), 0);
      EXPECT_EQ(copy->intfStatus("Et1")->foreignMasterDSSize(), 0U);
      EXPECT_EQ(link.far->reactorCount(), 3U);
    }
  }
}

TEST(ChildSending, ChangesAtEveryPauseOfTheWalkArrive) {
  for (const SendMode mode : bothSendModes) {
    for (int pause = 0; pause < 16; ++pause) {
      SCOPED_TRACE(pause);
      Link link({.bufferLimit = 1, .sendMode = mode});
      const auto config = hwConfigFactory("hw");
      for (const char* intf : {"Et1", "Et2", "Et3"}) {
        config->intfConfigIs(intf)->enabledIs(true);
        config->delayMechanismIs(intf, e2e_);
      }
      link.near->publish(config);
      for (int step = 0; step < pause; ++step) {
        link.stepForth();
      }
      // The number of steps taken before this point decides how far the first walk over the
      // collections has come, so the same changes hit members already sent, members still to come
      // and the one in progress. Et2 is removed and made again, and must arrive with `enabled`
      // false rather than its old true.
      config->intfConfigDel("Et1");
      config->intfConfigDel("Et2");
      config->intfConfigIs("Et2");
      config->intfConfigIs("Et4")->enabledIs(true);
      config->delayMechanismDel("Et2");
      config->delayMechanismIs("Et3", p2p_);
      EXPECT_THAT(link.drain().back, IsEmpty());

      // The copy is looked up only now because with a pause of 0 nothing has reached the far side
      // before the drain.
      const auto copy = link.far.copy<HwConfig>();
      ASSERT_EQ(keysOf(copy->intfConfigIterator()), (Keys{"Et2", "Et3", "Et4"}));
      EXPECT_FALSE(copy->intfConfig("Et2")->enabled());
      EXPECT_TRUE(copy->intfConfig("Et3")->enabled() && copy->intfConfig("Et4")->enabled());
      EXPECT_EQ(keysOf(copy->delayMechanismIterator()), (Keys{"Et1", "Et3"}));
      EXPECT_EQ(copy->delayMechanism("Et3"), p2p_);
    }
  }
}

TEST(ChildSending, AChildThatIsAnnouncedOnlyOnceIsStillNamedInAFullSynchronisation) {
  Link link;
  const auto config = configFactory("ptp");
  link.near->publish(config, Flag::noInstantiationRecord);
  config->intfConfigIs("Et1");
  link.drain();
  EXPECT_EQ(keysOf(link.far.copy<Config>()->intfConfigIterator()), Keys{"Et1"});

  // Et1 has been announced by now, and a repeated notice of the same key adds no second record.
  adapterOf(config, link.near)->onIntfConfig("Et1");
  EXPECT_THAT(link.drain().forth, IsEmpty());
}

TEST(ChildSending, InstantiationWithoutAFlowAnnouncesEveryChildAndNoMap) {
  const End end;
  const auto config = hwConfigFactory("hw");
  config->intfConfigIs("Et1");
  config->intfConfigIs("Et2");
  config->delayMechanismIs("Et1", e2e_);
  adapterOf(published(end, config), end)->vekInstantiateSerialize();
  EXPECT_THAT(outline(end.takeAll()), ElementsAre("261", "261"));
}

TEST(ChildSending, AChildPublishedAloneIsAnnouncedAnewWithItsParent) {
  Link link;
  const auto config = configWith({"Et1"});
  const auto lone = link.share(config->intfConfig("Et1"));
  const auto copy = link.share(config);
  // Announcing the parent gave the child a new identifier on this stream, and its changes go out
  // under that one. The copy made when it was published alone gets no more of them, and the far
  // side is left with two adapters, the parent's and the child's.
  config->intfConfig("Et1")->enabledIs(true);
  link.drain();
  EXPECT_TRUE(copy->intfConfig("Et1")->enabled());
  EXPECT_FALSE(lone->enabled());
  EXPECT_EQ(link.far->reactorCount(), 2U);
}

TEST(ChildSending, BothSidesMayAnnounceOneKeyAtOnce) {
  Link link;
  const auto config = configFactory("ptp");
  const auto copy = link.share(config);
  // Neither side has seen the other's announcement when it makes its own, so each receives one for
  // a key it already has. Both keep their child and merge the values: the 1 reaches the copy and
  // the 2 reaches the source. After the removal one adapter is left on each side, that of the
  // parent.
  config->intfConfigIs("Et1")->dscpEventIs(1);
  copy->intfConfigIs("Et1")->dscpGeneralIs(2);
  link.drain();
  config->intfConfig("Et1")->enabledIs(true);
  link.drain();
  EXPECT_EQ(config->intfConfig("Et1")->dscpGeneral(), 2);
  EXPECT_EQ(copy->intfConfig("Et1")->dscpEvent(), 1);
  EXPECT_TRUE(copy->intfConfig("Et1")->enabled());

  copy->intfConfigDel("Et1");
  link.drain();
  EXPECT_EQ(link.near->reactorCount() + link.far->reactorCount(), 2U);
}

void handOff(const Ptr<Vek::Entity>& parent, const char* attribute,
             const Ptr<Vek::PtrInterface>& child, const End& end) {
  parent->fwkType()->childAttrLogIs(parent->fwkType()->attr(attribute), child, end->out());
}

TEST(HandOff, AnnouncesAChildOfEachAttribute) {
  const End end;
  const auto config = published(end, configFactory("ptp"));
  const auto status = published(end, statusFactory("ptp"));
  const auto hwConfig = published(end, hwConfigFactory("hw"));
  const auto hwStatus = published(end, hwStatusFactory("hw"));
  const auto et1 = published(end, port("Et1"));
  // The `new` calls create children without sending anything, so the records below come from the
  // hand-offs alone. Identifiers follow the order of those too: this list is created first but
  // gets 15, after Et1 with 13. Handing Et1 over a second time repeats its record with the same
  // 13.
  const auto configAcl = config->newServiceAclTypeVrfMap("a");
  const auto statusAcl = status->newAclStatusService("b");

  handOff(config, "intfConfig", config->newIntfConfig("Et1"), end);
  handOff(config, "serviceAclTypeVrfMap", configAcl, end);
  handOff(status, "intfStatus", status->newIntfStatus(et1), end);
  handOff(status, "aclStatusService", statusAcl, end);
  handOff(hwConfig, "intfConfig", hwConfig->newIntfConfig("Et1"), end);
  handOff(hwStatus, "intfStatus", hwStatus->newIntfStatus("Et1"), end);
  handOff(config, "intfConfig", config->intfConfig("Et1"), end);
  EXPECT_EQ(end.takeAll(),
            childRecord(3, 271, text("Et1"), 13) + childRecord(3, 272, text("a"), 15) +
                childRecord(5, 264, u64(11), 17) + childRecord(5, 265, text("b"), 19) +
                childRecord(7, 261, text("Et1"), 21) + childRecord(9, 262, text("Et1"), 23) +
                childRecord(3, 271, text("Et1"), 13));
}

TEST(HandOff, PassesOnOtherFlagsThanTheWriter) {
  const End end;
  const auto config = published(end, configFactory("ptp"), 0x1c48);
  const auto written = config->intfConfigIs("Et1");
  const auto handed = config->newIntfConfig("Et2");
  handOff(config, "intfConfig", handed, end);
  // Of the parent's 0x1c48, a child announced by the writer keeps 0x0048, while one that is handed
  // off keeps 0x1800 as well. The bit 0x0400 passes to neither.
  EXPECT_EQ(adapterOf(written, end)->vek_bitSet() & 0xffff, 0x0048U);
  EXPECT_EQ(adapterOf(handed, end)->vek_bitSet() & 0xffff, 0x1848U);
}

TEST(HandOff, RaisesUnlessTheChildsOwnParentIsOnTheStream) {
  const End end;
  const auto config = published(end, configWith({"Et1"}));
  const auto absent = configWith({"Et1"});
  const auto other = published(end, hwConfigFactory("hw"));
  // In order: a child whose parent is not on the stream, no child, a child without a parent, a
  // child of another entity, and a child of the right entity under the wrong attribute. Each must
  // raise before anything is written or an adapter is made, hence the empty output and the
  // unchanged count of three.
  const std::vector<Ptr<Vek::PtrInterface>> children = {
      absent->intfConfig("Et1"), nullptr, intfConfigFactory("Et1"), other->newIntfConfig("Et1"),
      config->newServiceAclTypeVrfMap("acl")};
  for (const auto& child : children) {
    EXPECT_THROW(handOff(config, "intfConfig", child, end), Vek::AttrLogEntityException);
  }
  EXPECT_THROW(handOff(config, "enabled", config->intfConfig("Et1"), end),
               Vek::AttrLogEntityException);
  EXPECT_THAT(end.takeAll(), IsEmpty());
  EXPECT_EQ(end->reactorCount(), 3U);
}

TEST(HandOff, PublishingAChildAnnouncesItWithItsState) {
  Link link;
  const auto config = configFactory("ptp");
  const auto copy = link.share(config);
  const auto child = config->newIntfConfig("Et1");
  child->enabledIs(true);
  // Publishing a child whose parent is already on the stream announces it through that parent, so
  // it arrives inside the copy instead of as an entity on its own. The far side still lists it
  // among the entities it received.
  link.near->publish(child);
  link.drain();
  EXPECT_TRUE(copy->intfConfig("Et1")->enabled());
  EXPECT_EQ(link.far.copies, (std::vector<Ptr<Vek::Entity>>{copy, copy->intfConfig("Et1")}));
}

}  // namespace
}  // namespace Trees

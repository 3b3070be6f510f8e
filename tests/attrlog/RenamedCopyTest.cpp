// Entities of the host's that the peer has put in trees of its own, and that leave the stream while
// either end changes those trees. Once the bytes have drained, each copy must equal its source.
#include "tests/attrlog/Lent.h"

namespace Trees {
namespace {

/// True if the two maps have a key in common: the same entity, whatever each holds.
bool sharesKey(const IntfStatus& one, const IntfStatus& other) {
  for (auto member = one.foreignMasterDSIterator(); member; ++member) {
    if (holds(other, *member->fwkKey())) {
      return true;
    }
  }
  return false;
}

// Near is the peer, with two trees; far is the host of a data set, which is on the stream because
// the host has published it, or because a tree of the host's refers to it.
struct TwoTrees {
  explicit TwoTrees(bool isPublishedItself) {
    borrowingCopy = link.share(borrowing);
    lentCopy = link.share(lent);
    own->defaultDSIs(clock);
    link.far->publish(isPublishedItself ? Ptr<Vek::Entity>(clock) : Ptr<Vek::Entity>(own));
    link.drain();
    clockCopy = link.near.copy<DefaultDS>();
  }

  void unpublish(bool isPublishedItself) {
    link.far->unpublish(isPublishedItself ? Ptr<Vek::Entity>(clock) : Ptr<Vek::Entity>(own));
    link.drain();
  }

  Link link;
  Ptr<Status> borrowing = statusFactory("borrowing");  // the peer puts its copy here
  Ptr<Status> lent = statusFactory("lent");            // the host puts its data set in the copy
  Ptr<Status> borrowingCopy;
  Ptr<Status> lentCopy;
  Ptr<DefaultDS> clock = defaultDSFactory();
  Ptr<Status> own = statusFactory("own");
  Ptr<DefaultDS> clockCopy;
};

// The host puts its data set in its copy of one of the peer's trees, and the peer puts its copy in
// another, in either order; then the data set is unpublished. Whoever wrote last, the host's
// reference keeps it on the stream, and the host's later changes of it reach the peer's tree.
TEST(RenamedCopy, TheHostsOwnReferenceInACopyKeepsTheEntityWhoeverWroteLast) {
  for (const bool isPublishedItself : {true, false}) {
    for (const bool peerWritesLast : {false, true}) {
      SCOPED_TRACE(testing::Message() << isPublishedItself << " " << peerWritesLast);
      TwoTrees ends(isPublishedItself);
      if (peerWritesLast) {
        ends.lentCopy->defaultDSIs(ends.clock);
        ends.link.drain();
        ends.borrowing->defaultDSIs(ends.clockCopy);
      } else {
        ends.borrowing->defaultDSIs(ends.clockCopy);
        ends.link.drain();
        ends.lentCopy->defaultDSIs(ends.clock);
      }
      ends.link.drain();
      ends.unpublish(isPublishedItself);
      ends.clock->priority1Is(9);
      ends.link.drain();

      EXPECT_EQ(ends.lentCopy->defaultDS(), ends.clock);
      ASSERT_TRUE(ends.lent->defaultDS());
      EXPECT_EQ(ends.lent->defaultDS()->priority1(), 9);
      EXPECT_EQ(ends.link.near.takeErrors(), Errors{});
      EXPECT_EQ(ends.link.far.takeErrors(), Errors{});
    }
  }
}

// The host puts its data set in the copy and takes it away again; the peer's reference stands. As
// the data set is unpublished, nothing of the host's refers to it, so it leaves the stream, and the
// peer's copy of it becomes the peer's own: the host's later changes do not reach it.
TEST(RenamedCopy, ThePeersReferenceAloneKeepsNothingOnceTheHostsIsGone) {
  for (const bool isPublishedItself : {true, false}) {
    SCOPED_TRACE(isPublishedItself);
    TwoTrees ends(isPublishedItself);
    ends.borrowing->defaultDSIs(ends.clockCopy);
    ends.link.drain();
    ends.lentCopy->defaultDSIs(ends.clock);
    ends.link.drain();
    ends.lentCopy->defaultDSIs(nullptr);
    ends.link.drain();
    ends.unpublish(isPublishedItself);
    ends.clock->priority1Is(9);
    ends.link.drain();

    ASSERT_TRUE(ends.borrowing->defaultDS());
    EXPECT_EQ(ends.borrowing->defaultDS()->priority1(), 0);
    ASSERT_TRUE(ends.borrowingCopy->defaultDS());
    EXPECT_NE(ends.borrowingCopy->defaultDS(), ends.clock);
    EXPECT_EQ(ends.link.near.takeErrors(), Errors{});
    EXPECT_EQ(ends.link.far.takeErrors(), Errors{});
  }
}

// The peer's trees name several of the host's entities, by every kind of reference, and the host
// unpublishes them all at once; then each end changes what names them.
TEST(RenamedCopy, SeveralEntitiesThatLeaveAtOnceAreNamedAnewByEveryKindOfReference) {
  for (const std::size_t limit : {SIZE_MAX, std::size_t{1}}) {
    for (const bool hostChanges : {false, true}) {
      SCOPED_TRACE(testing::Message() << limit << " " << hostChanges);
      Link link({.bufferLimit = limit}, {.bufferLimit = limit});
      const Ptr<Status> tree = statusFactory("ptp");
      const Ptr<Status> copy = link.share(tree);
      const Ptr<PortDS> et2 = port("Et2");
      const Ptr<ForeignMasterDS> master = foreignMasterDSFactory();
      const Ptr<DefaultDS> clock = defaultDSFactory();
      const Ptr<CurrentDS> current = currentDSFactory();
      const Ptr<ParentDS> parentDS = parentDSFactory();
      const Ptr<TimePropertiesDS> times = timePropertiesDSFactory();
      for (const Ptr<Vek::Entity>& entity :
           std::initializer_list<Ptr<Vek::Entity>>{et2, master, clock, current, parentDS, times}) {
        link.far->publish(entity);
      }
      link.drain();
      tree->intfStatusIs(link.near.copy<PortDS>())
          ->foreignMasterDSIs(link.near.copy<ForeignMasterDS>(), true);
      tree->defaultDSIs(link.near.copy<DefaultDS>());
      tree->currentDSIs(link.near.copy<CurrentDS>());
      tree->parentDSIs(link.near.copy<ParentDS>());
      tree->timePropertiesDSIs(link.near.copy<TimePropertiesDS>());
      link.drain();

      for (const Ptr<Vek::Entity>& entity :
           std::initializer_list<Ptr<Vek::Entity>>{et2, master, clock, current, parentDS, times}) {
        link.far->unpublish(entity);
      }
      link.drain();
      if (hostChanges) {
        copy->intfStatus("Et2")->maxForeignRecordsIs(3);
        link.far.copy<DefaultDS>()->priority1Is(3);  // the peer's, named anew
      } else {
        tree->intfStatus("Et2")->maxForeignRecordsIs(3);
        link.near.copy<DefaultDS>()->priority1Is(3);
      }
      link.drain();

      ASSERT_TRUE(copy->intfStatus("Et2"));
      EXPECT_NE(copy->intfStatus("Et2")->portDS(), et2);
      EXPECT_FALSE(holds(*copy->intfStatus("Et2"), *master));
      EXPECT_EQ(foreignMasterValues(*copy->intfStatus("Et2")), std::multiset<bool>{true});
      EXPECT_EQ(copy->intfStatus("Et2")->maxForeignRecords(), 3);
      EXPECT_EQ(tree->intfStatus("Et2")->maxForeignRecords(), 3);
      EXPECT_EQ(copy->intfStatusSize(), 1U);
      ASSERT_TRUE(copy->defaultDS() && copy->currentDS() && copy->parentDS() &&
                  copy->timePropertiesDS());
      EXPECT_NE(copy->defaultDS(), clock);
      EXPECT_NE(copy->currentDS(), current);
      EXPECT_NE(copy->parentDS(), parentDS);
      EXPECT_NE(copy->timePropertiesDS(), times);
      EXPECT_EQ(copy->defaultDS()->priority1(), 3);
      EXPECT_EQ(tree->defaultDS()->priority1(), 3);
      EXPECT_EQ(clock->priority1(), 0);
      EXPECT_EQ(link.near.takeErrors(), Errors{});
      EXPECT_EQ(link.far.takeErrors(), Errors{});
    }
  }
}

// The host unpublishes the record and the data set, and one end finishes before the releases have
// arrived; whichever it is, and in whatever steps, both close without an error, and the host's
// copy of the peer's tree ends naming the peer's entities.
TEST(RenamedCopy, AFinishWhileTheNamesAreOnTheirWayLosesNothing) {
  for (const bool hostFinishes : {true, false}) {
    for (const std::size_t step : {SIZE_MAX, std::size_t{1}}) {
      SCOPED_TRACE(testing::Message() << hostFinishes << " " << step);
      Lent ends;
      const Ptr<DefaultDS> clock = defaultDSFactory();
      ends.link.far->publish(clock);
      ends.link.drain();
      ends.tree->defaultDSIs(ends.link.near.copy<DefaultDS>());
      ends.link.drain();
      ends.link.far->unpublish(ends.master);
      ends.link.far->unpublish(clock);
      (hostFinishes ? ends.link.far : ends.link.near)->finish();
      for (int i = 0;
           i < End::maxSteps && (ends.link.near.wantsToSend() || ends.link.far.wantsToSend());
           ++i) {
        ends.link.stepBack(step);
        ends.link.stepForth(step);
      }

      EXPECT_FALSE(ends.link.near->isOpen());
      EXPECT_FALSE(ends.link.far->isOpen());
      EXPECT_EQ(foreignMasterValues(*ends.copy->intfStatus("Et1")), std::multiset<bool>{true});
      EXPECT_FALSE(holds(*ends.copy->intfStatus("Et1"), *ends.master));
      ASSERT_TRUE(ends.copy->defaultDS());
      EXPECT_NE(ends.copy->defaultDS(), clock);
      EXPECT_EQ(ends.link.near.takeErrors(), Errors{});
      EXPECT_EQ(ends.link.far.takeErrors(), Errors{});
    }
  }
}

// A line: the host publishes a data set to a relay, which publishes its copy onward; the last host
// puts its copy in a tree of its own, which the relay publishes back to the host. The host then
// unpublishes the data set, and the relay names its copy anew. A change on the last host reaches
// the host's copy of the tree, and every host ends with one value.
TEST(RenamedCopy, ARelayNamesAnewWhatTheTreeThatItRelaysRefersTo) {
  Link first;   // near: the host; far: the relay
  Link second;  // near: the relay; far: the last host
  first.far->entityHandlerIs([&](const Ptr<Vek::Entity>& copy) {
    first.far.copies.push_back(copy);
    second.near->publish(copy);
  });
  second.near->entityHandlerIs([&](const Ptr<Vek::Entity>& copy) {
    second.near.copies.push_back(copy);
    if (Vek::dynamicCast<Status>(copy)) {
      first.far->publish(copy);
    }
  });
  const Ptr<DefaultDS> clock = defaultDSFactory();
  first.near->publish(clock);
  drainBoth(first, second);
  const Ptr<Status> tree = statusFactory("last");
  tree->defaultDSIs(second.far.copy<DefaultDS>());
  second.far->publish(tree);
  drainBoth(first, second);
  const Ptr<Status> hostsCopy = first.near.copy<Status>();
  ASSERT_TRUE(hostsCopy);
  ASSERT_EQ(hostsCopy->defaultDS(), clock);

  first.near->unpublish(clock);
  drainBoth(first, second);
  second.far.copy<DefaultDS>()->priority1Is(5);
  drainBoth(first, second);

  ASSERT_TRUE(hostsCopy->defaultDS());
  EXPECT_NE(hostsCopy->defaultDS(), clock);
  EXPECT_EQ(hostsCopy->defaultDS()->priority1(), 5);
  EXPECT_EQ(first.far.copy<DefaultDS>()->priority1(), 5);
  EXPECT_EQ(clock->priority1(), 0);
  for (End* end : {&first.near, &first.far, &second.near, &second.far}) {
    EXPECT_EQ(end->takeErrors(), Errors{});
    EXPECT_TRUE(end->stream->isIdle());
  }
}

// The peer unpublishes its tree and publishes it again while the release is on its way; the host's
// new copy must name the peer's entity.
TEST(RenamedCopy, ATreePublishedAgainAroundTheReleaseNamesThePeersEntity) {
  for (const std::size_t limit : {SIZE_MAX, std::size_t{1}}) {
    SCOPED_TRACE(limit);
    Lent ends(limit);
    ends.link.far->unpublish(ends.master);
    ends.link.near->unpublish(ends.tree);
    ends.link.near->publish(ends.tree);
    ends.link.drain();
    ends.tree->intfStatus("Et1")->maxForeignRecordsIs(2);
    ends.link.drain();

    const Ptr<Status> copy = ends.link.far.copy<Status>();
    ASSERT_NE(copy, ends.copy);
    ASSERT_TRUE(copy->intfStatus("Et1"));
    EXPECT_EQ(copy->intfStatus("Et1")->maxForeignRecords(), 2);
    EXPECT_EQ(foreignMasterValues(*copy->intfStatus("Et1")), std::multiset<bool>{true});
    EXPECT_FALSE(holds(*copy->intfStatus("Et1"), *ends.master));
    EXPECT_EQ(ends.link.near.takeErrors(), Errors{});
    EXPECT_EQ(ends.link.far.takeErrors(), Errors{});
  }
}

// The host's data set was read-only for the peer. Once the peer's copy is its own, the peer may
// write it, and the host's copy of it follows.
TEST(RenamedCopy, AReadOnlyCopyNamedAnewIsThePeersToWrite) {
  Link link;
  const Ptr<Status> tree = statusFactory("ptp");
  const Ptr<Status> copy = link.share(tree);
  const Ptr<DefaultDS> clock = defaultDSFactory();
  link.far->publish(clock, Flag::readOnlyProxy);
  link.drain();
  tree->defaultDSIs(link.near.copy<DefaultDS>());
  link.drain();
  link.far->unpublish(clock);
  link.drain();
  link.near.copy<DefaultDS>()->priority1Is(4);
  link.drain();

  ASSERT_TRUE(copy->defaultDS());
  EXPECT_NE(copy->defaultDS(), clock);
  EXPECT_EQ(copy->defaultDS()->priority1(), 4);
  EXPECT_EQ(clock->priority1(), 0);
  EXPECT_EQ(link.near.takeErrors(), Errors{});
  EXPECT_EQ(link.far.takeErrors(), Errors{});
}

// Each end has put the other's data set in a tree of its own, and each unpublishes its data set at
// once, so the two releases cross; then each end changes the copy that it now owns.
TEST(RenamedCopy, ReleasesThatCrossNameBothCopiesAnew) {
  for (const std::size_t limit : {SIZE_MAX, std::size_t{1}}) {
    SCOPED_TRACE(limit);
    Link link({.bufferLimit = limit}, {.bufferLimit = limit});
    const Ptr<Status> nearTree = statusFactory("near");
    const Ptr<Status> farTree = statusFactory("far");
    const Ptr<Status> nearTreeCopy = link.share(nearTree);
    link.far->publish(farTree);
    link.drain();
    const Ptr<Status> farTreeCopy = link.near.copy<Status>();
    const Ptr<DefaultDS> nearClock = defaultDSFactory();
    const Ptr<DefaultDS> farClock = defaultDSFactory();
    link.near->publish(nearClock);
    link.far->publish(farClock);
    link.drain();
    const Ptr<DefaultDS> borrowedByNear = link.near.copy<DefaultDS>();
    const Ptr<DefaultDS> borrowedByFar = link.far.copy<DefaultDS>();
    nearTree->defaultDSIs(borrowedByNear);
    farTree->defaultDSIs(borrowedByFar);
    link.drain();

    link.near->unpublish(nearClock);
    link.far->unpublish(farClock);
    link.drain();
    borrowedByNear->priority1Is(1);
    borrowedByFar->priority1Is(2);
    link.drain();

    ASSERT_TRUE(nearTreeCopy->defaultDS() && farTreeCopy->defaultDS());
    EXPECT_NE(nearTreeCopy->defaultDS(), farClock);
    EXPECT_NE(farTreeCopy->defaultDS(), nearClock);
    EXPECT_EQ(nearTree->defaultDS()->priority1(), 1);
    EXPECT_EQ(nearTreeCopy->defaultDS()->priority1(), 1);
    EXPECT_EQ(farTree->defaultDS()->priority1(), 2);
    EXPECT_EQ(farTreeCopy->defaultDS()->priority1(), 2);
    EXPECT_EQ(nearClock->priority1(), 0);
    EXPECT_EQ(farClock->priority1(), 0);
    EXPECT_EQ(link.near.takeErrors(), Errors{});
    EXPECT_EQ(link.far.takeErrors(), Errors{});
  }
}

// The peer changes the key while the host unpublishes the record. The record that names the host's
// entity reaches the host after it has left, and is skipped as one that crossed the release. What
// the peer did must still reach the host: a new value, and a removal, which leaves no reference to
// send again.
TEST(RenamedCopy, ThePeersChangeThatCrossesTheReleaseStands) {
  using Change = void (*)(IntfStatus&);
  const struct {
    const char* what;
    Change change;
    std::multiset<bool> values;
  } cases[] = {
      {"removes the key", [](IntfStatus& status) { status.foreignMasterDSDelAll(); }, {}},
      {"changes the value",
       [](IntfStatus& status) {
         status.foreignMasterDSIs(status.foreignMasterDSIterator()->fwkKey(), false);
       },
       {false}},
  };
  for (const std::size_t limit : {SIZE_MAX, std::size_t{1}}) {
    for (const auto& [what, change, values] : cases) {
      SCOPED_TRACE(testing::Message() << what << " " << limit);
      Lent ends(limit);
      change(*ends.tree->intfStatus("Et1"));
      ends.link.far->unpublish(ends.master);
      ends.link.drain();

      EXPECT_EQ(foreignMasterValues(*ends.tree->intfStatus("Et1")), values);
      EXPECT_EQ(foreignMasterValues(*ends.copy->intfStatus("Et1")), values);
      EXPECT_EQ(ends.link.near.takeErrors(), Errors{});
      EXPECT_EQ(ends.link.far.takeErrors(), Errors{});
    }
  }
}

// A port status's data set is held by the port status. One end puts a port status in the tree with
// the host's data set, and the other removes it and puts in one of its own under the same
// interface; then the host unpublishes the data set and changes it. If the host's port status is
// the last, its argument keeps the data set on the stream, and the peer's copy gets the change; if
// the peer's is, the host's former port status left no reference behind, so the peer's copy
// becomes its own and the host's copy of the tree comes to name a copy of that.
TEST(RenamedCopy, APortStatusPutInAnewHoldsItsDataSetAsItsAuthorDoes) {
  for (const bool hostIsLast : {true, false}) {
    SCOPED_TRACE(hostIsLast);
    Link link;
    const Ptr<Status> tree = statusFactory("ptp");
    const Ptr<Status> copy = link.share(tree);
    const Ptr<PortDS> et1 = port("Et1");
    link.far->publish(et1);
    link.drain();
    const Ptr<PortDS> borrowed = link.near.copy<PortDS>();
    const Ptr<Status>& first = hostIsLast ? tree : copy;
    const Ptr<Status>& last = hostIsLast ? copy : tree;
    first->intfStatusIs(hostIsLast ? borrowed : et1);
    link.drain();
    last->intfStatusDel(Lorvan::IntfId("Et1"));
    link.drain();
    last->intfStatusIs(hostIsLast ? et1 : borrowed);
    link.drain();
    link.far->unpublish(et1);
    link.drain();
    et1->portStateIs(psSlave_);
    link.drain();

    ASSERT_TRUE(copy->intfStatus("Et1"));
    ASSERT_TRUE(tree->intfStatus("Et1"));
    EXPECT_EQ(tree->intfStatus("Et1")->portDS(), borrowed);
    EXPECT_EQ(copy->intfStatus("Et1")->portDS() == et1, hostIsLast);
    EXPECT_EQ(borrowed->portState() == psSlave_, hostIsLast);
    EXPECT_EQ(link.near.takeErrors(), Errors{});
    EXPECT_EQ(link.far.takeErrors(), Errors{});
  }
}

// The same behind a relay: the source removes the key while the last host unpublishes the record,
// so the relay's record of the removal crosses the release. The removal must still reach the last
// host, and nobody's tree keeps the key.
TEST(RenamedCopy, ARemovalThatARelayPassesOnAcrossTheReleaseStands) {
  for (const std::size_t limit : {SIZE_MAX, std::size_t{1}}) {
    SCOPED_TRACE(limit);
    LentBehindRelay ends(limit);
    ASSERT_NO_FATAL_FAILURE(ends.lend());

    ends.tree->intfStatus("Et1")->foreignMasterDSDelAll();
    ends.fromSource.stepForth();  // the relay passes the removal on
    ends.onward.far->unpublish(ends.master);
    ends.drain();

    for (const Ptr<Status>& status : {ends.tree, ends.relayed, ends.last}) {
      EXPECT_EQ(status->intfStatus("Et1")->foreignMasterDSSize(), 0U);
    }
    ends.expectNoErrors();
  }
}

// The host unpublishes the record and then, before the release has arrived, changes the same key in
// its copy of the peer's tree. Until the peer's new name arrives, the host names the key as it was,
// and the peer takes that for its own copy: a removal removes the peer's key. A new value is the
// host's own reference, which brings the record back beside the peer's; a full output sends the
// map whole, as the host holds it, so that only the host's key stays.
TEST(RenamedCopy, TheHostsChangeOfTheKeyAfterTheReleaseStands) {
  using Change = void (*)(IntfStatus&, const Ptr<ForeignMasterDS>&);
  const struct {
    const char* what;
    Change change;
    std::multiset<bool> values;
    std::multiset<bool> valuesSentWhole;
  } cases[] = {
      {"removes it",
       [](IntfStatus& status, const Ptr<ForeignMasterDS>& master) {
         status.foreignMasterDSDel(master);
       },
       {},
       {}},
      {"removes every key",
       [](IntfStatus& status, const Ptr<ForeignMasterDS>& /*master*/) {
         status.foreignMasterDSDelAll();
       },
       {},
       {}},
      {"changes its value",
       [](IntfStatus& status, const Ptr<ForeignMasterDS>& master) {
         status.foreignMasterDSIs(master, false);
       },
       {false, true},
       {false}},
  };
  for (const std::size_t limit : {SIZE_MAX, std::size_t{1}}) {
    for (const auto& [what, change, valuesSentOne, valuesSentWhole] : cases) {
      SCOPED_TRACE(testing::Message() << what << " " << limit);
      const std::multiset<bool>& values = limit == 1 ? valuesSentWhole : valuesSentOne;
      Lent ends(limit);
      ends.link.far->unpublish(ends.master);
      change(*ends.copy->intfStatus("Et1"), ends.master);
      ends.link.drain();

      EXPECT_EQ(foreignMasterValues(*ends.tree->intfStatus("Et1")), values);
      EXPECT_EQ(foreignMasterValues(*ends.copy->intfStatus("Et1")), values);
      EXPECT_EQ(ends.link.near.takeErrors(), Errors{});
      EXPECT_EQ(ends.link.far.takeErrors(), Errors{});
    }
  }
}

// The same for a reference and for a child's argument: the host unpublishes its data sets and then,
// before the releases have arrived, writes the reference or replaces the child in its copy. The
// host's write stands on both ends, and neither names the host's data set where the peer's copy of
// it stood.
TEST(RenamedCopy, TheHostsChangeOfAReferenceOrAChildAfterTheReleaseStands) {
  using Change = void (*)(Status&);
  const struct {
    const char* what;
    Change change;
    bool hasClock;
    const char* portIntf;  // of the port status Et2, if any
    bool writesReference;
  } cases[] = {
      {"clears the reference", [](Status& copy) { copy.defaultDSIs(nullptr); }, false, "Et2", true},
      {"writes another", [](Status& copy) { copy.defaultDSIs(defaultDSFactory()); }, true, "Et2",
       true},
      {"removes the child", [](Status& copy) { copy.intfStatusDel("Et2"); }, true, nullptr, false},
      {"replaces the child",
       [](Status& copy) {
         copy.intfStatusDel("Et2");
         copy.intfStatusIs(port("Et2"))->maxForeignRecordsIs(6);
       },
       true, "Et2", false},
  };
  for (const std::size_t limit : {SIZE_MAX, std::size_t{1}}) {
    for (const auto& [what, change, hasClock, portIntf, writesReference] : cases) {
      SCOPED_TRACE(testing::Message() << what << " " << limit);
      Link link({.bufferLimit = limit}, {.bufferLimit = limit});
      const Ptr<Status> tree = statusFactory("ptp");
      const Ptr<Status> copy = link.share(tree);
      const Ptr<PortDS> et2 = port("Et2");
      const Ptr<DefaultDS> clock = defaultDSFactory();
      link.far->publish(et2);
      link.far->publish(clock);
      link.drain();
      tree->intfStatusIs(link.near.copy<PortDS>());
      tree->defaultDSIs(link.near.copy<DefaultDS>());
      link.drain();
      link.far->unpublish(et2);
      link.far->unpublish(clock);
      change(*copy);
      const Ptr<const DefaultDS> written = copy->defaultDS();
      link.drain();

      if (writesReference) {
        EXPECT_EQ(copy->defaultDS(), written);
      }
      EXPECT_EQ(bool(tree->defaultDS()), hasClock);
      EXPECT_EQ(bool(copy->defaultDS()), hasClock);
      if (hasClock) {
        EXPECT_NE(copy->defaultDS(), clock);
      }
      EXPECT_EQ(bool(tree->intfStatus("Et2")), portIntf != nullptr);
      EXPECT_EQ(bool(copy->intfStatus("Et2")), portIntf != nullptr);
      if (portIntf && tree->intfStatus("Et2") && copy->intfStatus("Et2")) {
        EXPECT_EQ(tree->intfStatus("Et2")->maxForeignRecords(),
                  copy->intfStatus("Et2")->maxForeignRecords());
        EXPECT_NE(copy->intfStatus("Et2")->portDS(), et2);
      }
      EXPECT_EQ(link.near.takeErrors(), Errors{});
      EXPECT_EQ(link.far.takeErrors(), Errors{});
    }
  }
}

// The host unpublishes the port data set that is the argument of the peer's port status, and then
// writes that port status in its copy. Before the release has arrived, the peer announces its port
// status anew under the same identifier, with the argument named anew, so that the host's record,
// which crossed the release, still reaches it, and the state that follows carries the host's value.
// After the peer's again and the host's ready, the host's write is part of the status's state that
// is arriving, and it stands when the state brings the port status again and the host makes it
// anew, however much room its output has.
TEST(RenamedCopy, TheHostsWriteOfAChildWhoseArgumentIsNamedAnewStands) {
  const struct {
    const char* when;
    bool afterReady;
  } moments[] = {{"before the release arrives", false}, {"after again and ready", true}};
  for (const auto& [when, afterReady] : moments) {
    for (const std::size_t limit : {SIZE_MAX, std::size_t{1}}) {
      SCOPED_TRACE(testing::Message() << when << " " << limit);
      Link link({.bufferLimit = limit}, {.bufferLimit = limit});
      const Ptr<Status> tree = statusFactory("ptp");
      const Ptr<Status> copy = link.share(tree);
      const Ptr<PortDS> et2 = port("Et2");
      link.far->publish(et2);
      link.drain();
      tree->intfStatusIs(link.near.copy<PortDS>())->maxForeignRecordsIs(5);
      link.drain();
      const Ptr<IntfStatus> old = copy->intfStatus("Et2");
      ASSERT_EQ(old->maxForeignRecords(), 5);

      link.far->unpublish(et2);
      if (afterReady) {
        ASSERT_EQ(outline(link.stepBack()), Outline{"release"});
        ASSERT_EQ(outline(link.stepForth()), Outline{"again"});
        ASSERT_EQ(outline(link.stepBack()), Outline{"ready"});
      }
      old->maxForeignRecordsIs(3);
      link.drain();

      ASSERT_TRUE(tree->intfStatus("Et2") && copy->intfStatus("Et2"));
      EXPECT_EQ(copy->intfStatus("Et2")->maxForeignRecords(), 3);
      EXPECT_EQ(tree->intfStatus("Et2")->maxForeignRecords(), 3);
      EXPECT_NE(copy->intfStatus("Et2")->portDS(), et2);
      EXPECT_EQ(link.near.takeErrors(), Errors{});
      EXPECT_EQ(link.far.takeErrors(), Errors{});
    }
  }
}

// The peer makes a port status from its copy of the host's port. The host unpublishes the port,
// publishes it and unpublishes it again before the peer's new name for its first copy arrives.
// Nothing of the host's refers to the port, so it leaves the stream the second time as it did the
// first, and the host's later changes reach neither of the peer's copies.
TEST(RenamedCopy, APortThatThePeersPortStatusIsMadeFromLeavesEachTimeItIsUnpublished) {
  for (const std::size_t limit : {SIZE_MAX, std::size_t{1}}) {
    SCOPED_TRACE(limit);
    Link link({.bufferLimit = limit}, {.bufferLimit = limit});
    const Ptr<Status> tree = statusFactory("ptp");
    const Ptr<Status> copy = link.share(tree);
    const Ptr<PortDS> et2 = port("Et2");
    link.far->publish(et2);
    link.drain();
    const Ptr<PortDS> first = link.near.copy<PortDS>();
    tree->intfStatusIs(first);
    link.drain();
    ASSERT_EQ(copy->intfStatus("Et2")->portDS(), et2);

    link.far->unpublish(et2);
    link.far->publish(et2);
    link.far->unpublish(et2);
    link.drain();
    et2->portStateIs(psMaster_);
    link.drain();

    EXPECT_FALSE(adapterOf(et2, link.far));
    for (const Ptr<Vek::Entity>& introduced : link.near.copies) {
      if (const Ptr<PortDS> held = Vek::dynamicCast<PortDS>(introduced)) {
        EXPECT_NE(held->portState(), psMaster_);
      }
    }
    ASSERT_TRUE(tree->intfStatus("Et2") && copy->intfStatus("Et2"));
    EXPECT_EQ(tree->intfStatus("Et2")->portDS(), first);
    EXPECT_NE(copy->intfStatus("Et2")->portDS(), et2);
    EXPECT_EQ(link.near.takeErrors(), Errors{});
    EXPECT_EQ(link.far.takeErrors(), Errors{});
  }
}

// The peer's port status holds its copy of the host's port, and the release names that copy anew
// while the peer's full output owes its port statuses whole, after more churn than their keys can
// count. The port status is then made anew on the host from its new argument, and must bring the
// values that the peer has written, in the synchronisation as out of it.
TEST(RenamedCopy, APortStatusNamedAnewWhileItsCollectionIsOwedWholeBringsItsValues) {
  for (const int churn : {0, 300}) {
    SCOPED_TRACE(churn);
    Link link({.bufferLimit = 1}, {});
    const Ptr<Status> tree = statusFactory("ptp");
    const Ptr<Status> copy = link.share(tree);
    const Ptr<PortDS> et2 = port("Et2");
    link.far->publish(et2);
    link.drain();
    tree->intfStatusIs(link.near.copy<PortDS>())->maxForeignRecordsIs(7);
    link.drain();
    for (int i = 0; i < churn; ++i) {
      const std::string name = "P" + std::to_string(i);
      tree->intfStatusIs(port(name.c_str()));
      tree->intfStatusDel(Lorvan::IntfId(name.c_str()));
    }
    link.far->unpublish(et2);
    link.stepBack();
    link.drain();

    ASSERT_TRUE(tree->intfStatus("Et2") && copy->intfStatus("Et2"));
    EXPECT_NE(copy->intfStatus("Et2")->portDS(), et2);
    EXPECT_EQ(copy->intfStatus("Et2")->maxForeignRecords(), 7);
    EXPECT_EQ(tree->intfStatus("Et2")->maxForeignRecords(), 7);
    EXPECT_EQ(keysOf(copy->intfStatusIterator()), Keys{"Et2"});
    EXPECT_EQ(link.near.takeErrors(), Errors{});
    EXPECT_EQ(link.far.takeErrors(), Errors{});
  }
}

// The host unpublishes the record that the peer's port status holds, and at once puts the record in
// another port status of its copy, which brings it back; then it changes the first map, which a
// full output sends whole. Both ends hold the same values, and they agree on whether the two port
// statuses hold one record or two: the host's record, once it is back, is what the host names in
// either map, while the peer's copy named anew is what the peer's first map holds if the host has
// not named the record there since.
TEST(RenamedCopy, WhatTheHostBringsBackElsewhereIsOneRecordOnBothEnds) {
  for (const std::size_t limit : {SIZE_MAX, std::size_t{1}}) {
    SCOPED_TRACE(limit);
    Lent ends(limit);
    ends.tree->intfStatusIs(port("Et2"));
    ends.link.drain();
    ends.link.far->unpublish(ends.master);
    ends.copy->intfStatus("Et2")->foreignMasterDSIs(ends.master, false);
    ends.copy->intfStatus("Et1")->maxForeignRecordsIs(4);
    ends.copy->intfStatus("Et1")->foreignMasterDSIs(foreignMasterDSFactory(), false);
    ends.link.drain();

    EXPECT_EQ(foreignMasterValues(*ends.tree->intfStatus("Et1")),
              (std::multiset<bool>{false, true}));
    EXPECT_EQ(foreignMasterValues(*ends.copy->intfStatus("Et1")),
              (std::multiset<bool>{false, true}));
    EXPECT_EQ(foreignMasterValues(*ends.tree->intfStatus("Et2")), std::multiset<bool>{false});
    EXPECT_EQ(foreignMasterValues(*ends.copy->intfStatus("Et2")), std::multiset<bool>{false});
    EXPECT_TRUE(holds(*ends.copy->intfStatus("Et2"), *ends.master));
    EXPECT_EQ(sharesKey(*ends.tree->intfStatus("Et1"), *ends.tree->intfStatus("Et2")),
              holds(*ends.copy->intfStatus("Et1"), *ends.master));
    EXPECT_EQ(ends.link.near.takeErrors(), Errors{});
    EXPECT_EQ(ends.link.far.takeErrors(), Errors{});
  }
}

// The host keys its copy's map by its own record while the record is off the stream, and its full
// output leaves the key for the map's next round. Meanwhile the host publishes the record, whose
// orphan record goes out first, and unpublishes it before the map goes again. The waiting key is
// the host's own reference, so the record stays on the stream for it, and the peer's map gets it.
TEST(RenamedCopy, AKeyThatWaitsKeepsTheRecordThatTheHostPublishesAndUnpublishesMeanwhile) {
  Lent ends(SIZE_MAX, 1);
  ends.nearEt1().foreignMasterDSDelAll();
  ends.link.drain();
  ends.link.far->unpublish(ends.master);
  ends.link.drain();

  ends.copy->enabledIs(true);  // takes the room, so that what follows waits for the pass
  ends.farEt1().foreignMasterDSIs(foreignMasterDSFactory(), true);
  ends.farEt1().maxForeignRecordsIs(3);
  deliverUpTo("end 260", ends.link.far, ends.link.near);
  ends.farEt1().foreignMasterDSIs(ends.master, false);
  ends.link.far->publish(ends.master);
  deliverUpTo("orphan", ends.link.far, ends.link.near);
  ends.link.far->unpublish(ends.master);
  ends.link.drain();

  EXPECT_TRUE(holds(ends.farEt1(), *ends.master));
  EXPECT_EQ(foreignMasterValues(ends.farEt1()), (std::multiset<bool>{false, true}));
  EXPECT_EQ(foreignMasterValues(ends.nearEt1()), (std::multiset<bool>{false, true}));
  EXPECT_EQ(ends.nearEt1().maxForeignRecords(), 3);
  EXPECT_EQ(ends.link.near.takeErrors(), Errors{});
  EXPECT_EQ(ends.link.far.takeErrors(), Errors{});
}

// The host's output takes one record at a time. Around unpublishing the record that the peer's key
// names in the host's copy of the map, the host writes that map, which it then owes whole; the peer
// removes its key around the release. The peer's state of the port status reaches the host, whose
// map, owed whole, keeps the key, and the host sends it back by the identifier that the release
// gave up. That names the peer's copy, now its own, though the peer's map no longer holds it: the
// peer puts it back and answers with its new name, so the host's copy holds its copy of the peer's
// record, not its own, and both maps hold the same keys.
TEST(RenamedCopy, AKeyThatThePeerRemovedAroundTheReleaseComesBackByItsNewName) {
  using Steps = void (*)(Lent&);
  const struct {
    const char* what;
    Steps steps;
    int maxForeignRecords;
  } cases[] = {
      {"the peer removes it before the host writes",
       [](Lent& ends) {
         ends.nearEt1().foreignMasterDSDel(ends.borrowed);
         ends.farEt1().maxForeignRecordsIs(4);
         ends.farEt1().foreignMasterDSIs(foreignMasterDSFactory(), false);
         ends.link.far->unpublish(ends.master);
       },
       4},
      {"the peer removes it while the release is on its way",
       [](Lent& ends) {
         ends.farEt1().maxForeignRecordsIs(4);
         ends.farEt1().foreignMasterDSIs(foreignMasterDSFactory(), false);
         ends.link.far->unpublish(ends.master);
         ends.nearEt1().foreignMasterDSDel(ends.borrowed);
       },
       4},
      {"the peer removes it after reading the release",
       [](Lent& ends) {
         ends.farEt1().maxForeignRecordsIs(4);
         ends.farEt1().foreignMasterDSIs(foreignMasterDSFactory(), false);
         ends.link.far->unpublish(ends.master);
         deliverUpTo("release", ends.link.far, ends.link.near);
         ends.nearEt1().foreignMasterDSDel(ends.borrowed);
       },
       4},
      {"the host adds a key after the release",
       [](Lent& ends) {
         ends.link.far->unpublish(ends.master);
         ends.farEt1().foreignMasterDSIs(foreignMasterDSFactory(), false);
         ends.nearEt1().foreignMasterDSDel(ends.borrowed);
       },
       0},
  };
  for (const std::size_t nearLimit : {SIZE_MAX, std::size_t{1}}) {
    for (const auto& [what, steps, maxForeignRecords] : cases) {
      SCOPED_TRACE(testing::Message() << what << " " << nearLimit);
      Lent ends(nearLimit, 1);
      steps(ends);
      ends.link.drain();

      EXPECT_EQ(ends.link.near.takeErrors(), Errors{});
      EXPECT_EQ(ends.link.far.takeErrors(), Errors{});
      EXPECT_TRUE(holds(ends.nearEt1(), *ends.borrowed));
      EXPECT_FALSE(holds(ends.farEt1(), *ends.master));
      const Ptr<ForeignMasterDS> renamed = ends.link.far.copy<ForeignMasterDS>();
      EXPECT_TRUE(renamed && holds(ends.farEt1(), *renamed));
      EXPECT_EQ(foreignMasterValues(ends.nearEt1()), (std::multiset<bool>{false, true}));
      EXPECT_EQ(foreignMasterValues(ends.farEt1()), (std::multiset<bool>{false, true}));
      EXPECT_EQ(ends.nearEt1().maxForeignRecords(), maxForeignRecords);
      EXPECT_EQ(ends.farEt1().maxForeignRecords(), maxForeignRecords);
    }
  }
}

}  // namespace
}  // namespace Trees

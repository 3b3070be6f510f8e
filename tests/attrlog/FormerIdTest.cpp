// The host unpublishes an entity that the peer has put in a tree of its own, while the host holds a
// copy of that tree; until the peer's new name arrives, the host's records name the entity by the
// identifier that the release gave up. Once the bytes have drained, each copy must equal its
// source, or an error must say why not.
#include "tests/attrlog/Lent.h"

namespace Trees {
namespace {

// The host does several things with the record and the key before the release has arrived. Each
// ends with the key removed by the host, so that neither end holds a key.
TEST(FormerId, TheHostsLastRemovalStandsWhateverCameBefore) {
  using Steps = void (*)(Lent&);
  const struct {
    const char* what;
    Steps steps;
  } cases[] = {
      {"republishes, then removes",
       [](Lent& ends) {
         ends.link.far->unpublish(ends.master);
         ends.link.far->publish(ends.master);
         ends.farEt1().foreignMasterDSDel(ends.master);
       }},
      {"republishes, unpublishes, then removes",
       [](Lent& ends) {
         ends.link.far->unpublish(ends.master);
         ends.link.far->publish(ends.master);
         ends.link.far->unpublish(ends.master);
         ends.farEt1().foreignMasterDSDel(ends.master);
       }},
      {"removes, puts back, removes",
       [](Lent& ends) {
         ends.link.far->unpublish(ends.master);
         ends.farEt1().foreignMasterDSDel(ends.master);
         ends.farEt1().foreignMasterDSIs(ends.master, false);
         ends.farEt1().foreignMasterDSDel(ends.master);
       }},
      {"removes, republishes, unpublishes",
       [](Lent& ends) {
         ends.link.far->unpublish(ends.master);
         ends.farEt1().foreignMasterDSDel(ends.master);
         ends.link.far->publish(ends.master);
         ends.link.far->unpublish(ends.master);
       }},
      {"removes after the release has been read",
       [](Lent& ends) {
         ends.link.far->unpublish(ends.master);
         deliverUpTo("release", ends.link.far, ends.link.near);
         ends.farEt1().foreignMasterDSDel(ends.master);
       }},
  };
  for (const std::size_t limit : {SIZE_MAX, std::size_t{1}}) {
    for (const auto& [what, steps] : cases) {
      SCOPED_TRACE(testing::Message() << what << " " << limit);
      Lent ends(limit);
      steps(ends);
      ends.link.drain();

      EXPECT_EQ(foreignMasterValues(ends.nearEt1()), std::multiset<bool>{});
      EXPECT_EQ(foreignMasterValues(ends.farEt1()), std::multiset<bool>{});
      EXPECT_EQ(ends.link.near.takeErrors(), Errors{});
      EXPECT_EQ(ends.link.far.takeErrors(), Errors{});
    }
  }
}

// The host changes the value of the key, by whatever steps, before the release has arrived. The two
// ends hold the same values.
TEST(FormerId, TheHostsChangeOfValueLeavesBothEndsAlike) {
  using Steps = void (*)(Lent&);
  const struct {
    const char* what;
    Steps steps;
  } cases[] = {
      {"republishes, then writes",
       [](Lent& ends) {
         ends.link.far->unpublish(ends.master);
         ends.link.far->publish(ends.master);
         ends.farEt1().foreignMasterDSIs(ends.master, false);
       }},
      {"writes, republishes, unpublishes",
       [](Lent& ends) {
         ends.link.far->unpublish(ends.master);
         ends.farEt1().foreignMasterDSIs(ends.master, false);
         ends.link.far->publish(ends.master);
         ends.link.far->unpublish(ends.master);
       }},
      {"republishes and unpublishes, and leaves the key alone",
       [](Lent& ends) {
         ends.link.far->unpublish(ends.master);
         ends.link.far->publish(ends.master);
         ends.link.far->unpublish(ends.master);
       }},
      {"republishes, unpublishes, writes",
       [](Lent& ends) {
         ends.link.far->unpublish(ends.master);
         ends.link.far->publish(ends.master);
         ends.link.far->unpublish(ends.master);
         ends.farEt1().foreignMasterDSIs(ends.master, false);
       }},
  };
  for (const std::size_t limit : {SIZE_MAX, std::size_t{1}}) {
    for (const auto& [what, steps] : cases) {
      SCOPED_TRACE(testing::Message() << what << " " << limit);
      Lent ends(limit);
      steps(ends);
      ends.link.drain();

      EXPECT_EQ(foreignMasterValues(ends.nearEt1()), foreignMasterValues(ends.farEt1()));
      EXPECT_EQ(ends.nearEt1().foreignMasterDSSize(), ends.farEt1().foreignMasterDSSize());
      EXPECT_EQ(ends.link.near.takeErrors(), Errors{});
      EXPECT_EQ(ends.link.far.takeErrors(), Errors{});
    }
  }
}

// The peer removes its own key, so that its copy of the record dies, while the host's record that
// names the former identifier is on its way. Both ends agree on the map, and whatever is lost is
// said.
TEST(FormerId, ThePeersCopyThatDiesWhileTheHostsRecordIsOnItsWay) {
  using Write = void (*)(Lent&);
  const struct {
    const char* what;
    Write write;
  } writes[] = {
      {"the host writes the value",
       [](Lent& ends) { ends.farEt1().foreignMasterDSIs(ends.master, false); }},
      {"the host removes the key",
       [](Lent& ends) { ends.farEt1().foreignMasterDSDel(ends.master); }},
  };
  for (const std::size_t limit : {SIZE_MAX, std::size_t{1}}) {
    for (const bool afterRelease : {false, true}) {
      for (const auto& [what, write] : writes) {
        SCOPED_TRACE(testing::Message() << what << " " << afterRelease << " " << limit);
        Lent ends(limit);
        ends.link.far->unpublish(ends.master);
        write(ends);
        if (afterRelease) {
          deliverUpTo("release", ends.link.far, ends.link.near);
        }
        ends.nearEt1().foreignMasterDSDelAll();
        ends.link.near.copies.clear();
        ends.borrowed = nullptr;
        ends.link.drain();

        EXPECT_EQ(foreignMasterValues(ends.nearEt1()), foreignMasterValues(ends.farEt1()));
        EXPECT_EQ(ends.link.near.takeErrors(), Errors{});
        EXPECT_EQ(ends.link.far.takeErrors(), Errors{});
      }
    }
  }
}

// The peer has read the release and changes its own key, now named anew, while the host's removal
// by the former identifier is on its way. The two ends agree on the map.
TEST(FormerId, ThePeersChangeAfterTheReleaseMeetsTheHostsRemoval) {
  using Change = void (*)(Lent&);
  const struct {
    const char* what;
    Change change;
  } cases[] = {
      {"writes the value",
       [](Lent& ends) { ends.nearEt1().foreignMasterDSIs(ends.borrowed, false); }},
      {"removes and puts back",
       [](Lent& ends) {
         ends.nearEt1().foreignMasterDSDel(ends.borrowed);
         ends.nearEt1().foreignMasterDSIs(ends.borrowed, false);
       }},
      {"puts it in another port status",
       [](Lent& ends) {
         ends.tree->intfStatusIs(port("Et2"))->foreignMasterDSIs(ends.borrowed, false);
       }},
  };
  for (const std::size_t limit : {SIZE_MAX, std::size_t{1}}) {
    for (const auto& [what, change] : cases) {
      SCOPED_TRACE(testing::Message() << what << " " << limit);
      Lent ends(limit);
      ends.link.far->unpublish(ends.master);
      ends.farEt1().foreignMasterDSDel(ends.master);
      deliverUpTo("release", ends.link.far, ends.link.near);
      change(ends);
      ends.link.drain();

      EXPECT_EQ(foreignMasterValues(ends.nearEt1()), foreignMasterValues(ends.farEt1()));
      EXPECT_EQ(ends.tree->intfStatusSize(), ends.copy->intfStatusSize());
      if (ends.tree->intfStatus("Et2") && ends.copy->intfStatus("Et2")) {
        EXPECT_EQ(foreignMasterValues(*ends.tree->intfStatus("Et2")),
                  foreignMasterValues(*ends.copy->intfStatus("Et2")));
      }
      EXPECT_EQ(ends.link.near.takeErrors(), Errors{});
      EXPECT_EQ(ends.link.far.takeErrors(), Errors{});
    }
  }
}

// The peer has put its copy of the record in two trees, which the host both holds copies of. The
// host unpublishes the record and removes the key from one copy only: the other tree keeps it.
TEST(FormerId, TheHostsRemovalInOneOfTwoCopiesLeavesTheOther) {
  for (const std::size_t limit : {SIZE_MAX, std::size_t{1}}) {
    for (const bool removesInFirst : {true, false}) {
      SCOPED_TRACE(testing::Message() << removesInFirst << " " << limit);
      Lent ends(limit);
      const Ptr<Status> second = statusFactory("second");
      second->intfStatusIs(port("Et1"))->foreignMasterDSIs(ends.borrowed, true);
      const Ptr<Status> secondCopy = ends.link.share(second);
      ASSERT_TRUE(holds(*secondCopy->intfStatus("Et1"), *ends.master));
      ends.link.far->unpublish(ends.master);
      IntfStatus& removed = removesInFirst ? ends.farEt1() : *secondCopy->intfStatus("Et1");
      removed.foreignMasterDSDel(ends.master);
      ends.link.drain();

      const std::multiset<bool> first =
          removesInFirst ? std::multiset<bool>{} : std::multiset<bool>{true};
      const std::multiset<bool> other =
          removesInFirst ? std::multiset<bool>{true} : std::multiset<bool>{};
      EXPECT_EQ(foreignMasterValues(ends.nearEt1()), first);
      EXPECT_EQ(foreignMasterValues(ends.farEt1()), first);
      EXPECT_EQ(foreignMasterValues(*second->intfStatus("Et1")), other);
      EXPECT_EQ(foreignMasterValues(*secondCopy->intfStatus("Et1")), other);
      EXPECT_EQ(ends.link.near.takeErrors(), Errors{});
      EXPECT_EQ(ends.link.far.takeErrors(), Errors{});
    }
  }
}

// Two records of the host's in one map, both unpublished at once; the host removes one or both of
// the keys before the releases arrive. What it removes is gone on both ends, and the rest stays.
TEST(FormerId, TwoRecordsReleasedAtOnceKeepTheirOwnKeys) {
  const struct {
    bool removesFirst;
    bool removesSecond;
    std::size_t size;
  } cases[] = {{true, false, 1}, {false, true, 1}, {true, true, 0}};
  for (const std::size_t limit : {SIZE_MAX, std::size_t{1}}) {
    for (const auto& [removesFirst, removesSecond, size] : cases) {
      SCOPED_TRACE(testing::Message() << removesFirst << removesSecond << " " << limit);
      Lent ends(limit);
      const Ptr<ForeignMasterDS> other = foreignMasterDSFactory();
      ends.link.far->publish(other);
      ends.link.drain();
      ends.nearEt1().foreignMasterDSIs(ends.link.near.copy<ForeignMasterDS>(), true);
      ends.link.drain();
      ASSERT_EQ(ends.farEt1().foreignMasterDSSize(), 2U);
      ends.link.far->unpublish(ends.master);
      ends.link.far->unpublish(other);
      if (removesFirst) {
        ends.farEt1().foreignMasterDSDel(ends.master);
      }
      if (removesSecond) {
        ends.farEt1().foreignMasterDSDel(other);
      }
      ends.link.drain();

      EXPECT_EQ(ends.nearEt1().foreignMasterDSSize(), size);
      EXPECT_EQ(ends.farEt1().foreignMasterDSSize(), size);
      EXPECT_EQ(ends.link.near.takeErrors(), Errors{});
      EXPECT_EQ(ends.link.far.takeErrors(), Errors{});
    }
  }
}

// The same for a reference and a child's argument: the host unpublishes its data sets, and maybe
// publishes them again, and then maybe unpublishes them again; then, before the releases have
// arrived, it clears the reference or writes the child in its copy. That write stands on both ends.
TEST(FormerId, TheHostsWriteOfAReferenceOrAChildAfterRepublishingStands) {
  for (const std::size_t limit : {SIZE_MAX, std::size_t{1}}) {
    for (const int steps : {1, 2, 3}) {  // unpublish, publish, unpublish
      SCOPED_TRACE(testing::Message() << steps << " " << limit);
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
      for (const Ptr<Vek::Entity>& entity : std::initializer_list<Ptr<Vek::Entity>>{et2, clock}) {
        for (int step = 0; step < steps; ++step) {
          step % 2 == 0 ? link.far->unpublish(entity) : link.far->publish(entity);
        }
      }
      copy->defaultDSIs(nullptr);
      copy->intfStatus("Et2")->maxForeignRecordsIs(5);
      link.drain();

      EXPECT_FALSE(tree->defaultDS());
      EXPECT_FALSE(copy->defaultDS());
      ASSERT_TRUE(tree->intfStatus("Et2") && copy->intfStatus("Et2"));
      EXPECT_EQ(tree->intfStatus("Et2")->maxForeignRecords(), 5);
      EXPECT_EQ(copy->intfStatus("Et2")->maxForeignRecords(), 5);
      EXPECT_EQ(link.near.takeErrors(), Errors{});
      EXPECT_EQ(link.far.takeErrors(), Errors{});
    }
  }
}

// Behind a relay: the last host unpublishes the record and, before the release reaches the relay,
// removes the key or writes its value in its copy. Every host ends with the same map, and a removal
// leaves no key anywhere.
TEST(FormerId, TheLastHostsChangeByTheFormerIdentifierCrossesTheRelay) {
  for (const std::size_t limit : {SIZE_MAX, std::size_t{1}}) {
    for (const bool removes : {true, false}) {
      SCOPED_TRACE(testing::Message() << removes << " " << limit);
      LentBehindRelay ends(limit);
      ASSERT_NO_FATAL_FAILURE(ends.lend());

      ends.onward.far->unpublish(ends.master);
      if (removes) {
        ends.last->intfStatus("Et1")->foreignMasterDSDel(ends.master);
      } else {
        ends.last->intfStatus("Et1")->foreignMasterDSIs(ends.master, false);
      }
      ends.drain();

      const std::multiset<bool> values = foreignMasterValues(*ends.last->intfStatus("Et1"));
      if (removes) {
        EXPECT_EQ(values, std::multiset<bool>{});
      }
      for (const Ptr<Status>& status : {ends.tree, ends.relayed}) {
        EXPECT_EQ(foreignMasterValues(*status->intfStatus("Et1")), values);
      }
      ends.expectNoErrors();
    }
  }
}

/// The sender's next record, taken from it; empty once it has none.
Bytes takeRecord(const End& from) {
  Bytes record = from.wantsToSend() ? from.take(4) : Bytes();
  if (record.size() == 4) {
    record += from.take(numberAt(record, 0, 4));
  }
  return record;
}

// Behind a relay, both hosts that lend the record let it go at once: the last host, whose record it
// is and which writes its copy of the map, adds a key, so that the map goes whole; and the relay
// unpublishes its copy towards the source. The source names its copy anew, and the relay's copy of
// the tree keys that in the place of its own copy, so that the state which the relay sends on names
// no copy of the record, and the last host's map still names it by the identifier that its release
// gave up. The relay takes that for its own copy, and answers with that key while the rest of the
// last host's map is still on its way: at once, or after a change of the source's that it passes
// on, which fills its output. The end marker of that map removes the source's copy from the
// relay's map, and an answer that sent the whole map would have given it back to the last host.
// Every host ends with the last host's key and one copy of the record.
TEST(FormerId, TheRelaysAnswerToTheFormerIdentifierNamesTheKeyAlone) {
  for (const bool answerWaits : {false, true}) {
    SCOPED_TRACE(answerWaits);
    LentBehindRelay ends(1);
    ASSERT_NO_FATAL_FAILURE(ends.lend());
    const Ptr<ForeignMasterDS> relays = ends.onward.near.copy<ForeignMasterDS>();
    const Ptr<ForeignMasterDS> added = foreignMasterDSFactory();
    ends.onward.far->unpublish(ends.master);
    ends.fromSource.far->unpublish(relays);
    ends.last->intfStatus("Et1")->foreignMasterDSIs(added, false);

    // One record at a time around the four ends, until the last host's map names the record by the
    // identifier that its release gave up; that record is held back.
    std::uint64_t givenUp = 0;
    Bytes naming;
    for (int round = 0; round < End::maxSteps && naming.empty(); ++round) {
      bool moved = false;
      for (Link* link : {&ends.fromSource, &ends.onward}) {
        for (const bool back : {false, true}) {
          const End& from = back ? link->far : link->near;
          const Bytes record = naming.empty() ? takeRecord(from) : Bytes();
          if (record.empty()) {
            continue;
          }
          moved = true;
          const Record read = decode(record).at(0);
          const bool isLasts = &from == &ends.onward.far;
          if (isLasts && read.entity == 1 && read.attribute == 137) {
            givenUp = numberAt(read.body, 0, 8);
          } else if (isLasts && givenUp != 0 && read.attribute == 260 && read.body.size() == 9 &&
                     numberAt(read.body, 0, 8) == givenUp) {
            naming = record;
            continue;
          }
          (back ? link->near : link->far)->receive(record);
        }
      }
      ASSERT_TRUE(moved) << "the last host never named the record by its former identifier";
    }
    if (answerWaits) {
      ends.tree->enabledIs(true);
      ends.fromSource.stepForth();
    }
    ends.onward.near->receive(naming);
    // Whatever the relay sends now goes ahead of the rest of the last host's map.
    for (int step = 0; step < End::maxSteps && ends.onward.near.wantsToSend(); ++step) {
      ends.onward.stepForth();
    }
    ends.drain();

    for (const Ptr<Status>& status : {ends.tree, ends.relayed, ends.last}) {
      EXPECT_EQ(foreignMasterValues(*status->intfStatus("Et1")),
                (std::multiset<bool>{false, true}));
    }
    EXPECT_TRUE(holds(*ends.last->intfStatus("Et1"), *added));
    EXPECT_TRUE(holds(*ends.relayed->intfStatus("Et1"), *relays));
    ends.expectNoErrors();
  }
}

// One end finishes while the host's record that names the former identifier is on its way; both
// close, and the host's removal is either on both ends or said to be lost.
TEST(FormerId, AFinishWhileTheFormerNameIsOnItsWay) {
  for (const bool hostFinishes : {true, false}) {
    for (const std::size_t step : {SIZE_MAX, std::size_t{1}}) {
      SCOPED_TRACE(testing::Message() << hostFinishes << " " << step);
      Lent ends;
      ends.link.far->unpublish(ends.master);
      ends.farEt1().foreignMasterDSDel(ends.master);
      (hostFinishes ? ends.link.far : ends.link.near)->finish();
      for (int i = 0;
           i < End::maxSteps && (ends.link.near.wantsToSend() || ends.link.far.wantsToSend());
           ++i) {
        ends.link.stepBack(step);
        ends.link.stepForth(step);
      }

      EXPECT_FALSE(ends.link.near->isOpen());
      EXPECT_FALSE(ends.link.far->isOpen());
      const Errors nearErrors = ends.link.near.takeErrors();
      const Errors farErrors = ends.link.far.takeErrors();
      if (nearErrors.empty() && farErrors.empty()) {
        EXPECT_EQ(foreignMasterValues(ends.nearEt1()), std::multiset<bool>{});
        EXPECT_EQ(foreignMasterValues(ends.farEt1()), std::multiset<bool>{});
      }
    }
  }
}

/// The bytes with each occurrence of the identifier in the body of the record replaced.
Bytes renamed(const Record& record, std::uint64_t from, std::uint64_t to) {
  Record changed = record;
  const Bytes was = u64(from);
  const Bytes now = u64(to);
  for (std::size_t at = 0; at + was.size() <= changed.body.size(); ++at) {
    if (std::equal(was.begin(), was.end(), changed.body.begin() + static_cast<long>(at))) {
      std::copy(now.begin(), now.end(), changed.body.begin() + static_cast<long>(at));
    }
  }
  return changed.bytes();
}

// A hostile host names the identifier that a release gave up in a copy of a tree of its own, where
// no copy of the peer's ever named the record: that identifier is the peer's copy's name only in
// the host's copies of the peer's trees, so the peer does not put its own record in the host's
// tree, as it does not for an identifier that it has never seen.
TEST(FormerId, AHostileHostNamingTheFormerIdentifierInItsOwnTreeIsRefused) {
  Lent ends;
  const Ptr<Status> farTree = statusFactory("far");
  const Ptr<ForeignMasterDS> other = foreignMasterDSFactory();
  ends.link.far->publish(other);
  ends.link.far->publish(farTree);
  ends.link.drain();
  const Ptr<Status> farTreeCopy = ends.link.near.copy<Status>();
  const std::uint64_t masterId = adapterOf(ends.master, ends.link.far)->entityId().value();
  const std::uint64_t otherId = adapterOf(other, ends.link.far)->entityId().value();
  farTree->intfStatusIs(port("Et1"));
  ends.link.drain();
  farTree->intfStatus("Et1")->foreignMasterDSIs(other, true);
  const Records adding = decode(ends.link.far.takeAll());
  ASSERT_EQ(adding.size(), 1U);
  ends.link.far->unpublish(ends.master);
  ends.link.drain();
  ASSERT_TRUE(holds(ends.nearEt1(), *ends.borrowed));
  ASSERT_EQ(farTreeCopy->intfStatus("Et1")->foreignMasterDSSize(), 0U);

  ends.link.near->receive(renamed(adding.at(0), otherId, masterId));

  // The record fares as one that names an entity that was never on the stream: it is refused, and
  // the map takes no key without an entity.
  EXPECT_FALSE(holds(*farTreeCopy->intfStatus("Et1"), *ends.borrowed));
  EXPECT_EQ(farTreeCopy->intfStatus("Et1")->foreignMasterDSSize(), 0U);
  EXPECT_EQ(ends.link.near.takeErrors(),
            Errors{"IntfStatus::foreignMasterDS: key names no known entity"});
}

}  // namespace
}  // namespace Trees

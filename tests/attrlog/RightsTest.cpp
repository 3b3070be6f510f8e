// What leaves a stream with an unpublished entity, and what a hostile peer cannot get.
#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

// The status refers to the clock, so publishing the status takes the clock to the peer as well.
// Giving one clock to several statuses puts it in several trees at once.
Ptr<Status> statusWith(const Ptr<DefaultDS>& clock) {
  Ptr<Status> status = statusFactory("ptp");
  status->defaultDSIs(clock);
  return status;
}

TEST(Unpublishing, TakesAlongWhatWasThereForTheTreeAlone) {
  Link link;
  const auto clock = defaultDSFactory();
  const auto removedPort = port("Et1");
  const auto master = foreignMasterDSFactory();
  const auto status = statusWith(clock);
  status->intfStatusIs(removedPort)->foreignMasterDSIs(master, true);
  link.share(status);
  // Et1 leaves the status before the unpublishing, so the count of 0 below also covers what had
  // already gone from the tree, not just what is still reachable from it.
  status->intfStatusDel("Et1");
  const auto oldClock = link.far.copy<DefaultDS>();

  link.near->unpublish(status);
  EXPECT_EQ(link.near->reactorCount(), 0U);
  // No drain stands between the unpublishing and this write, so the far side still writes to a
  // copy whose original the near side has already withdrawn.
  oldClock->ttlIs(9);
  link.drain();
  EXPECT_EQ(link.far->reactorCount(), 0U);

  // The same entities go out again, now read-only. The peer's 9 must be refused: the near side
  // reports one error, the clock keeps its 0, and the copy goes back to 0 instead of staying at 9.
  link.share(status, Flag::readOnlyProxy);
  link.far.copy<DefaultDS>()->ttlIs(9);
  link.drain();
  EXPECT_EQ(link.near.takeErrors().size(), 1U);
  EXPECT_THAT(link.far.takeErrors(), ElementsAre(HasSubstr("refused")));
  EXPECT_EQ(clock->ttl(), 0);
  EXPECT_EQ(link.far.copy<DefaultDS>()->ttl(), 0);
}

TEST(Unpublishing, LeavesWhatAnotherTreeRefersToWithTheNarrowerRights) {
  // The clock is reached twice: through the first publication, which is either the clock itself or
  // a status around it, and through a second status. In the second row the clock is published
  // read-only and the status without flags. After the clock is unpublished the status still holds
  // it, yet a write of 9 is refused and its ttl stays 0.
  const struct {
    bool isPublishedItself;
    U32 first, second;
    bool staysWritable;
  } cases[] = {{true, 0, 0, true},
               {true, Flag::readOnlyProxy, 0, false},
               {true, 0, Flag::readOnlyProxy, false},
               {false, 0, 0, true},
               {false, 0, Flag::readOnlyProxy, false}};
  for (const auto& [isPublishedItself, firstFlags, secondFlags, staysWritable] : cases) {
    Link link;
    const auto clock = defaultDSFactory();
    // The explicit base pointer on one side gives both branches a common type, since a clock and a
    // status would not otherwise fit one variable.
    const auto first = isPublishedItself ? Ptr<Vek::Entity>(clock) : statusWith(clock);
    const auto second = statusWith(clock);
    link.share(first, firstFlags);
    const auto copy = link.share(second, secondFlags);

    link.near->unpublish(first);
    // This change is made after the first publication has gone, so a 7 at the peer shows that the
    // second one still keeps the clock attached.
    clock->priority1Is(7);
    link.drain();
    EXPECT_EQ(copy->defaultDS()->priority1(), 7);
    link.far.copy<DefaultDS>()->ttlIs(9);
    link.drain();
    // The flag is compared with the outcome, so one line serves both kinds of row: the ttl is 9
    // where the clock stays writable and not 9 where it does not. The next line holds in both
    // cases, because a refused copy must return to the original's value.
    EXPECT_EQ(clock->ttl() == 9, staysWritable);
    EXPECT_EQ(link.far.copy<DefaultDS>()->ttl(), clock->ttl());
    EXPECT_EQ(link.near.takeErrors().empty(), staysWritable);
    EXPECT_EQ(link.far.takeErrors().empty(), staysWritable);

    // With the second status gone nothing published refers to the clock any more, so no reactor
    // may be left over from either publication.
    link.near->unpublish(second);
    EXPECT_EQ(link.near->reactorCount(), 0U);
  }
}

TEST(Unpublishing, LeavesWhatTheHostHasPutInACopy) {
  Link link;
  const auto clock = defaultDSFactory();
  const auto own = statusWith(clock);
  link.share(own);
  const auto peers = statusFactory("peer");
  link.far->publish(peers);
  link.drain();
  // The host puts its own clock into its copy of the peer's status. From here on the clock belongs
  // to two trees, one published by each side.
  link.near.copy<Status>()->defaultDSIs(clock);

  // Only the host's own tree goes. The peer's status still refers to the clock, so the 9 set next
  // has to arrive there.
  link.near->unpublish(own);
  clock->ttlIs(9);
  link.drain();
  EXPECT_EQ(peers->defaultDS()->ttl(), 9);

  // The publisher withdraws the last tree that holds the clock, and the drain has to carry that
  // across before the near side can let go of it.
  link.far->unpublish(peers);
  link.drain();
  EXPECT_EQ(link.near->reactorCount(), 0U);
}

TEST(Unpublishing, LeavesReadOnlyWhatWasSoHoweverItComesBack) {
  using Steps = void (*)(Link&, const Ptr<DefaultDS>&, const Ptr<Status>&);
  // None of these lambdas captures anything, so each converts to the plain function pointer, and
  // that conversion also settles the types behind `auto`.
  const Steps cases[] = {
      [](Link& link, auto& clock, auto& status) {  // before the other tree has named it
        link.share(clock, Flag::readOnlyProxy);
        status->defaultDSIs(clock);
        // The status is published without flags and the clock unpublished straight afterwards,
        // with no drain between, so the read-only publication ends before the peer can have read
        // of the status.
        link.near->publish(status);
        link.near->unpublish(clock);
      },
      [](Link& link, auto& clock,
         auto& status) {  // the peer has put it in a tree that it may write
        const auto guarded = statusWith(clock);
        const auto clockCopy = link.share(guarded, Flag::readOnlyProxy)->defaultDS();
        // Here the far side itself takes the clock's copy from the read-only tree and sets it in
        // its copy of the open status.
        link.share(status)->defaultDSIs(clockCopy);
        link.drain();
        // Both trees go and the open one returns before the next drain. The clock then hangs only
        // from a status published without flags, and must still refuse the write.
        link.near->unpublish(guarded);
        link.near->unpublish(status);
        link.near->publish(status);
      }};
  for (const Steps steps : cases) {
    Link link;
    const auto clock = defaultDSFactory();
    steps(link, clock, statusFactory("open"));
    link.drain();
    link.far.copy<DefaultDS>()->ttlIs(9);
    link.drain();
    EXPECT_EQ(link.near.takeErrors().size(), 1U);
    EXPECT_EQ(link.far.takeErrors().size(), 1U);
    EXPECT_EQ(clock->ttl(), 0);
    EXPECT_EQ(link.far.copy<DefaultDS>()->ttl(), 0);
  }
}

TEST(HostilePeer, CannotBringBackWhatItsOwnTreeRefersTo) {
  // With a limit of 1 answers have to wait for room, and with 65536 they can go at once. Neither
  // path may bring an unpublished entity back.
  for (const std::size_t limit : {1, 65536}) {
    const End end({.bufferLimit = limit});
    const auto clock = published(end, defaultDSFactory(), Flag::readOnlyProxy);
    const auto et1 = published(end, port("Et1"), Flag::readOnlyProxy);
    const auto master = published(end, foreignMasterDSFactory(), Flag::readOnlyProxy);
    const auto copy = received<Status>(end, "Ptp::Status");
    // The peer builds a tree of its own, starting at its status 3, that refers to all three
    // entities it may only read.
    end->receive(value(3, 260, u64(theirs(3))) + childRecord(3, 264, u64(theirs(5)), 5) +
                 value(5, 260, u64(theirs(7)) + u8(1)));

    // The clock goes, returns and goes again. Taking the output in between leaves only the answers
    // to the requests below to be looked at.
    end->unpublish(clock);
    end->publish(clock, Flag::readOnlyProxy);
    end.takeAll();
    end->unpublish(clock);
    end->unpublish(et1);
    end->unpublish(master);
    end->receive(resendRequest(3, 260, u64(0)) + resendRequest(3, -264, text("Et1")) +
                 resendRequest(5, -260, u64(0)));
    EXPECT_THAT(outline(end.takeAll()), testing::Not(testing::Contains("orphan")));
    EXPECT_TRUE(end->isIdle());

    // The host may still bring the clock back by its own assignment. Passing through nullptr makes
    // the second assignment a change of value, as the copy already referred to the clock.
    copy->defaultDSIs(nullptr);
    copy->defaultDSIs(clock);
    EXPECT_THAT(outline(end.takeAll()), testing::Contains("orphan"));
  }
}

TEST(HostilePeer, CannotBringBackAChildOrARootNorShedTheirFlags) {
  End end;
  const auto config = published(end, configWith({"Et1"}));
  // Et2 is published on its own as read-only although its parent is writable, while Et1 is
  // withdrawn from under that parent. The records below try to get round both.
  end->publish(config->newIntfConfig("Et2"), Flag::readOnlyProxy);
  end->unpublish(config->intfConfig("Et1"));
  end.takeAll();
  end->receive(value(theirs(3), -271, text("Et1")) + resendRequest(theirs(3), -271, text("Et1")) +
               childRecord(theirs(3), 271, text("Et1"), 3) + value(3, 281, u8(1)) +
               resendRequest(theirs(3), -271, text("Et2")) +
               childRecord(theirs(3), 271, text("Et2"), 5) + value(5, 281, u8(1)));
  // The child that the peer asks for comes with its state. The write to it is answered with its
  // value, and refused; that value is not sent again.
  const Outline restOfState(intfConfigState.begin(), intfConfigState.end() - 1);
  EXPECT_EQ(outline(end.takeAll()), joined({{"271", "281", "refused"}, restOfState, {"sent"}}));
  const Errors errors = end.takeErrors();
  ASSERT_EQ(errors.size(), 2U);
  EXPECT_EQ(errors[0],
            "the peer has removed a child that is not published to it, which stays: "
            "Ptp::IntfConfig 'Et1'");
  ASSERT_EQ(config->intfConfigSize(), 2U);
  // Both writes of 1 must have been without effect, whether the child was unpublished or
  // read-only.
  EXPECT_FALSE(config->intfConfig("Et1")->enabled() || config->intfConfig("Et2")->enabled());

  const auto root = hwTimeFactory("hw");
  // The taken-over entity may stand for the peer's first "hw". Once it is unpublished, a second
  // "hw" must get a copy of its own and not reach the host's entity again.
  end->takeOver(root);
  end->receive(orphan(7, "Ptp::HwTime", text("hw")));
  end->unpublish(root);
  end->receive(orphan(9, "Ptp::HwTime", text("hw")));
  EXPECT_NE(end.copy<HwTime>(), root);
}

// A whole collection that leaves out unpublished children removes the others, and once it has
// ended the host hears that these stay, as it does of a removal record.
TEST(HostilePeer, CannotRemoveAnUnpublishedChildByLeavingItOut) {
  End end;
  const auto config = published(end, configWith({"Et1", "Et2", "Et3"}));
  end->unpublish(config->intfConfig("Et1"));
  end->unpublish(config->intfConfig("Et3"));
  end.takeAll();
  // Nothing stands between begin and end, so the collection is empty and leaves out all three
  // children. Only Et2 is still published, so it alone is removed.
  end->receive(marker(theirs(3), 271, Mark::begin) + marker(theirs(3), 271, Mark::end));
  const Errors errors = end.takeErrors();
  ASSERT_EQ(errors.size(), 1U);
  EXPECT_THAT(errors[0], testing::StartsWith("the peer has removed children that are not published "
                                             "to it, which stay: Ptp::IntfConfig "));
  // One error names both children. The names are looked for separately, so their order in the
  // message is left open.
  EXPECT_THAT(errors[0], HasSubstr("'Et1'"));
  EXPECT_THAT(errors[0], HasSubstr("'Et3'"));
  EXPECT_EQ(keysOf(config->intfConfigIterator()), (Keys{"Et1", "Et3"}));
}

// Whether the answer goes at once or waits for room, a child comes back with its state, and the
// refusal follows once there is room, at the end of the parent's round.
TEST(HostilePeer, ThatMayOnlyWatchGetsAChildThatItRemovedBackWithItsState) {
  for (const bool waits : {false, true}) {
    End end({.bufferLimit = 1, .publishFlags = Flag::readOnlyProxy});
    const auto config = published(end, configWith({"Et1"}));
    if (waits) {
      config->ttlIs(9);  // which fills the output
    }
    end->receive(value(theirs(3), -271, text("Et1")));
    const Outline sent = outline(end.takeAll());
    const Outline state = joined({intfConfigState, {"sent"}});
    // If the output is already full, the refusal comes before the child's state, after the host's
    // own change and the child's record. Otherwise the state follows the child's record at once
    // and the refusal comes last.
    EXPECT_EQ(sent, waits ? joined({{"268", "271", "refused"}, state})
                          : joined({{"271"}, state, {"refused"}}));
    EXPECT_THAT(end.takeErrors(), ElementsAre(HasSubstr("write-update from readonly proxy")));
  }
}

/// Every record there is for an entity and an attribute, as a write and as a request.
Bytes everyRecord(std::uint64_t entity, int attribute, const Bytes& body) {
  // The same body is used whether or not the attribute takes one like it, so records that do not
  // fit are among those produced.
  return value(entity, attribute, body) + value(entity, -attribute, body) +
         resendRequest(entity, attribute, body) + resendRequest(entity, -attribute, body) +
         marker(entity, attribute, Mark::begin) + marker(entity, attribute, Mark::end);
}

TEST(HostilePeer, ThatMayOnlyWatchChangesNothingAndIsOwedLittle) {
  End watcher({.bufferLimit = 1, .publishFlags = Flag::readOnlyProxy, .acceptsEntities = false});
  // A second peer shares the same entities, so that any effect of the first one's records on other
  // streams would show.
  Link honest;
  const auto config = configWith({"Et1"});
  const auto et1 = port("Et1");
  // A hundred queued values make this entity costly to send anew, so that repeated answers would
  // show in the sizes checked below.
  for (int i = 0; i < 100; ++i) {
    et1->peerPathDelayEnq(i);
  }
  published(watcher, config);
  published(watcher, et1);
  honest.share(config);
  honest.share(et1);
  const U32 versions = config->version() + config->intfConfig("Et1")->version() + et1->version();

  Bytes attack = orphan(3, "Ptp::Status", text("x"), stateFollows) + release(theirs(3));
  for (const std::uint64_t id : {theirs(3), theirs(5), theirs(7)}) {
    // Two bodies, nine attributes and six records make 108 records for each entity, to which the
    // next loop adds six signals.
    for (const Bytes& body : {u32(2) + u64(0), text("Et1") + u64(9)}) {
      for (const int attribute : {135, 144, 258, 262, 263, 271, 272, 281, 321}) {
        attack += everyRecord(id, attribute, body);
      }
    }
    for (int kind = 0; kind < 6; ++kind) {
      attack += signal(id, Signal(kind));
    }
  }
  for (int round = 0; round < 20; ++round) {
    for (int number = 0; number < 200; ++number) {
      // The number runs from 0 to 3999 and so never repeats, and each round pads it with ten more
      // letters: round 3, number 5 gives "605" and thirty of them. No request can be merged with
      // an earlier one for the same key.
      const std::string absent =
          std::to_string(200 * round + number) + std::string(10 * round, 'x');
      watcher->receive(resendRequest(theirs(3), -271, text(absent)));
    }
    watcher->receive(attack);
  }
  watcher->receive(value(theirs(3), INT32_MIN));  // whose negation is no number
  // The padding of the absent keys alone comes to 380000 letters, so these limits cannot hold if
  // each request is answered with its key.
  EXPECT_LT(watcher->out()->pending().size(), 500U);
  EXPECT_LT(watcher.takeAll().size(), 20000U);
  EXPECT_TRUE(watcher->isIdle());
  watcher.takeErrors();

  // The three are the config, its child Et1 and the port. The peer's own status has added nothing,
  // as this end accepts no entities.
  EXPECT_EQ(watcher->reactorCount(), 3U);
  EXPECT_EQ(config->version() + config->intfConfig("Et1")->version() + et1->version(), versions);
  EXPECT_TRUE(honest.near->isIdle());
  EXPECT_EQ(adapterOf(config, honest.near)->syncMode(), Vek::StreamAdapter::SyncMode::unknown);
}

}  // namespace
}  // namespace Trees

// The host of a foreign master record that the peer keys two port statuses by watches its copy of
// one of them. When the record leaves the stream, the peer names its copy anew, and the host's
// copy takes that copy in the record's place; the host's observer hears of it there and at once
// puts its own record back in place of the peer's copy. The peer writes nothing meanwhile, so the
// host's write is the last to that port status, and must stand on both ends: the peer's port
// status then holds its new copy of the record, which follows the record's changes. The other port
// status, which nobody watches, keeps the peer's copy named anew on both ends.
// The same holds whether it writes within its callback or once that has returned.
#include "tests/attrlog/Lent.h"

namespace Trees {
namespace {

/// Each key of the map as its value and the announce count of the record that it is.
using Members = std::multiset<std::pair<bool, long>>;

Members membersOf(const IntfStatus& status) {
  Members members;
  for (auto member = status.foreignMasterDSIterator(); member; ++member) {
    members.emplace(member->value(), member->fwkKey()
                                         ? long(member->fwkKey()->foreignMasterAnnounceMessages())
                                         : -1);
  }
  return members;
}

// Puts the host's record in place of any other key that the port status gains, with its value.
struct Reclaimer : IntfStatus::Notifiee {
  void onForeignMasterDS(const Ptr<ForeignMasterDS>& key) override {
    IntfStatus& status = *notifier();
    if (!key || key == own || !holds(status, *key)) {
      return;
    }
    ++reactions;
    if (defers) {
      heard = key;
      return;
    }
    replace(key);
  }
  void replace(const Ptr<ForeignMasterDS>& key) {
    IntfStatus& status = *notifier();
    const bool value = status.foreignMasterDS(key);
    status.foreignMasterDSDel(key);
    status.foreignMasterDSIs(own, value);
  }
  bool defers = false;  // else it reacts within the callback
  int reactions = 0;
  Ptr<ForeignMasterDS> own;
  Ptr<ForeignMasterDS> heard;
};

TEST(ReactingLender, TheHostsObserverPutsItsRecordBackInPlaceOfThePeersCopy) {
  const struct {
    std::size_t limit;
    bool republishes;  // the host publishes the record again right after unpublishing it
    bool defers;       // the observer's host writes once the callback has returned
  } rows[] = {{SIZE_MAX, false, false}, {SIZE_MAX, true, false}, {30, false, false},
              {30, true, false},        {1, false, false},       {1, true, false},
              {SIZE_MAX, false, true},  {1, true, true}};
  for (const auto& [limit, republishes, defers] : rows) {
    SCOPED_TRACE(testing::Message()
                 << "limit " << limit << " republishes " << republishes << " defers " << defers);
    Lent ends(limit);
    ends.master->foreignMasterAnnounceMessagesIs(5);
    ends.tree->intfStatusIs(port("Et2"))->foreignMasterDSIs(ends.borrowed, false);
    ends.link.drain();
    ASSERT_TRUE(holds(*ends.copy->intfStatus("Et2"), *ends.master));
    Reclaimer reclaimer;
    reclaimer.own = ends.master;
    reclaimer.defers = defers;
    reclaimer.notifierIs(&ends.farEt1());
    reclaimer.isRegisteredNotifieeIs(true);

    ends.link.far->unpublish(ends.master);
    if (republishes) {
      ends.link.far->publish(ends.master);
    }
    ends.link.drain();
    if (reclaimer.heard) {
      reclaimer.replace(reclaimer.heard);
      ends.link.drain();
    }
    ends.master->foreignMasterAnnounceMessagesIs(77);
    ends.link.drain();

    EXPECT_EQ(reclaimer.reactions, 1);
    EXPECT_TRUE(holds(ends.farEt1(), *ends.master));
    EXPECT_EQ(membersOf(ends.farEt1()), (Members{{true, 77}}));
    EXPECT_EQ(membersOf(ends.nearEt1()), (Members{{true, 77}}));
    EXPECT_FALSE(holds(*ends.copy->intfStatus("Et2"), *ends.master));
    EXPECT_EQ(membersOf(*ends.copy->intfStatus("Et2")), (Members{{false, 5}}));
    EXPECT_EQ(membersOf(*ends.tree->intfStatus("Et2")), (Members{{false, 5}}));
    EXPECT_EQ(ends.link.near.takeErrors(), Errors{});
    EXPECT_EQ(ends.link.far.takeErrors(), Errors{});
  }
}

// Removes its port status from the host's copy of the tree as the map changes for the nth time.
struct Remover : IntfStatus::Notifiee {
  void onForeignMasterDS(const Ptr<ForeignMasterDS>& /*key*/) override {
    if (++calls == removesAt) {
      tree->intfStatusDel(notifier()->fwkKey());
    }
  }
  Status* tree = nullptr;
  int removesAt = 0;
  int calls = 0;
};

// The host's observer of a port status removes it as the peer's copy of the record takes the
// record's place: on hearing that the record leaves the map, or that the copy comes. The observer
// holds nothing, so the port status dies at once, and what the stream does next must not need it.
// The removal is the host's last change, and stands on both ends.
TEST(ReactingLender, TheHostsObserverRemovesThePortStatusAsItIsKeyedAnew) {
  for (const int removesAt : {1, 2}) {
    for (const std::size_t limit : {SIZE_MAX, std::size_t{1}}) {
      SCOPED_TRACE(testing::Message() << "call " << removesAt << ", limit " << limit);
      Lent ends(limit);
      const auto remover = Vek::make<Remover>();
      remover->tree = ends.copy.ptr();
      remover->removesAt = removesAt;
      remover->isWeakReferenceIs(true);
      remover->notifierIs(&ends.farEt1());
      remover->isRegisteredNotifieeIs(true);

      ends.link.far->unpublish(ends.master);
      ends.link.drain();

      EXPECT_EQ(remover->calls, removesAt);
      EXPECT_FALSE(ends.copy->intfStatus("Et1"));
      EXPECT_FALSE(ends.tree->intfStatus("Et1"));
      EXPECT_EQ(ends.link.near.takeErrors(), Errors{});
      EXPECT_EQ(ends.link.far.takeErrors(), Errors{});
    }
  }
}

}  // namespace
}  // namespace Trees

/*
 * Checks the keyed collections of the model, using delayMechanism, disabledReason and
 * foreignMasterDS as samples. Setting or deleting a member steps the entity's version and reports
 * the key, while the "new" calls add a member silently. The later tests cover iterators whose
 * member is gone, and callbacks that drop the entity or delete members during a notification.
 * Watched records the reports, and take() hands them over and empties the list, so each check sees
 * only what came since the one before.
 */
#include "tests/support/Recorder.h"

namespace Ptp {
namespace {

using Support::Calls;
using Support::Watched;

TEST(ValueMap, ReportsEachChangeOnceWithItsKey) {
  Watched hardware(hwConfigFactory("hardware"));
  hardware.recorder.raises = true;
  const Calls told = {"onDelayMechanism(Ethernet1)", "raised 260"};

  hardware->delayMechanismIs("Ethernet1", e2e_);
  EXPECT_EQ(hardware.take(), told);
  // The same value again, and a delete of an absent key, are not changes and stay silent.
  hardware->delayMechanismIs("Ethernet1", e2e_);
  EXPECT_EQ(hardware->delayMechanismDel("Ethernet2"), 0U);
  EXPECT_EQ(hardware.take(), Calls());
  hardware->delayMechanismIs("Ethernet1", p2p_);
  EXPECT_EQ(hardware.take(), told);
  // Repeats the report without a change, which is why the version below is 3: set, change and
  // delete.
  hardware->delayMechanismNotify("Ethernet1");
  EXPECT_EQ(hardware.take(), told);

  EXPECT_EQ(hardware->delayMechanism("Ethernet1"), p2p_);
  EXPECT_EQ(hardware->delayMechanismDel("Ethernet1"), p2p_);
  EXPECT_EQ(hardware.take(), told);
  // An absent key reads as 0, and this read counts as well.
  EXPECT_EQ(hardware->delayMechanism("Ethernet1"), 0U);
  EXPECT_EQ(hardware->version(), 3U);
  EXPECT_EQ(hardware->readCount(), 2U);
}

TEST(ValueMap, HoldsFalseValuesAndUnnamedKeys) {
  Watched port(portDSFactory("Ethernet1", {}));
  port.recorder.raises = true;
  const auto unnamed = static_cast<PortDisabledReason>(0xFFFFFFFF);
  // A new member with false is a change, though reading an absent key would give false too. The
  // delete returns the removed false, so only the size and the version prove that it happened.
  port->disabledReasonIs(unnamed, false);
  EXPECT_EQ(port->disabledReasonSize(), 1U);
  EXPECT_EQ(port.take(), (Calls{"onDisabledReason(PortDisabledReason(-1))", "raised 321"}));
  EXPECT_FALSE(port->disabledReasonDel(unnamed));
  EXPECT_EQ(port->version(), 2U);
  EXPECT_EQ(port->disabledReasonSize(), 0U);
}

TEST(ValueMap, NewIsSilentAndRefusesAKeyThatIsPresent) {
  Watched port(portDSFactory("Ethernet1", {}));
  EXPECT_EQ(port->newDisabledReason(adminDisabled_, true)->fwkKey(), adminDisabled_);
  // The refused call must leave the stored true in place.
  EXPECT_THROW(port->newDisabledReason(adminDisabled_, false), Vek::NameInUseException);
  EXPECT_TRUE(port->disabledReason(adminDisabled_));
  EXPECT_EQ(port->disabledReasonSize(), 1U);
  EXPECT_EQ(port->version(), 0U);
  EXPECT_EQ(port.take(), Calls());
}

TEST(ValueMap, DelIgnoresAnIteratorWhoseMemberIsGone) {
  Watched port(portDSFactory("Ethernet1", {}));
  port->newDisabledReason(adminDisabled_, true);
  auto at = port->disabledReasonIterator();
  EXPECT_TRUE(port->disabledReasonDel(at));
  // The new member has the same key, but the iterator still refers to the removed one. Deleting
  // through it must not hit the newcomer, so the size stays 1 and just one report is made.
  port->newDisabledReason(adminDisabled_, true);
  EXPECT_FALSE(port->disabledReasonDel(at));
  EXPECT_FALSE(port->disabledReasonDel(++at));
  EXPECT_EQ(port->disabledReasonSize(), 1U);
  EXPECT_EQ(port.take(), Calls{"onDisabledReason(adminDisabled)"});
}

TEST(ValueMap, AWalkStartsAtAKeyOrAfterItsPlace) {
  const auto hardware = hwConfigFactory("hardware");
  for (const char* intf : {"a", "b", "c"}) {
    hardware->newDelayMechanism(intf, e2e_);
  }
  auto whole = hardware->delayMechanismIteratorConst();
  // The key is taken from the walk, since the order of members is not assumed. It is copied
  // because its member is deleted below.
  const Lorvan::IntfId second = (++whole)->fwkKey();
  EXPECT_EQ(hardware->delayMechanismIteratorConst(second).ptr(), whole.ptr());
  hardware->delayMechanismDel(second);
  // With its key gone, the walk starts at the member that followed it. That is where `whole`
  // arrives too, stepping on from the removed member, and it is the last of the three.
  auto rest = hardware->delayMechanismIteratorConst(second);
  EXPECT_EQ(rest.ptr(), (++whole).ptr());
  EXPECT_FALSE(++rest);
}

TEST(ValueMap, DelAllOutlastsACallbackThatDropsTheEntity) {
  Watched hardware(hwConfigFactory("hardware"));
  for (const char* intf : {"a", "b", "c"}) {
    hardware->newDelayMechanism(intf, e2e_);
  }
  // The first callback drops the test's reference, yet all three members must still be reported
  // before the entity goes. Their order is left open.
  hardware.recorder.reaction = [&] { hardware.entity = nullptr; };
  hardware->delayMechanismDelAll();
  EXPECT_THAT(hardware.take(),
              testing::UnorderedElementsAre("onDelayMechanism(a)", "onDelayMechanism(b)",
                                            "onDelayMechanism(c)"));
  EXPECT_FALSE(hardware.recorder.notifier());
}

TEST(ValueMap, KeysForeignMastersByIdentityAndHoldsThem) {
  Watched status(intfStatusFactory(nullptr));
  const auto record = foreignMasterDSFactory();
  status->foreignMasterDSIs(record, true);
  // Both records are reported as "record", but they are separate keys because the object itself
  // counts; null is a key of its own.
  status->foreignMasterDSIs(foreignMasterDSFactory(), false);
  status->foreignMasterDSIs(nullptr, true);
  EXPECT_EQ(status->foreignMasterDSSize(), 3U);
  EXPECT_TRUE(status->foreignMasterDS(record));
  EXPECT_TRUE(status->foreignMasterDS(nullptr));
  // The local pointer and the map's key each hold the record. Dropping the status releases the key
  // without a further report.
  EXPECT_EQ(record->references(), 2U);

  status.entity = nullptr;
  EXPECT_EQ(record->references(), 1U);
  EXPECT_EQ(status.take(), (Calls{"onForeignMasterDS(record)", "onForeignMasterDS(record)",
                                  "onForeignMasterDS(null)"}));
}

TEST(ValueMap, KeyOutlastsItsMemberUntilEveryObserverHasHeard) {
  Watched hardware(hwConfigFactory("hardware"));
  Support::Recorder<HwConfig> second(hardware.entity);
  // A reference into the member, not a copy, so it is only good as long as the member lives.
  const Lorvan::IntfId& key = hardware->newDelayMechanism("a", e2e_)->fwkKey();
  // The first observer deletes the member while the change is still being reported. The second
  // must then hear of both the change and the deletion with the key intact. The nested delete
  // finds nothing left, which ends the recursion.
  hardware.recorder.reaction = [&] { hardware->delayMechanismDelAll(); };
  hardware->delayMechanismIs(key, p2p_);
  EXPECT_EQ(second.take(), Calls(2, "onDelayMechanism(a)"));
}

}  // namespace
}  // namespace Ptp

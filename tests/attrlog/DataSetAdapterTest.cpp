// Mounting, finding and removing an adapter, and its switches.
#include "tests/attrlog/Published.h"
#include "tests/support/RangeError.h"
#include "tests/support/Recorder.h"

namespace {

using namespace Ptp;
using namespace Support;
using Wire::Outline;
namespace Flag = Vek::Flag;

TEST(DataSetAdapter, MountingAgainOnlyReplacesTheCallersFlags) {
  Published clock(defaultDSFactory(), {.sendMode = SendMode::scheduled});
  const auto& out = clock.near->out();
  EXPECT_EQ(clock.adapter->vek_bitSet(), 0x4100000U);
  EXPECT_EQ(clock->vekNboAttrLogSaIs(0x400008, 1, out, nullptr), clock.adapter);
  // Of the two bits that the caller passes, 0x8 is taken and 0x400000 is not, while the 0x4100000
  // from the first mount stays: hence 0x4100008 and not 0x4500008.
  EXPECT_EQ(clock.adapter->vek_bitSet(), 0x4100008U);
  // Mounting on an output that already has an adapter hands that adapter back, so a change is not
  // written twice.
  EXPECT_EQ(clock->notifiees().size(), 1U);
  EXPECT_EQ(rangeErrorOf([&] { clock->vekNboAttrLogSaIs(0, 1, nullptr, nullptr); }),
            "null ValidPtr");
}

TEST(DataSetAdapter, IsSilentUntilItsOrphanRecordHasGone) {
  End end;
  const auto master = foreignMasterDSFactory();
  master->vekNboAttrLogSaIs(Flag::notifyEnabled | Flag::directSend, 1, end->out(), nullptr);
  // The change comes before the orphan record has been taken, so it adds no record of its own:
  // each id stands once, behind the orphan.
  master->updateTimeIs(1);
  EXPECT_EQ(Wire::outline(end.takeAll()),
            (Outline{"orphan", "258", "260", "261", "262", "sent", "whole"}));
}

TEST(DataSetAdapter, IsFoundPastAnOutputWithoutADemultiplexer) {
  const auto clock = defaultDSFactory();
  const auto first = Vek::make<Vek::NboAttrLog::Out>();
  const auto second = Vek::make<Vek::NboAttrLog::Out>();
  const auto older = clock->vekNboAttrLogSaIs(0, 1, first, nullptr);
  const auto newer = clock->vekNboAttrLogSaIs(0, 1, second, nullptr);
  // The newer adapter comes first in the list of notifiees, so the search has to pass over it to
  // reach the older one.
  EXPECT_EQ(clock->vekNboAttrLogSaIs(0, 1, first, nullptr), older);
  EXPECT_EQ(clock->notifiees().first()->vekRawReactor(), newer.ptr());

  EXPECT_FALSE(clock->vekNboAttrLogSaDel(first));
  EXPECT_THROW(older->doSerializeOrphan(), Vek::AttrLogEntityException);
  EXPECT_TRUE(first->pending().empty());
}

TEST(DataSetAdapter, NullFindsOnlyTheWayToTheSource) {
  Published clock(defaultDSFactory());
  End onward;
  onward->publish(clock.copy);
  const auto toSource = clock.copy->vekNboAttrLogSa(clock.far->out());
  const auto toThird = clock.copy->vekNboAttrLogSa(onward->out());

  EXPECT_FALSE(clock->vekNboAttrLogSa(nullptr));
  EXPECT_EQ(clock.copy->vekNboAttrLogSa(nullptr), toSource);
  // Null removes nothing here, although it finds the adapter towards the source: the lookup
  // through toThird below still returns that adapter.
  EXPECT_FALSE(clock.copy->vekNboAttrLogSaDel(nullptr));
  EXPECT_FALSE(clock.copy->vekNboAttrLogSaForMsgChannel(nullptr));
  EXPECT_EQ(clock.copy->vekNboAttrLogSaForMsgChannel(toThird), toSource);
  EXPECT_FALSE(clock->vekNboAttrLogSaForMsgChannel(clock.adapter));
}

TEST(DataSetAdapter, OnceRemovedItWritesNothing) {
  Published clock(defaultDSFactory());
  EXPECT_EQ(clock->vekNboAttrLogSaDel(clock.near->out()), clock.adapter);
  EXPECT_FALSE(clock->vekNboAttrLogSaDel(clock.near->out()));
  clock->ttlIs(1);
  EXPECT_THROW(clock.adapter->doSerializeOrphan(), Vek::AttrLogEntityException);
  // Writing the orphan record throws once the adapter is removed, but a pass just returns 0, as it
  // does when nothing is left to send.
  EXPECT_EQ(clock.adapter->handleAttrFlowOut(258), 0);
  EXPECT_EQ(clock.sent(), Outline{"release"});
}

TEST(DataSetAdapter, AWeakOneIsUnboundWhenItsEntityDies) {
  for (const bool listening : {true, false}) {
    End end;
    auto port = newPort();
    end->publish(port, Flag::weakReference);
    const auto adapter = port->vekNboAttrLogSa(end->out());
    adapter->hasNotificationActiveIs(listening);
    // The adapter holds no reference, so clearing the test's pointer destroys the port while the
    // adapter lives on.
    EXPECT_EQ(port->references(), 1U);

    port = nullptr;
    EXPECT_EQ(adapter->vekNotifierEntity(), nullptr);
    adapter->hasNotificationActiveIs(true);
    adapter->doNotification(264, nullptr);
    // Neither the switch nor the notification of 264 after the port's death adds a record, and no
    // state stands between orphan and release.
    EXPECT_EQ(Wire::outline(end.takeAll()), (Outline{"orphan", "release"}));
    EXPECT_TRUE(end->isIdle());
  }
}

TEST(DataSetAdapter, SwitchedOffOrAsAZombieItDropsChanges) {
  Published clock(defaultDSFactory());
  clock.adapter->hasNotificationActiveIs(false);
  clock->priority1Is(1);
  clock.adapter->hasNotificationActiveIs(true);
  clock->priority2Is(1);
  clock.adapter->vekDoZombieReactors(true);
  EXPECT_TRUE(clock.adapter->vekMarkedForDeletion());
  clock->domainNumberIs(1);
  clock.adapter->vekDoZombieReactors(false);
  clock->ttlIs(1);
  EXPECT_FALSE(clock.adapter->hasNotificationActive());
  // Four changes make two records, 264 for priority2 and 270 for ttl. What was set while the
  // adapter was off or a zombie is not made up for later.
  EXPECT_EQ(clock.sent(), (Outline{"264", "270"}));
}

TEST(DataSetAdapter, RemountedItStartsAgainOnTheNewStream) {
  Published clock(defaultDSFactory());
  clock->ttlIs(9);
  Link other;
  clock.adapter->doRemountSelf(other.near->out());
  other.drain();
  // The new stream starts with the full state, which is how a ttl set before the remount gets
  // there.
  EXPECT_EQ(other.far.copy<DefaultDS>()->ttl(), 9);
  EXPECT_EQ(clock.sent(), (Outline{"270", "release"}));
}

}  // namespace

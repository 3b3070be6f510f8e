/*
 * Follows child entities from creation to removal, in keyed collections and in the slot that holds
 * a single access list child. A watched parent records its callbacks, and the tests compare these
 * with the version, the read count, the child's parent and its references. Observers hear of a
 * change once it is complete, so a reaction that looks at the parent from inside a callback sees
 * the new state. The DyingParent tests drop the last reference to the parent and check that it
 * still reports and releases its children while observers raise or create more.
 */
#include "tests/support/Recorder.h"

namespace Ptp {
namespace {

using Support::Calls;
using Support::Watched;
using testing::UnorderedElementsAre;

/// Takes one child, of the interface "a", through its life in a collection.
template <class Row, class Parent>
void expectLifeOfChild(Vek::Ptr<Parent> made, const typename Row::Argument& argument,
                       const std::string& callback, Vek::AttributeId id) {
  Watched<Parent> parent(std::move(made));
  parent.recorder.raises = true;
  const Calls told = {callback + "(a)", "raised " + std::to_string(id)};

  // The parent's version goes to 1 when the child is created, to 2 when the same call finds it
  // again, and to 3 when it is removed. Refused creation and removal of an absent key add nothing.
  const auto child = Row::set(*parent.entity, argument);
  EXPECT_EQ(parent.take(), told);
  EXPECT_EQ(child->parent(), parent.entity);
  EXPECT_EQ(child->parentAttrId(), id);
  EXPECT_EQ(child->version(), 1U) << "linking counts as a change of the child";

  EXPECT_EQ(Row::set(*parent.entity, argument), child);
  EXPECT_EQ(parent->version(), 2U) << "finding counts as a change of the parent";
  EXPECT_THROW(Row::create(*parent.entity, argument), Vek::NameInUseException);
  EXPECT_EQ(Row::get(*parent.entity, "a"), child);
  EXPECT_FALSE(Row::get(*parent.entity, "b"));
  EXPECT_FALSE(Row::del(*parent.entity, "b"));
  EXPECT_EQ(parent.take(), Calls());

  EXPECT_EQ(Row::del(*parent.entity, "a"), child);
  EXPECT_EQ(parent.take(), told);
  EXPECT_FALSE(child->parent());
  // Removal clears the child's parent but leaves the attribute identifier in place.
  EXPECT_EQ(child->parentAttrId(), id);
  EXPECT_EQ(child->references(), 1U);
  EXPECT_EQ(parent->version(), 3U);
  // The two lookups, of "a" and of "b", are the reads; one that finds nothing counts as well.
  EXPECT_EQ(parent->readCount(), 2U);
}

TEST(Children, AreCreatedFoundAndRemovedInEachCollection) {
  expectLifeOfChild<Config::Attr::intfConfig>(configFactory("root"), "a", "onIntfConfig", 271);
  expectLifeOfChild<HwConfig::Attr::intfConfig>(hwConfigFactory("root"), "a", "onIntfConfig", 261);
  expectLifeOfChild<HwStatus::Attr::intfStatus>(hwStatusFactory("root"), "a", "onIntfStatus", 262);
  // Status takes a port instead of a name, and the port's interface "a" becomes the key.
  expectLifeOfChild<Status::Attr::intfStatus>(statusFactory("root"), portDSFactory("a", {}),
                                              "onIntfStatus", 264);
}

TEST(Children, HaveArrivedOrLeftWhenObserversHear) {
  Watched config(configFactory("config"));
  Vek::Ptr<IntfConfig> child;
  // The reaction runs inside the callback, so these expectations see the parent at the moment when
  // observers are told.
  config.recorder.reaction = [&] {
    child = config->intfConfig("a");
    EXPECT_TRUE(child && child->parent() == config.entity);
  };
  config->intfConfigIs("a");
  config.recorder.reaction = [&] {
    EXPECT_FALSE(config->intfConfig("a"));
    EXPECT_FALSE(child->parent());
  };
  config->intfConfigDel("a");
  EXPECT_EQ(config.take().size(), 2U);
}

TEST(Children, DelIgnoresAnIteratorWhoseChildIsGoneOrAnothers) {
  Watched config(configFactory("config"));
  config->newIntfConfig("a");
  auto at = config->intfConfigIterator();
  EXPECT_FALSE(configFactory("other")->intfConfigDel(at));
  EXPECT_EQ(config->intfConfigDel(at), at.ptr());

  const auto successor = config->newIntfConfig("a");
  // The key "a" is in use again, but by another child. The iterator stands for the child it was
  // made for, not for the key, so the successor stays.
  EXPECT_FALSE(config->intfConfigDel(at));
  EXPECT_FALSE(config->intfConfigDel(++at));
  EXPECT_EQ(config->intfConfig("a"), successor);
  // The one removal accounts for both the version and the callback: newIntfConfig links a child
  // without either.
  EXPECT_EQ(config->version(), 1U);
  EXPECT_EQ(config.take(), Calls{"onIntfConfig(a)"});
}

TEST(Children, DelAllOutlastsACallbackThatDropsTheParent) {
  Watched config(configFactory("config"));
  for (const char* intf : {"a", "b", "c"}) {
    config->newIntfConfig(intf);
  }
  // The first callback drops the test's only reference to the parent. The removal has to keep the
  // parent alive until it has gone through the remaining children, or the other two calls would be
  // missing.
  config.recorder.reaction = [&] { config.entity = nullptr; };
  config->intfConfigDelAll();
  EXPECT_THAT(config.take(),
              UnorderedElementsAre("onIntfConfig(a)", "onIntfConfig(b)", "onIntfConfig(c)"));
  EXPECT_FALSE(config.recorder.notifier());
}

TEST(Children, StatusRefusesNullAndASecondPortOfOneInterface) {
  Watched status(statusFactory("status"));
  const auto held = portDSFactory("a", {});
  const auto given = portDSFactory("a", {});
  const auto child = status->newIntfStatus(held);

  EXPECT_THROW(status->intfStatusIs(nullptr), Vek::RangeException);
  // The message names the refused port first and the one in place second, so the addresses must be
  // given in that order.
  const Vek::String8 message = Vek::format(
      "Reinstantiating the entity with name '' where constructor parameter attribute _portDS has a "
      "different value of <Ptp::PortDS at %p> than the current value of <Ptp::PortDS at %p> not "
      "allowed",
      static_cast<void*>(given.ptr()), static_cast<void*>(held.ptr()));
  EXPECT_THAT([&] { status->intfStatusIs(given); },
              testing::ThrowsMessage<Vek::NameInUseException>(testing::StrEq(message.c_str())));
  EXPECT_EQ(child->readCount(), 2U);
  EXPECT_EQ(status->intfStatusSize(), 1U);
  EXPECT_EQ(status->intfStatus("a"), child);
  EXPECT_EQ(status->version(), 0U);
  EXPECT_EQ(status.take(), Calls());
}

TEST(AccessListChild, IsKeptForItsNameAndReplacedForAnother) {
  Watched status(statusFactory("status"));
  status.recorder.raises = true;
  const Calls told = {"onAclStatusService", "raised 265"};
  EXPECT_FALSE(status->aclStatusServiceDel());

  const auto first = status->aclStatusServiceIs("first");
  EXPECT_EQ(status->aclStatusServiceIs("first"), first);
  EXPECT_EQ(first->parent(), status.entity);
  EXPECT_EQ(first->parentAttrId(), 265);
  // Installing the child and finding it again each count once, but only the installation calls
  // observers.
  EXPECT_EQ(status->version(), 2U);
  EXPECT_EQ(status.take(), told);

  // The old child has already been let go when observers hear of the new one: the reference left
  // is the test's own.
  status.recorder.reaction = [&] { EXPECT_EQ(first->references(), 1U); };
  const auto second = status->aclStatusServiceIs("second");
  EXPECT_EQ(status->aclStatusService(), second);
  EXPECT_FALSE(first->parent());
  // A replacement adds two to the version, from 2 to 4, yet observers are called once.
  EXPECT_EQ(status->version(), 4U);
  EXPECT_EQ(status.take(), told);

  EXPECT_EQ(status->aclStatusServiceDel(), second);
  EXPECT_FALSE(second->parent());
  EXPECT_EQ(status->version(), 5U);
  EXPECT_EQ(status.take(), told);
}

// The new function sets the child's parent without putting it in the slot, so the parent has to
// clear that link when it dies even though the slot is empty.
TEST(AccessListChild, ThatWasNeverInstalledLosesItsParentToo) {
  auto config = configFactory("config");
  const auto child = config->newServiceAclTypeVrfMap("acl");
  EXPECT_EQ(child->parent(), config);
  EXPECT_FALSE(config->serviceAclTypeVrfMap());
  config = nullptr;
  EXPECT_FALSE(child->parent());
}

class DyingParent : public testing::Test {
 protected:
  // Children "a" and "b" and the access list child are in place before each test. The calls
  // recorded so far are taken away, so that the tests see those of the parent's death alone.
  DyingParent() {
    config->newIntfConfig("b");
    config->serviceAclTypeVrfMapIs("acl");
    config.take();
  }

  Watched<Config> config{configFactory("config")};
  Vek::Ptr<IntfConfig> child = config->newIntfConfig("a");
};

TEST_F(DyingParent, TellsOfEachChildBeforeItLetsItsObserversGo) {
  config.recorder.reaction = [&] { EXPECT_EQ(config.recorder.notifier()->name(), "config"); };
  config.entity = nullptr;
  const Calls calls = config.take();
  ASSERT_THAT(calls,
              UnorderedElementsAre("onIntfConfig(a)", "onIntfConfig(b)", "onServiceAclTypeVrfMap"));
  // The order within the collection is left open, but the access list child is reported after it.
  EXPECT_EQ(calls.back(), "onServiceAclTypeVrfMap");
  EXPECT_FALSE(config.recorder.notifier());
  EXPECT_FALSE(child->parent());
}

TEST_F(DyingParent, GoesOnWhenAnExceptionHandlerRaises) {
  config.recorder.raises = config.recorder.rethrows = true;
  config.entity = nullptr;
  EXPECT_THAT(config.take(),
              UnorderedElementsAre("onIntfConfig(a)", "raised 271", "onIntfConfig(b)", "raised 271",
                                   "onServiceAclTypeVrfMap", "raised 272"));
}

TEST_F(DyingParent, LetsGoOfChildrenThatItsObserversCreateMeanwhile) {
  Vek::Ptr<IntfConfig> late;
  config.recorder.reaction = [&] {
    // Each reaction takes the record, so it sees its own call alone. The late child is thus
    // created once the collection has been gone through, and the nested callback for it doesn't
    // match and creates no further one.
    if (config.take() == Calls{"onServiceAclTypeVrfMap"}) {
      late = config.recorder.notifier()->intfConfigIs("late");
    }
  };
  config.entity = nullptr;
  ASSERT_TRUE(late);
  EXPECT_FALSE(late->parent());
  EXPECT_EQ(late->references(), 1U);
}

}  // namespace
}  // namespace Ptp

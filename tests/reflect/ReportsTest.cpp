// How changes reach a wrapper's listener, at once and deferred.
#include <Ptp/Ptp.h>
#include <gtest/gtest.h>

#include "tests/reflect/Outcome.h"

namespace Reflection {
namespace {

using namespace Ptp;
using Vek::AttributeId;
using Vek::wrap;

// Collects what the listeners of a test hear in one string, in order of arrival, so that a test
// can compare the reports and their sequence at once.
class Reports : public testing::Test {
 protected:
  // The listener holds a pointer to the fixture, so a wrapper made here must not report after its
  // test has ended. A key follows its attribute in brackets, as in "peerPathDelay[const U32 4]".
  template <class E>
  Ptr<typename E::GenericIf_> listenTo(const Ptr<E>& entity, bool isConst = false) {
    auto wrapper = Vek::make<typename E::GenericIf_>(entity, isConst);
    wrapper->listenerIs([this](GenericIf& source, AttributeId id, const GenericIf::Key& key) {
      heard_ += (heard_.empty() ? "" : ", ") + str(source.attributeString(id)) +
                (key ? "[" + describe(key) + "]" : "");
      // The reaction is taken out before it runs. A report that it causes itself therefore does
      // not start it again, and it may set a new one. The report has already been noted by then,
      // so it comes before those that the reaction brings about.
      if (const auto reaction = std::exchange(onNextReport, nullptr)) {
        reaction();
      }
    });
    return wrapper;
  }

  // As listenTo, but changes are held back until activity->run().
  template <class E>
  Ptr<typename E::GenericIf_> deferred(const Ptr<E>& entity) {
    auto wrapper = listenTo(entity);
    wrapper->activityConfigIs(activity);
    return wrapper;
  }

  std::string heard() { return std::exchange(heard_, ""); }
  // Nothing may have been heard before the run; otherwise a report was not deferred.
  std::string heardOnRun() {
    EXPECT_EQ(heard(), "");
    activity->run();
    return heard();
  }

  const Ptr<Vek::ActivityConfig> activity = Vek::make<Vek::ActivityConfig>();
  const Ptr<PortDS> port = portDSFactory("Et1", {});
  const Ptr<HwConfig> hardware = hwConfigFactory("h");
  std::function<void()> onNextReport;

 private:
  std::string heard_;
};

TEST_F(Reports, ComeAtOnce) {
  const Wrapper reader = wrap(port);
  EXPECT_EQ(port->notifiees().size(), 0U);

  // A wrapper is registered with the entity only while it has a listener, as the counts before and
  // after show. A const wrapper hears changes too, and hands out const keys.
  auto wrapper = listenTo(port, true);
  port->portStateIs(psMaster_);
  // Moves the queue's window to 4, so that the value put in next gets the key 4. The move itself
  // is not reported.
  port->peerPathDelayMetadataIs({4, 4});
  reader->enq("peerPathDelay", wrap(1.0));
  port->disabledReasonIs(adminDisabled_, true);
  EXPECT_EQ(heard(),
            "portState, peerPathDelay[const U32 4], "
            "disabledReason[const PortDisabledReason 'adminDisabled']");
  wrapper = nullptr;
  EXPECT_EQ(port->notifiees().size(), 0U);
}

TEST_F(Reports, ReachASubclassFromItsConstruction) {
  struct Watcher : PortDS::GenericIf_ {
    using EntityWrapper::EntityWrapper;
    void onAttribute(AttributeId id) override { heard.push_back(id); }
    // The sign tells the two handlers apart: 264 is a report without a key, -321 one with a key.
    void onAttribute(AttributeId id, const Key& /*key*/) override { heard.push_back(-id); }
    std::vector<AttributeId> heard;
  };
  const auto bound = Vek::make<Watcher>(port, false);
  // Made without an entity, so it misses the change of portState and hears just what follows
  // notifierIs.
  const auto boundLater = Vek::make<Watcher>(nullptr, true);
  port->portStateIs(psMaster_);
  boundLater->notifierIs(port);
  port->disabledReasonIs(adminDisabled_, true);
  EXPECT_EQ(bound->heard, (std::vector{264, -321}));
  EXPECT_EQ(boundLater->heard, std::vector{-321});
}

TEST_F(Reports, FollowTheWrappersEntityAndSwitches) {
  const auto wrapper = listenTo(port);
  const auto other = portDSFactory("Et2", {});
  wrapper->notifierIs(other);
  port->enabledIs(true);
  other->asCapableIs(true);
  // A change made while notification is off is lost, not kept for later: nrrValid does not turn up
  // after the switch back on.
  wrapper->hasNotificationActiveIs(false);
  other->nrrValidIs(true);
  wrapper->hasNotificationActiveIs(true);
  other->faultyFlagIs(true);
  EXPECT_EQ(heard(), "asCapable, faultyFlag");

  // The change between these two calls goes unheard. After them reports come again, although
  // hasNotificationActive() is false; a clone starts with it true.
  wrapper->vekDoZombieReactors(true);
  other->enabledIs(true);
  wrapper->vekDoZombieReactors(false);
  other->initializedIs(true);
  EXPECT_EQ(heard(), "initialized");
  EXPECT_FALSE(wrapper->hasNotificationActive());
  EXPECT_TRUE(wrapper->clone()->hasNotificationActive());
}

TEST_F(Reports, WaitForTheActivity) {
  const auto wrapper = deferred(hardware);
  // Two changes of one attribute before a run come to one report.
  hardware->forwardPtpV1Is(true);
  hardware->forwardPtpV1Is(false);
  EXPECT_EQ(heardOnRun(), "forwardPtpV1");
  EXPECT_EQ(heardOnRun(), "");

  hardware->intfConfigIs("Et1");
  EXPECT_EQ(heardOnRun(), "intfConfig[IntfId 'Et1']");
  for (int changes = 0; changes < 257; ++changes) {
    hardware->intfConfigNotify("Et1");
  }
  // Calling the handler directly reports at once, even with an activity set. The 257 keyed notices
  // still wait, and the run merges them into one report without a key.
  wrapper->onIntfConfig();
  EXPECT_EQ(heard(), "intfConfig");
  EXPECT_EQ(heardOnRun(), "intfConfig");

  // With two attributes pending, a run goes through the attributes in their own order, not that of
  // the changes. Those without keys are reported even if unchanged, like forwardPtpV1 here; those
  // with keys just for their pending keys.
  hardware->delayMechanismIs("Et2", p2p_);
  hardware->ptpModeIs(ptpGeneralized_);
  EXPECT_EQ(heardOnRun(), "ptpMode, forwardPtpV1, delayMechanism[IntfId 'Et2']");
  // With -2 pending, the keyed attributes are reported as well, without a key.
  wrapper->pendingAttrIdIs(-2);
  hardware->forwardPtpV1Is(true);
  EXPECT_EQ(heardOnRun(), "ptpMode, forwardPtpV1, delayMechanism, intfConfig");

  hardware->forwardPtpV1Is(false);
  // Taking the activity away delivers what was pending at once and leaves the activity without
  // work.
  wrapper->activityConfigIs(nullptr);
  EXPECT_EQ(heard(), "forwardPtpV1");
  EXPECT_FALSE(activity->hasWork());
}

TEST_F(Reports, AWindowIsDeferredButNeverReported) {
  const auto current = currentDSFactory();
  const auto wrapper = deferred(current);
  current->pathTraceMetadataIs({3, 3});
  EXPECT_EQ(wrapper->pendingAttrId(), 273);
  EXPECT_EQ(heardOnRun(), "");

  // The window and the value make two pending attributes, so the run replays the earlier ones too.
  // That is why just the end of the text is compared: the window is still missing from it, and the
  // value has the key 3.
  current->pathTraceMetadataIs({3, 3});
  current->pathTraceEnq(ClockIdentity(1));
  EXPECT_TRUE(heardOnRun().ends_with("localClockMeanPathDelay, pathTrace[U32 3]"));
}

TEST_F(Reports, AChangeDuringAReplayLosesNoKey) {
  const auto wrapper = deferred(hardware);
  hardware->ptpModeIs(ptpGeneralized_);
  hardware->intfConfigIs("Et1");
  // Et2 arrives while ptpMode is being replayed and is reported at once. The replay then closes
  // with intfConfig without a key, which stands for Et1 as well.
  onNextReport = [&] { hardware->intfConfigIs("Et2"); };
  EXPECT_EQ(heardOnRun(), "ptpMode, intfConfig[IntfId 'Et2'], forwardPtpV1, intfConfig");
  EXPECT_FALSE(activity->hasWork());
}

TEST_F(Reports, AnExceptionEndsAReplay) {
  const auto first = deferred(hardware);
  const auto second = deferred(port);
  hardware->ptpModeIs(ptpGeneralized_);
  hardware->intfConfigIs("Et1");
  port->enabledIs(true);
  onNextReport = [] { throw std::runtime_error("listener"); };
  // The exception leaves run and cuts off the first wrapper's replay. The second one's work stays
  // queued for the next run, which does not take up the first again.
  EXPECT_THROW(activity->run(), std::runtime_error);
  EXPECT_EQ(heard(), "ptpMode");
  EXPECT_EQ(heardOnRun(), "enabled");

  // A new change brings the first wrapper back. It replays from the start, ptpMode included, and
  // still knows the key Et1.
  hardware->forwardPtpV1Is(true);
  EXPECT_EQ(heardOnRun(), "ptpMode, forwardPtpV1, intfConfig[IntfId 'Et1']");
}

TEST_F(Reports, AListenerMayReleaseEverything) {
  const std::vector<std::function<void(Wrapper&)>> reactions = {
      [](Wrapper& wrapper) { wrapper = nullptr; },
      [](Wrapper& wrapper) { wrapper->notifierIs(nullptr); },
      [](Wrapper& wrapper) { wrapper->listenerIs(nullptr); },
      [](Wrapper& wrapper) { wrapper->activityConfigIs(nullptr); },
  };
  const std::vector<std::function<void(GenericIf&)>> changes = {
      [](GenericIf& config) { config.set("enabled", wrap(true)); },
      [](GenericIf& config) { config.childIs("intfConfig", {wrap(Lorvan::IntfId("Et2"))}); },
      [](GenericIf& config) { config.del("intfConfig", wrap(Lorvan::IntfId("Et1"))); },
      [](GenericIf& config) { config.childIs("serviceAclTypeVrfMap", {wrap(Vek::Name("a"))}); },
      [&](GenericIf& config) {
        config.activityConfigIs(activity);
        config.set("enabled", wrap(true));
        config.set("ttl", wrap<U8>(9));
        activity->run();
      },
  };
  // Every reaction meets every change, 4 times 5 pairs, each with a new config since the reaction
  // may leave the last one unusable.
  for (const auto& react : reactions) {
    for (const auto& change : changes) {
      auto config = configFactory("c");
      config->intfConfigIs("Et1");
      Wrapper wrapper = listenTo(config);
      // Leaves the wrapper to keep the config alive, so a reaction that drops the wrapper or its
      // entity does so in the middle of that entity's own change.
      config = nullptr;
      onNextReport = [&] { react(wrapper); };
      change(*wrapper);
      // Empty again means that the reaction did run; otherwise the pair would have tested nothing.
      EXPECT_FALSE(onNextReport);
    }
  }
}

TEST_F(Reports, AListenerMayReleaseEverythingDuringACall) {
  auto doomed = portDSFactory("Et2", {});
  doomed->initializedIs(true);
  doomed->announceMessagesSentIs(1);
  doomed->syncMessagesSentIs(1);
  // The exchange empties doomed, so that no pointer in the test but the wrapper holds the port.
  Wrapper wrapper = listenTo(std::exchange(doomed, nullptr));
  onNextReport = [&] { wrapper = nullptr; };
  wrapper->call("handleClearCounters");
  // The wrapper is gone after the first counter's report, so the clearing of syncMessagesSent is
  // not heard.
  EXPECT_EQ(heard(), "announceMessagesSent");
}

TEST_F(Reports, AWrapperThatIsGoneOrSwitchedOffReportsNothing) {
  auto gone = deferred(port);
  const auto off = deferred(port);
  port->enabledIs(true);
  gone = nullptr;
  off->hasNotificationActiveIs(false);
  EXPECT_EQ(heardOnRun(), "");

  const auto first = listenTo(port);
  auto second = listenTo(port);
  // The first listener releases the second wrapper while the port is still telling its listeners.
  // One "enabled" shows that the second was skipped.
  onNextReport = [&] { second = nullptr; };
  port->enabledIs(false);
  EXPECT_EQ(heard(), "enabled");
}

}  // namespace
}  // namespace Reflection

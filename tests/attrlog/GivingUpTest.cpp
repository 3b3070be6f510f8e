// A flow whose passes keep raising gives up; whatever puts its change right lets it rest again, so
// that the stream falls idle and finishes with nothing lost.
#include <Ptp/Ptp.h>
#include <gmock/gmock.h>

#include <functional>

#include "tests/attrlog/Published.h"
#include "tests/support/Link.h"

namespace {

using namespace Ptp;
using namespace Support;

const Vek::Name tooLong(std::string(70000, 'x'));
const Lorvan::IntfId tooLongIntf{Vek::String8(std::string(70000, 'x'))};

/// Makes the near end's flow of the entity give up: the write and three passes raise.
template <class Write>
void giveUp(Link& link, const Write& write) {
  for (int step = 0; step < 3; ++step) {
    write(step);
    link.stepForth();
  }
  EXPECT_EQ(link.near.takeErrors().size(), 4U);
}

/// Drains, expects the near end to rest, finishes it and expects both ends to close with nothing
/// lost.
void restsAndFinishesClean(Link& link) {
  link.drain();
  EXPECT_TRUE(link.near->isIdle());
  link.near->finish();
  link.drain();
  EXPECT_FALSE(link.near->isOpen());
  EXPECT_FALSE(link.far->isOpen());
  EXPECT_THAT(link.near.takeErrors(), testing::IsEmpty());
  EXPECT_THAT(link.far.takeErrors(), testing::IsEmpty());
}

// The peer's host replaces or removes the child whose name no record can carry, and its record
// puts the source right. That record is the peer's own and goes back to no one, yet the flow that
// gave up owes nothing the peer lacks: it rests, and the stream finishes with nothing lost.
TEST(GivingUp, AFlowRestsOnceThePeerPutsItsChangeRight) {
  for (const bool removes : {false, true}) {
    for (const SendMode mode : bothSendModes) {
      SCOPED_TRACE(testing::Message()
                   << (removes ? "removes" : "replaces") << ", mode " << int(mode));
      Link link({.sendMode = mode});
      const auto status = statusFactory("ptp");
      status->aclStatusServiceIs(Vek::Name("first"));
      const auto copy = link.share(status);
      status->aclStatusServiceIs(tooLong);
      giveUp(link, [&](int step) { status->enabledIs(step % 2 == 0); });
      ASSERT_TRUE(copy->aclStatusService());
      if (removes) {
        copy->aclStatusServiceDel();
      } else {
        copy->aclStatusServiceIs(Vek::Name("short"));
      }
      link.drain();
      ASSERT_EQ(status->aclStatusService() != nullptr, !removes);
      if (!removes) {
        EXPECT_EQ(status->aclStatusService()->name(), Vek::Name("short"));
      }
      restsAndFinishesClean(link);
    }
  }
}

// The host puts right what made the flows give up, by writing the change anew or in other ways.
TEST(GivingUp, AFlowRestsHoweverTheHostPutsItsChangeRight) {
  struct Case {
    const char* what;
    std::function<void(Link&)> run;
  };
  const Case cases[] = {
      {"replaces the child that no record carries",
       [](Link& link) {
         const auto status = statusFactory("ptp");
         const auto copy = link.share(status);
         status->aclStatusServiceIs(tooLong);
         giveUp(link, [&](int step) { status->enabledIs(step % 2 == 0); });
         status->aclStatusServiceIs(Vek::Name("short"));
         link.drain();
         ASSERT_TRUE(copy->aclStatusService());
         EXPECT_EQ(copy->aclStatusService()->name(), Vek::Name("short"));
       }},
      {"removes the child that no record carries",
       [](Link& link) {
         const auto status = statusFactory("ptp");
         const auto copy = link.share(status);
         status->aclStatusServiceIs(tooLong);
         giveUp(link, [&](int step) { status->enabledIs(step % 2 == 0); });
         status->aclStatusServiceDel();
         link.drain();
         EXPECT_FALSE(copy->aclStatusService());
       }},
      // Its removal is as long, and is reported; but the peer never had the key.
      {"removes the key that no record carries",
       [](Link& link) {
         const auto config = configFactory("ptp");
         const auto copy = link.share(config);
         config->intfConfigIs(tooLongIntf);
         giveUp(link, [&](int step) { config->ttlIs(U8(step + 1)); });
         config->intfConfigDel(tooLongIntf);
         config->ttlIs(9);
         link.drain();
         link.near.takeErrors();
         EXPECT_EQ(copy->ttl(), 9);
         EXPECT_EQ(copy->intfConfigSize(), 0U);
       }},
      {"removes the child whose port no record can introduce",
       [](Link& link) {
         const auto status = statusFactory("ptp");
         const auto copy = link.share(status);
         const auto port = portDSFactory(tooLongIntf, {});
         status->intfStatusIs(port);
         giveUp(link, [&](int step) { status->enabledIs(step % 2 == 0); });
         status->intfStatusDel(tooLongIntf);
         link.drain();
         link.near.takeErrors();
         EXPECT_EQ(copy->intfStatusSize(), 0U);
       }},
      {"puts right two flows that gave up at once",
       [](Link& link) {
         const auto first = statusFactory("first");
         const auto second = statusFactory("second");
         link.near->publish(first);
         link.near->publish(second);
         link.drain();
         first->aclStatusServiceIs(tooLong);
         second->aclStatusServiceIs(tooLong);
         for (int step = 0; step < 3; ++step) {
           first->enabledIs(step % 2 == 0);
           second->enabledIs(step % 2 == 0);
           link.stepForth();
         }
         EXPECT_EQ(link.near.takeErrors().size(), 8U);
         first->aclStatusServiceIs(Vek::Name("short"));
         second->aclStatusServiceIs(Vek::Name("short"));
       }},
      {"unpublishes the entity, puts it right and publishes it again",
       [](Link& link) {
         const auto status = statusFactory("ptp");
         link.share(status);
         status->aclStatusServiceIs(tooLong);
         giveUp(link, [&](int step) { status->enabledIs(step % 2 == 0); });
         link.near->unpublish(status);
         link.drain();
         status->aclStatusServiceIs(Vek::Name("short"));
         link.near->publish(status);
         link.drain();
         const auto copy = link.far.copy<Status>();
         ASSERT_TRUE(copy && copy->aclStatusService());
         EXPECT_EQ(copy->aclStatusService()->name(), Vek::Name("short"));
       }},
  };
  for (const Case& test : cases) {
    for (const SendMode mode : bothSendModes) {
      SCOPED_TRACE(std::string(test.what) + ", mode " + std::to_string(int(mode)));
      Link link({.sendMode = mode});
      test.run(link);
      restsAndFinishesClean(link);
    }
  }
}

}  // namespace

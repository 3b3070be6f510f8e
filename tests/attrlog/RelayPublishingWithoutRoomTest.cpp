// A relay publishes the copies that reach it onward as they arrive, on a stream whose output has no
// room. What a publication waiting for room owes the peer must come back down when the publication
// goes before its introduction, and a finish must end the stream however long a source goes on
// changing what the relay passes on.
#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

// What happens to the relay's partial copy of the status before its introduction onward.
enum class Before { nothing, relayUnpublishes, sourceUnpublishes, relayCloses, upstreamCut };

struct Case {
  const char* name;
  Before before;
  bool finishHere;            // the relay finishes the stream onward, else the last host does
  bool fullOnward = true;     // else the status is introduced onward at once
  bool keepsChanging = true;  // the port's source
};

class PublicationWithoutRoom : public testing::TestWithParam<Case> {};

// Two upstream links: one brings a port that keeps changing, the other a status. The relay
// publishes each root onward as it arrives; the status's publication waits for room. Whatever
// becomes of it, once the stream onward is finished it must close within a bounded number of
// steps, while the port's source goes on changing.
TEST_P(PublicationWithoutRoom, EndsTheFinishedStreamWhileASourceKeepsChanging) {
  const Case& c = GetParam();
  Link ports({.bufferLimit = 1});
  Link statuses({.bufferLimit = 1});
  Link onward({.bufferLimit = 1});
  for (Link* upstream : {&ports, &statuses}) {
    upstream->far->entityHandlerIs([&onward, upstream](const Ptr<Vek::Entity>& copy) {
      upstream->far.copies.push_back(copy);
      if (!copy->parent() && onward.near.stream && onward.near->isOpen()) {
        onward.near->publish(copy);
      }
    });
  }
  const auto changing = port("Et9");
  ports.near->publish(changing);
  drainBoth(ports, onward);
  ASSERT_EQ(onward.far.copies.size(), 1U);
  ASSERT_FALSE(onward.near->owesWhole());

  const auto status = statusFactory("ptp");
  status->intfStatusIs(port("Et0"))->maxForeignRecordsIs(6);
  status->intfStatusIs(port("Et1"))->maxForeignRecordsIs(7);
  statuses.near->publish(status);
  if (c.fullOnward) {
    onward.near->publish(defaultDSFactory());  // fills the output onward
  }
  deliverUpTo("orphan", statuses.near, statuses.far);
  const auto relayed = statuses.far.copy<Status>();
  ASSERT_TRUE(relayed);
  ASSERT_TRUE(onward.near->owesWhole()) << "the publication of the partial copy owes its word";

  switch (c.before) {
    case Before::nothing:
      break;
    case Before::relayUnpublishes:
      onward.near->unpublish(relayed);
      EXPECT_FALSE(onward.near->owesWhole());
      break;
    case Before::sourceUnpublishes:
      statuses.near->unpublish(status);
      statuses.drain();
      break;
    case Before::relayCloses:
      onward.near->close();
      onward.far->receiveEnd();
      EXPECT_FALSE(onward.near->owesWhole());
      break;
    case Before::upstreamCut:
      statuses.near->close();
      statuses.far->receiveEnd();
      statuses.far.takeErrors();
      break;
  }
  if (c.before != Before::relayCloses) {
    if (c.finishHere) {
      onward.near->finish();
    } else {
      onward.far->finish();
      onward.stepBack();
    }
  }
  int rounds = 0;
  for (; rounds < 500 && (onward.near->isOpen() || onward.far->isOpen()); ++rounds) {
    if (c.keepsChanging) {
      changing->minGptpResidenceTimeIs(U64(rounds) + 1);
    }
    ports.drain();
    statuses.drain();
    onward.stepForth();
    onward.stepBack();
  }
  EXPECT_FALSE(onward.near->isOpen()) << "after " << rounds << " rounds";
  EXPECT_FALSE(onward.far->isOpen()) << "after " << rounds << " rounds";
  EXPECT_FALSE(onward.near->owesWhole());
  EXPECT_EQ(ports.far.copy<PortDS>()->minGptpResidenceTime(), c.keepsChanging ? U64(rounds) : 0U);
  onward.far.takeErrors();
  onward.near.takeErrors();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PublicationWithoutRoom,
    testing::Values(Case{"Nothing_FinishHere", Before::nothing, true},
                    Case{"Nothing_PeerFinishes", Before::nothing, false},
                    Case{"RelayUnpublishes_FinishHere", Before::relayUnpublishes, true},
                    Case{"RelayUnpublishes_PeerFinishes", Before::relayUnpublishes, false},
                    Case{"SourceUnpublishes_FinishHere", Before::sourceUnpublishes, true},
                    Case{"SourceUnpublishes_PeerFinishes", Before::sourceUnpublishes, false},
                    Case{"RelayCloses", Before::relayCloses, true},
                    Case{"UpstreamCut_FinishHere", Before::upstreamCut, true},
                    Case{"UpstreamCut_PeerFinishes", Before::upstreamCut, false},
                    Case{"SourceUnpublishes_Room", Before::sourceUnpublishes, true, false},
                    Case{"UpstreamCut_Room", Before::upstreamCut, true, false},
                    Case{"SourceUnpublishes_NoChange", Before::sourceUnpublishes, true, true,
                         false},
                    Case{"UpstreamCut_NoChange", Before::upstreamCut, true, true, false},
                    Case{"UpstreamCut_Room_NoChange", Before::upstreamCut, true, false, false}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Trees

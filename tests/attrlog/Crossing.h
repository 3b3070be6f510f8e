// The stage of offers that cross: a host's status, relayed by a peer whose copy of it then comes
// anew from a source upstream. The relay offers that state on to the host, whose record names a
// data set of the relay's that the relay lets go meanwhile, so the host offers its references
// again: each end's offer is on its way to the other.
#pragma once

#include "tests/attrlog/Trees.h"

namespace Trees {

struct Crossing {
  /// What each end has sent as the offers cross.
  struct Offers {
    Bytes relays;
    Bytes hosts;
  };

  /// The host's status on the guest link, and `lent` data sets that the relay lends the host.
  explicit Crossing(std::size_t lent = 1) {
    relayed = guest.share(own);
    for (std::size_t i = 0; i < lent; ++i) {
      lentSets.push_back(defaultDSFactory());
      guest.far->publish(lentSets.back());
    }
    guest.drain();
    for (const auto& copy : guest.near.copies) {
      if (auto typed = Vek::dynamicCast<DefaultDS>(copy)) {
        borrowed.push_back(typed);
      }
    }
  }

  /// The host names the lent data set `which` as the relay lets it go. The first time, the relay
  /// also takes its copy over from a new source upstream, whose `tcTimestampMask` is 3, and
  /// offers that state on to the host.
  Offers cross(std::size_t which = 0) {
    own->defaultDSIs(borrowed.at(which));
    guest.far->unpublish(lentSets.at(which));
    if (!source) {
      upstream.far->takeOver(relayed);
      source = statusFactory("ptp");
      source->tcTimestampMaskIs(3);
      upstream.near->publish(source);
      upstream.drain();
    }
    Offers offers{.relays = guest.far.take(), .hosts = guest.near.take()};
    EXPECT_THAT(outline(offers.relays), testing::IsSupersetOf({"release", "passesOn"}));
    EXPECT_THAT(outline(offers.hosts), testing::Contains("260"));
    return offers;
  }

  /// The status's `tcTimestampMask` on the host, the relay and the source.
  void expectEveryTreeHolds(U32 mask) const {
    EXPECT_EQ(own->tcTimestampMask(), mask);
    EXPECT_EQ(relayed->tcTimestampMask(), mask);
    EXPECT_EQ(source->tcTimestampMask(), mask);
  }

  void expectNoErrors() {
    EXPECT_EQ(guest.near.takeErrors(), Errors{});
    EXPECT_EQ(guest.far.takeErrors(), Errors{});
    EXPECT_EQ(upstream.near.takeErrors(), Errors{});
    EXPECT_EQ(upstream.far.takeErrors(), Errors{});
  }

  Link guest;     // near: the status's host; far: the relay
  Link upstream;  // near: the source; far: the relay
  Ptr<Status> own = statusFactory("ptp");
  Ptr<Status> relayed;
  Ptr<Status> source;
  std::vector<Ptr<DefaultDS>> lentSets;
  std::vector<Ptr<DefaultDS>> borrowed;
};

}  // namespace Trees

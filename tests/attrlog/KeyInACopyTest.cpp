// An entity of the host's that stands in the peer's tree twice: once because the host put it in its
// copy of that tree, once because the peer put its own copy of it there. The host's reference
// counts wherever the peer's stands, so the entity stays on the stream when the host unpublishes
// it, and both ends go on naming one entity in both places.
#include <array>
#include <functional>

#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

/// The one key of the port status's foreign-master map, or null if it has none or more.
const ForeignMasterDS* onlyKeyOf(const IntfStatus& status) {
  auto member = status.foreignMasterDSIterator();
  return status.foreignMasterDSSize() == 1 ? member->fwkKey().ptr() : nullptr;
}

// Near is the peer, whose tree it is; far is the host of the foreign master record. The host keys
// Et2's map by its record in its copy, and the peer keys Et1's map by its copy of the record, in
// either order. Then the host unpublishes the record and changes it. Its own key in Et2 keeps the
// record on the stream, so both of the peer's maps are keyed by the peer's one copy of it, which
// has the host's change, and both of the host's maps by the record itself.
TEST(KeyInACopy, TheHostsKeyKeepsTheEntityWhereverThePeerNamesItInTheSameCopy) {
  for (const bool peerWritesLast : {true, false}) {
    SCOPED_TRACE(peerWritesLast);
    Link link;
    const Ptr<Status> tree = statusFactory("ptp");
    tree->intfStatusIs(port("Et1"));
    tree->intfStatusIs(port("Et2"));
    const Ptr<Status> copy = link.share(tree);
    const Ptr<ForeignMasterDS> master = foreignMasterDSFactory();
    link.far->publish(master);
    link.drain();
    const Ptr<ForeignMasterDS> borrowed = link.near.copy<ForeignMasterDS>();
    ASSERT_TRUE(borrowed);

    const std::function<void()> hostWrites = [&] {
      copy->intfStatus("Et2")->foreignMasterDSIs(master, false);
    };
    const std::function<void()> peerWrites = [&] {
      tree->intfStatus("Et1")->foreignMasterDSIs(borrowed, true);
    };
    for (const auto* write : peerWritesLast ? std::array{&hostWrites, &peerWrites}
                                            : std::array{&peerWrites, &hostWrites}) {
      (*write)();
      link.drain();
    }
    link.far->unpublish(master);
    link.drain();
    master->foreignMasterAnnounceMessagesIs(7);
    link.drain();

    EXPECT_EQ(onlyKeyOf(*copy->intfStatus("Et1")), master.ptr());
    EXPECT_EQ(onlyKeyOf(*copy->intfStatus("Et2")), master.ptr());
    EXPECT_EQ(onlyKeyOf(*tree->intfStatus("Et1")), borrowed.ptr());
    EXPECT_EQ(onlyKeyOf(*tree->intfStatus("Et2")), borrowed.ptr());
    EXPECT_EQ(borrowed->foreignMasterAnnounceMessages(), 7U);
    EXPECT_EQ(link.near.takeErrors(), Errors{});
    EXPECT_EQ(link.far.takeErrors(), Errors{});
  }
}

}  // namespace
}  // namespace Trees

// The peer keys a map of its own tree by its copy of a record of the host's. The host unpublishes
// that record while it adds keys to the same map in its copy of the tree, with its output full, so
// that the map is owed whole. The peer names its copy anew and sends the map again; once the bytes
// have drained, the host's copy must name the peer's record where the peer's tree does, or an
// error must say why not.
#include <utility>

#include "tests/attrlog/Lent.h"

namespace Trees {
namespace {

/// The announce messages of each key of the port status's foreign-master map, with its value.
std::multiset<std::pair<U32, bool>> entriesOf(const IntfStatus& status) {
  std::multiset<std::pair<U32, bool>> entries;
  for (auto member = status.foreignMasterDSIterator(); member; ++member) {
    entries.emplace(member->fwkKey()->foreignMasterAnnounceMessages(), member->value());
  }
  return entries;
}

// Near is the peer, whose tree it is and which has keyed Et1 by its copy of the host's record with
// the value true; far is the host, whose output is full after each record.
struct Unpublished : Lent {
  explicit Unpublished(std::size_t peersLimit) : Lent(peersLimit, 1) {}

  void unpublish() { link.far->unpublish(master); }
  void addKey() {
    farEt1().maxForeignRecordsIs(4);  // which fills the output
    farEt1().foreignMasterDSIs(added, false);
  }

  Ptr<ForeignMasterDS> added = foreignMasterDSFactory();
};

TEST(UnpublishedKey, TheHostsCopyNamesThePeersRecordAfterTheHostChangesTheMap) {
  using Steps = void (*)(Unpublished&);
  const struct {
    const char* what;
    Steps steps;
  } cases[] = {
      {"adds, then unpublishes",
       [](Unpublished& ends) {
         ends.addKey();
         ends.unpublish();
       }},
      {"unpublishes, then adds",
       [](Unpublished& ends) {
         ends.unpublish();
         ends.addKey();
       }},
      {"unpublishes, the release is read, then adds",
       [](Unpublished& ends) {
         ends.unpublish();
         deliverUpTo("release", ends.link.far, ends.link.near);
         ends.addKey();
       }},
  };
  for (const std::size_t peersLimit : {SIZE_MAX, std::size_t{1}}) {
    for (const auto& [what, steps] : cases) {
      SCOPED_TRACE(testing::Message() << what << " " << peersLimit);
      Unpublished ends(peersLimit);
      steps(ends);
      ends.link.drain();
      ends.master->foreignMasterAnnounceMessagesIs(7);
      ends.link.drain();

      const Errors peerErrors = ends.link.near.takeErrors();
      const Errors hostErrors = ends.link.far.takeErrors();
      if (peerErrors.empty() && hostErrors.empty()) {
        const std::multiset<std::pair<U32, bool>> peers = entriesOf(ends.nearEt1());
        EXPECT_EQ(peers.size(), 2U);
        EXPECT_EQ(entriesOf(ends.farEt1()), peers);
      }
    }
  }
}

}  // namespace
}  // namespace Trees

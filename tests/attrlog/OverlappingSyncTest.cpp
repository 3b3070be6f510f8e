// A relay whose two streams bring one collection in full at once: its peer has changed more keys
// than a stream counts, and sends the map whole, while the source's state of that map arrives.
#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

// The peer has named every member when the source's state begins the map at the relay, and ends
// its synchronisation before the state names them again. No host removes a member, so every host
// keeps them all.
TEST(OverlappingSync, MembersThatThePeerNamedBeforeTheSourcesStateBeganStayOnEveryHost) {
  const auto config = hwConfigWith({"Et1", "Et2", "Et3", "Et4"});
  const auto relayed = Link().share(config);
  Link onward({}, {.bufferLimit = 1});
  const auto last = onward.share(relayed);
  churn(*last, 300);  // which leaves the map as it was, and sends it whole
  deliverUpTo("begin 260", onward.far, onward.near);
  for (int member = 0; member < 4; ++member) {
    deliverUpTo("260", onward.far, onward.near);
  }

  Link link({.bufferLimit = 1});
  link.far->takeOver(relayed);
  link.near->publish(config);
  deliverUpTo("begin 260", link.near, link.far);
  deliverUpTo("end 260", onward.far, onward.near);
  drainBoth(link, onward);
  for (const auto& host : {config, relayed, last}) {
    EXPECT_EQ(keysOf(host->delayMechanismIterator()), (Keys{"Et1", "Et2", "Et3", "Et4"}));
  }
}

}  // namespace
}  // namespace Trees

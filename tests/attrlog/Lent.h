// An entity of the host's that the peer has put in a tree of its own, while the host holds a copy
// of that tree: the fixture of the tests of its release.
#pragma once

#include "tests/attrlog/Trees.h"

namespace Trees {

/// True if the record is a key of the map: the same entity, whatever it holds.
inline bool holds(const IntfStatus& status, const ForeignMasterDS& master) {
  for (auto member = status.foreignMasterDSIterator(); member; ++member) {
    if (member->fwkKey().ptr() == &master) {
      return true;
    }
  }
  return false;
}

/// What the ends have reported, in their order.
inline Errors errorsOf(std::initializer_list<End*> ends) {
  Errors errors;
  for (End* end : ends) {
    for (const std::string& error : end->takeErrors()) {
      errors.push_back(error);
    }
  }
  return errors;
}

// Near is the peer, whose tree it is; far is the host of the foreign master record, which the
// peer has put in its tree.
struct Lent {
  explicit Lent(std::size_t limit = SIZE_MAX) : Lent(limit, limit) {}
  Lent(std::size_t nearLimit, std::size_t farLimit)
      : link({.bufferLimit = nearLimit}, {.bufferLimit = farLimit}) {
    tree->intfStatusIs(port("Et1"));
    copy = link.share(tree);
    link.far->publish(master);
    link.drain();
    borrowed = link.near.copy<ForeignMasterDS>();
    tree->intfStatus("Et1")->foreignMasterDSIs(borrowed, true);
    link.drain();
  }

  IntfStatus& nearEt1() const { return *tree->intfStatus("Et1"); }
  IntfStatus& farEt1() const { return *copy->intfStatus("Et1"); }

  Link link;
  Ptr<Status> tree = statusFactory("ptp");
  Ptr<Status> copy;
  Ptr<ForeignMasterDS> master = foreignMasterDSFactory();
  Ptr<ForeignMasterDS> borrowed;
};

// Behind a relay. The source owns the tree, and the relay passes it on to the last host, which
// lends a foreign master record to the relay; the relay lends its copy on to the source, which keys
// the tree's port status Et1 by that.
struct LentBehindRelay {
  explicit LentBehindRelay(std::size_t limit)
      : fromSource({.bufferLimit = limit}, {.bufferLimit = limit}),
        onward({.bufferLimit = limit}, {.bufferLimit = limit}) {}

  void lend() {
    fromSource.far->entityHandlerIs([this](const Ptr<Vek::Entity>& copy) {
      fromSource.far.copies.push_back(copy);
      if (Vek::dynamicCast<Status>(copy)) {
        onward.near->publish(copy);
      }
    });
    onward.near->entityHandlerIs([this](const Ptr<Vek::Entity>& copy) {
      onward.near.copies.push_back(copy);
      if (Vek::dynamicCast<ForeignMasterDS>(copy)) {
        fromSource.far->publish(copy);
      }
    });
    tree->intfStatusIs(port("Et1"));
    fromSource.near->publish(tree);
    drain();
    relayed = fromSource.far.copy<Status>();
    last = onward.far.copy<Status>();
    ASSERT_TRUE(relayed && last);
    onward.far->publish(master);
    drain();
    const auto atSource = fromSource.near.copy<ForeignMasterDS>();
    ASSERT_TRUE(atSource);
    tree->intfStatus("Et1")->foreignMasterDSIs(atSource, true);
    drain();
    ASSERT_TRUE(holds(*last->intfStatus("Et1"), *master));
  }

  void drain() { drainBoth(fromSource, onward); }

  void expectNoErrors() {
    for (End* end : {&fromSource.near, &fromSource.far, &onward.near, &onward.far}) {
      EXPECT_EQ(end->takeErrors(), Errors{});
    }
  }

  Link fromSource;
  Link onward;
  Ptr<Status> tree = statusFactory("ptp");
  Ptr<Status> relayed;
  Ptr<Status> last;
  Ptr<ForeignMasterDS> master = foreignMasterDSFactory();
};

}  // namespace Trees

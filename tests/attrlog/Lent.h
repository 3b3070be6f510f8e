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

// Near is the peer, whose tree it is; far is the host of the foreign master record, which the
// peer has put in its tree.
struct Lent {
  explicit Lent(std::size_t limit = SIZE_MAX)
      : link({.bufferLimit = limit}, {.bufferLimit = limit}) {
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

}  // namespace Trees

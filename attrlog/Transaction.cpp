// Receiving a collection in full, by mark and sweep: the begin marker marks every member, each
// record unmarks its own, and the end marker removes the rest. A child is marked on its adapter, so
// each stream has marks of its own. A value is marked in its member object, for the stream whose
// synchronisation began first; another stream that begins the collection while that one is open,
// as a relay's do when a watcher's write crosses the host's answer or a peer's whole map crosses
// the source's state, keeps its marks in a list of its own. So each sweep removes only what its
// own peer has left out, and counts as that peer's change.
#include <Vek/NboAttrLog/Demuxer.h>
#include <Vek/NboAttrLog/Probes.h>
#include <Vek/ScopeExit.h>

#include <vector>

#include "attrlog/Schema.h"

namespace Ptp::AttrLog {
namespace {

using Vek::NboAttrLog::Probe;
using Vek::NboAttrLog::reach;

// A walk reads the collection at its start and at its end.
void countWalk(const Entity& entity) {
  countRead(entity);
  countRead(entity);
}

}  // namespace

void Adapter::handleAttrTransaction(AttributeId id, AttrTransactionType kind, unsigned /*number*/) {
  const Vek::Ptr<const Entity> target = rawNotifier();
  if (!target) {
    return;
  }
  const Vek::Ptr<Adapter> hold(this);
  const Slot* slot = schema_.find(id);
  if (hasAnyFlag(Flag::readOnlyProxy)) {
    if (slot && kind == AttrTransactionType::end) {
      answerWhole(*slot);  // what the peer has left out, it is to get back
    }
    refuseWrite(id);
  }
  if (slot && slot->members) {
    Kept kept;
    transact(*slot, kind, kept);
    requireNoneKept(kept);
  }
}

// A copy that may not write has no answer to give, and so owes none. The peer's sweep has removed
// each child that it left out, and it may have made new ones under their keys: only a child with
// its state brings its copy back. A synchronisation that is under way has passed members that the
// peer's sweep may have removed since, so the answer is another one after it.
void Adapter::answerWhole(const Slot& slot) {
  auto* owing = slot.members && !hasAnyFlag(Flag::readOnly) ? static_cast<Flow*>(scheduledFlowOut())
                                                            : nullptr;
  if (!owing) {
    return;
  }
  if (slot.shape == Shape::children) {
    slot.members->walk(entity(), nullptr, [&](const Place& place, Vek::PtrInterface& /*child*/) {
      defer(slot, place.key, Origin::answer);
      return true;
    });
  }
  owing->owe(slot);
  owing->restartWalk(slot);
}

void Adapter::syncModeIs(SyncMode mode) {
  StreamAdapter::syncModeIs(mode);
  const Vek::Ptr<Adapter> hold(this);
  transactAllCollections();
}

// A sync mode that arrives in a record opens or closes a synchronisation of everything.
void Adapter::transactAllCollections() {
  const Vek::Ptr<const Entity> target = rawNotifier();
  if (!target || !streamDemuxer() || !hasAnyFlag(Flag::entityReactorActive)) {
    return;
  }
  const AttrTransactionType kind =
      syncMode() == SyncMode::synchronising ? AttrTransactionType::begin : AttrTransactionType::end;
  Kept kept;
  for (const Slot& slot : schema_.slots) {
    if (slot.members) {
      transact(slot, kind, kept);
    }
  }
  requireNoneKept(kept);
}

void Adapter::transact(const Slot& slot, AttrTransactionType kind, Kept& kept) {
  // An observer may end the stream in mid-sweep, and no child has an adapter then.
  const Vek::Ptr<Entity> target = vekNotifierEntity();
  if (!target || !nboAttrLogOut()) {
    return;
  }
  if (slot.isKeyed()) {
    countWalk(*target);
  }
  if (kind == AttrTransactionType::begin) {
    const bool ownMarks = !slot.ownsEntities() && areMarksTaken(slot);
    flowIn().begin(slot.collection, ownMarks);
    if (ownMarks) {
      reach(Probe::keepsOwnMarks);
      if (!ownMarks_) {
        ownMarks_ = std::make_unique<std::map<unsigned, Unnamed>>();
      }
      (*ownMarks_)[slot.collection].clear();
    } else if (ownMarks_) {
      ownMarks_->erase(slot.collection);
    }
    markMembers(slot, true);
  } else if (kind == AttrTransactionType::end) {
    if (!flowIn().end(slot.collection)) {
      markMembers(slot, false);
    } else if (slot.isKeyed() && sweep(slot, kept)) {
      countWalk(*target);
    }
    if (ownMarks_) {
      ownMarks_->erase(slot.collection);
    }
  }
}

Adapter::Unnamed* Adapter::ownMarksOf(const Slot& slot) const {
  if (!ownMarks_) {
    return nullptr;
  }
  const auto own = ownMarks_->find(slot.collection);
  return own != ownMarks_->end() ? &own->second : nullptr;
}

// The members' own marks serve the first of the streams that synchronise the collection.
bool Adapter::areMarksTaken(const Slot& slot) {
  for (StreamAdapter* other = nullptr; (other = entity().streamAdapterAfter(other));) {
    if (other != this && other->flowIn().isOpen(slot.collection) &&
        !other->flowIn().keepsOwnMarks(slot.collection)) {
      return true;
    }
  }
  return false;
}

void Adapter::markMembers(const Slot& slot, bool marked) {
  slot.members->walk(entity(), nullptr, [&](const Place& /*place*/, Vek::PtrInterface& member) {
    markedIs(slot, member, marked);
    return true;
  });
}

void Adapter::markedIs(const Slot& slot, const Vek::PtrInterface& member, bool marked) {
  if (slot.ownsEntities()) {
    if (const auto adapter = adapterOf(static_cast<const Entity&>(member))) {
      adapter->flagIs(Flag::markedBySync, marked);
    }
  } else if (Unnamed* own = ownMarksOf(slot)) {
    if (marked) {
      own->emplace(&member, &member);
    } else {
      own->erase(&member);
    }
  } else {
    member.vekMarkedForDeletionIs(marked);
  }
}

bool Adapter::isCondemned(const Slot& slot, const Vek::PtrInterface& member) const {
  if (slot.ownsEntities()) {
    const auto adapter = adapterOf(static_cast<const Entity&>(member));
    return !adapter || adapter->hasAnyFlag(Flag::markedBySync);
  }
  const Unnamed* own = ownMarksOf(slot);
  return own ? own->contains(&member) : member.vekMarkedForDeletion();
}

// Only what is condemned at the start goes: an observer may put a removed member back, or change
// one whose turn has not come. A child that is not published to the peer stays, and is noted in
// `kept`. True if there was any.
bool Adapter::sweep(const Slot& slot, Kept& kept) {
  struct Condemned {
    Key key;
    Vek::Ptr<Vek::PtrInterface> member;
  };
  std::vector<Condemned> condemned;
  slot.members->walk(entity(), nullptr, [&](const Place& place, Vek::PtrInterface& member) {
    if (isCondemned(slot, member)) {
      condemned.push_back({place.key, &member});
    }
    return true;
  });
  for (const auto& [key, member] : condemned) {
    if (!rawNotifier() || member != slot.members->find(entity(), key)) {
      continue;
    }
    if (!refusesRemoval(slot, key)) {
      removeAsPeer(slot, key);
    } else if (const Entity* child = withheldChild(slot, key)) {
      kept.push_back(keptFromPeer(*child, key));
    }
  }
  return !condemned.empty();
}

// Every observer hears of the removal, except that this adapter does not send it back.
void Adapter::removeAsPeer(const Slot& slot, const Key& key) {
  ChildChange change{.slot = slot, .key = key};
  childChange_ = slot.ownsEntities() ? &change : nullptr;
  flagIs(Flag::entityReactorActive, true);
  const Vek::ScopeExit done([this] {
    childChange_ = nullptr;
    flagIs(Flag::entityReactorActive, false);
  });
  slot.members->remove(entity(), key);
}

}  // namespace Ptp::AttrLog

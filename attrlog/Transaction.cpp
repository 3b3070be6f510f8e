// Receiving a collection in full, by mark and sweep: the begin marker marks every member, each
// record unmarks its own, and the end marker removes the rest. A value is marked in its member
// object, a child on its adapter.
//
// A value's mark serves every stream of the entity. Two of a relay's streams can bring the same
// collection in full at once, as a watcher's write and the host's answer to it do, and then neither
// knows what the other has named: the marks are those of the latest begin marker, and a member that
// one stream has named before it may be swept at the other's end, and one that a stream has left
// out survives its end if the other has named it since. So each sweep of such a collection tells
// every peer, its own too, of what it removes, and each end of one sends its own peer the whole
// collection again.
#include <Vek/NboAttrLog/Demuxer.h>
#include <Vek/ScopeExit.h>

#include <vector>

#include "attrlog/Schema.h"

namespace Ptp::AttrLog {
namespace {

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
    Flow* owing = slot && slot->members && kind == AttrTransactionType::end
                      ? static_cast<Flow*>(scheduledFlowOut())
                      : nullptr;
    if (owing) {
      answerChildren(*slot);
      owing->owe(*slot);  // what the peer has left out, it is to get back
    }
    refuseWrite(id);
  }
  if (slot && slot->members) {
    transact(*slot, kind);
  }
}

// The peer's sweep has removed each child that it left out, and it may have made new ones under
// their keys: only a child with its state brings its copy back.
void Adapter::answerChildren(const Slot& slot) {
  if (slot.shape != Shape::children) {
    return;
  }
  slot.members->walk(entity(), nullptr, [&](const Place& place, Vek::PtrInterface& /*child*/) {
    defer(slot, place.key, Origin::answer);
    return true;
  });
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
  for (const Slot& slot : schema_.slots) {
    if (slot.members) {
      transact(slot, kind);
    }
  }
}

void Adapter::transact(const Slot& slot, AttrTransactionType kind) {
  // An observer may end the stream in mid-sweep, and no child has an adapter then.
  const Vek::Ptr<Entity> target = vekNotifierEntity();
  if (!target || !nboAttrLogOut()) {
    return;
  }
  if (slot.isKeyed()) {
    countWalk(*target);
  }
  if (kind == AttrTransactionType::begin) {
    flowIn().begin(slot.collection);
    if (!slot.ownsEntities()) {
      overlapOthers(slot);
    }
    markMembers(slot, true);
  } else if (kind == AttrTransactionType::end) {
    // The marks of an overlapped collection still serve the other stream.
    const bool isShared = flowIn().isOverlapped(slot.collection);
    if (!flowIn().end(slot.collection)) {
      if (!isShared) {
        markMembers(slot, false);
      }
    } else if (slot.isKeyed() && sweep(slot, isShared)) {
      countWalk(*target);
    }
    if (Flow* owing = isShared ? static_cast<Flow*>(scheduledFlowOut()) : nullptr) {
      owing->owe(slot);  // what the other stream has named, this one's peer may have left out
    }
  }
}

void Adapter::overlapOthers(const Slot& slot) {
  for (StreamAdapter* other = nullptr; (other = entity().streamAdapterAfter(other));) {
    if (other != this && other->flowIn().isOpen(slot.collection)) {
      other->flowIn().overlap(slot.collection);
      flowIn().overlap(slot.collection);
    }
  }
}

void Adapter::markMembers(const Slot& slot, bool marked) {
  slot.members->walk(entity(), nullptr, [&](const Place& /*place*/, Vek::PtrInterface& member) {
    markedIs(slot, member, marked);
    return true;
  });
}

void Adapter::markedIs(const Slot& slot, Vek::PtrInterface& member, bool marked) {
  if (!slot.ownsEntities()) {
    member.vekMarkedForDeletionIs(marked);
  } else if (const auto adapter = adapterOf(static_cast<Entity&>(member))) {
    adapter->flagIs(Flag::markedBySync, marked);
  }
}

bool Adapter::isCondemned(const Slot& slot, Vek::PtrInterface& member) const {
  if (!slot.ownsEntities()) {
    return member.vekMarkedForDeletion();
  }
  const auto adapter = adapterOf(static_cast<Entity&>(member));
  return !adapter || adapter->hasAnyFlag(Flag::markedBySync);
}

// Only what is condemned at the start goes: an observer may put a removed member back, or change
// one whose turn has not come. A child kept from the peer stays, and the host hears of each once
// the sweep is done, as it would of a removal record. True if there was any.
bool Adapter::sweep(const Slot& slot, bool tellsPeer) {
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
  std::vector<Vek::AttrLogEntityException> kept;
  for (const auto& [key, member] : condemned) {
    if (!rawNotifier() || member != slot.members->find(entity(), key)) {
      continue;
    }
    if (!refusesRemoval(slot, key)) {
      if (tellsPeer) {
        slot.members->remove(entity(), key);
      } else {
        removeAsPeer(slot, key);
      }
    } else if (const Entity* child = withheldChild(slot, key)) {
      kept.push_back(keptFromPeer(*child, key));
    }
  }
  for (const Vek::AttrLogEntityException& error : kept) {
    if (Vek::NboAttrLog::Demuxer* demuxer = streamDemuxer()) {
      demuxer->report(error);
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

// Children on the attribute log. A parent's instantiation record carries the child's constructor
// argument and the identifier of its adapter; the child's own records follow under that.
#include <Vek/Exception.h>
#include <Vek/NboAttrLog/Demuxer.h>
#include <Vek/NboAttrLog/Probes.h>
#include <Vek/ScopeExit.h>

#include "attrlog/Schema.h"

namespace Ptp::AttrLog {

using Vek::NboAttrLog::Probe;
using Vek::NboAttrLog::reach;

// The bits that describe the record being applied to the parent stay with the parent, and so does
// the host's hold on its sending, which only the parent's own flags lift.
Adapter::Vek_BitSet Adapter::childFlags() const {
  constexpr U32 unassigned = 0x1c00;  // nothing here reads these, but they are never passed on
  constexpr U32 notInherited = Flag::receiving | Flag::sendSuspended | unassigned;
  return vek_bitSet() & Vek_BitSet::notificationBitMask() & ~notInherited;
}

Vek::Ptr<Adapter::VekNboAttrLogSa> Adapter::adapterOf(const Entity& other) const {
  return nboAttrLogOut() ? const_cast<Entity&>(other).vekNboAttrLogSa(nboAttrLogOut()) : nullptr;
}

// A child that is on the stream keeps its flags, or a record of the peer's could widen its rights.
Vek::Ptr<Adapter::VekNboAttrLogSa> Adapter::mountChild(Entity& child) {
  Vek::Ptr<VekNboAttrLogSa> adapter = adapterOf(child);
  if (!adapter || !adapter->isChild()) {
    adapter = child.vekNboAttrLogSaIs(childFlags(), 1, nboAttrLogOut(), msgChannel());
    adapter->vekOnInit();
  }
  adapter->flagIs(streamDemuxer()->exposure().flagsOf(child), true);
  return adapter;
}

void Adapter::requireChild(const Slot& slot, const Entity& child) const {
  if (child.parent() != rawNotifier() || child.parentAttrId() != slot.id) {
    throw Vek::AttrLogEntityException("the entity is not a child of this attribute");
  }
}

// A child that is announced as it is created has its defaults on both sides. One that is announced
// late may have changed, or may meet an older child of its key on the peer. One that is only named
// again is in step, and its state would cross the peer's writes; unless the peer has asked for it.
void Adapter::writeChild(const Slot& slot, const Key& key, Entity& child, Origin origin) {
  requireChild(slot, child);
  if (withholds(&child)) {
    return;
  }
  const auto adapter = mountChild(child);
  const Flow::Mark* mark = flow() ? flow()->markOf(slot, key) : nullptr;
  if (adapter->isAnnounced()) {
    const bool isAnswer = origin == Origin::answer || (mark && mark->cause == Flow::Cause::answer);
    announceChild(slot, *adapter, isAnswer ? Follows::state : Follows::nothing);
    return;
  }
  // The source's child may be arriving at a relay, and would mix with the new one there.
  if (mark && mark->wasRemoved && hasUnifiedEntityId()) {
    writeMember(slot, key, nullptr, origin);
  }
  const bool isLate = origin != Origin::change || syncMode() == SyncMode::synchronising ||
                      (flow() && flow()->owes(slot, key)) ||
                      Vek::NboAttrLog::Transfer::isExpected(child);
  announceChild(slot, *adapter, isLate ? Follows::state : Follows::nothing);
}

void Adapter::oweChild(const Entity& child) {
  const Slot* slot = schema_.find(child.parentAttrId());
  const auto adapter = adapterOf(child);
  if (slot && slot->ownsEntities() && isAnnounced() && rawNotifier() &&
      !hasAnyFlag(Flag::sendSuspended | Flag::readOnly) && !(adapter && adapter->isChild())) {
    defer(*slot, slot->members->keyOf(child), Origin::change);
  }
}

Vek::Ptr<Adapter::VekNboAttrLogSa> Adapter::childAdapterIs(AttributeId id, Vek_BitSet flags,
                                                           Entity* child, unsigned number,
                                                           Vek::PtrInterface* owner) {
  const Slot* slot = schema_.find(id);
  if (!slot || !slot->ownsEntities() || !child || !isAnnounced() || !rawNotifier()) {
    throw Vek::AttrLogEntityException("a child needs its parent's adapter on the stream");
  }
  requireChild(*slot, *child);
  Vek::Ptr<VekNboAttrLogSa> adapter =
      child->vekNboAttrLogSaIs(flags, number, nboAttrLogOut(), owner);
  adapter->vekOnInit();
  announceChild(*slot, *adapter, Follows::nothing);
  return adapter;
}

void Adapter::announceChild(const Slot& slot, VekNboAttrLogSa& adapter, Follows follows) {
  // A full synchronisation must name every child, or its end marker removes the peer's copy.
  if (adapter.isAnnounced() && adapter.hasAnyFlag(Flag::noInstantiationRecord) &&
      !(flow() && flow()->progress(slot).walking)) {
    return;
  }

  const Key argument = slot.members->argumentOf(*adapter.rawNotifier());
  const U64 identifier = identifierOf(argument.entity.ptr(), Room::notNeeded);
  Vek::NboAttrLog::MsgHeader head = header(slot.id);
  head.auxiliary = Vek::NboAttrLog::MsgHeader::instantiation;
  Out& out = *nboAttrLogOut();
  writeRecord(out, head, [&] {
    if (slot.members->argumentEntity) {
      out << identifier;
    } else {
      out << argument.text;
    }
    out << adapter.entityId();
    if (follows != Follows::nothing) {
      out << static_cast<U8>(follows);
    }
  });
  doFixChildFlags(adapter);
  if (follows != Follows::nothing) {
    adapter.transfer().beginSending();
  }
}

Vek::Ptr<Adapter::VekNboAttrLogSa> Adapter::childAdapterDel(Entity* child) {
  Vek::Ptr<VekNboAttrLogSa> adapter = child ? adapterOf(*child) : nullptr;
  if (adapter) {
    adapter->doRemountSelf(nullptr);
  }
  return adapter;
}

void Adapter::unmountChildren(const Vek::Ptr<Out>& output) {
  const Vek::Ptr<const Entity> parent = rawNotifier();
  if (!parent || !output) {
    return;
  }
  Vek::NboAttrLog::Demuxer* demuxer = demuxFor(output->reverseLog());
  for (const Slot& slot : schema_.slots) {
    if (!slot.ownsEntities()) {
      continue;
    }
    if (!slot.isKeyed()) {
      countRead(*parent);
    }
    slot.members->walk(*parent, nullptr, [&](const Place& /*place*/, Vek::PtrInterface& child) {
      if (slot.isKeyed()) {
        countRead(*parent);
      }
      if (demuxer) {
        demuxer->exposure().noteParentLeaves(static_cast<Entity&>(child));
      }
      for (const auto& adapter : static_cast<Entity&>(child).streamAdapters()) {
        if (adapter->nboAttrLogOut() == output && adapter->isChild()) {
          adapter->doRemountSelf(nullptr);
        }
      }
      return true;
    });
  }
}

void Adapter::readChild(const Slot& slot, In& in, bool apply, std::size_t keyEnd) {
  const Key argument = readKey(slot, in, slot.members->readArgument);
  if (keyEnd != 0) {
    if (keyEnd < in.position()) {
      throw Vek::AttrLogFormatException("wrapper record whose key ends before it does");
    }
    in.positionIs(keyEnd);
  }
  ChildChange change{.slot = slot, .key = {}, .in = &in, .identifierAt = in.position()};
  if (slot.shape == Shape::children) {
    change.key.text = argument.text;
  }
  if (!apply) {
    answer(slot, change.key);
    return;
  }

  auto* existing = static_cast<Entity*>(slot.members->find(entity(), change.key));
  if (keepsOwnChild(slot, change.key, argument)) {
    reach(Probe::keepsOwnChild);
    return;
  }
  if (withholds(existing)) {
    return;
  }
  if (existing) {
    markedIs(slot, *existing, false);  // whatever becomes of the record
  }
  // A single child that is about to be replaced does not count as read.
  if (slot.isKeyed() || (existing && existing->name() == argument.text)) {
    countRead(entity());
  }
  const Vek::EntityId id = in.nextEntityId();
  requireFreeIdentifier(id, existing);
  if (existing) {
    change.former = existing;  // a new one may take its place, and its adapter leave
    change.owed = owedBy(*existing, id);
  }
  change.follows = Vek::NboAttrLog::Transfer::nextFollows(in);
  if (existing && change.follows == Follows::nothing && hasAnyFlag(Flag::readOnly)) {
    // A copy that may not write cannot send the peer the state of a child that it had before, so
    // the peer's child, which has its defaults, takes its place.
    if (const auto adapter = adapterOf(*existing); !adapter || !adapter->isAnnounced()) {
      reach(Probe::takesDefaults);
      removeAsPeer(slot, change.key);
      existing = nullptr;
    }
  }
  Vek::Ptr<Entity> child;
  try {
    const Vek::Expect scope(Vek::Exception::Id::nameInUse);
    child = createAsPeer(change, argument);
  } catch (const Vek::NameInUseException&) {
    removeAsPeer(slot, change.key);
    if (rawNotifier() && keepsOwnChild(slot, change.key, argument)) {
      reach(Probe::putsChildBack);
      return;  // an observer has put one back
    }
    // Outside a state, an observer that has put a child of another argument back as it heard of
    // the removal has written after the peer's record: its child stands, and goes to the peer as
    // its own change does, and the peer's would only meet it again.
    if (const auto* putBack = rawNotifier()
                                  ? static_cast<Entity*>(slot.members->find(entity(), change.key))
                                  : nullptr;
        putBack && slot.members->argumentOf(*putBack).entity != argument.entity) {
      reach(Probe::putsChildBack);
      return;
    }
    child = createAsPeer(change, argument);
  }
  if (!change.bound) {
    if (!streamDemuxer()) {
      return;  // an observer has ended the stream, which has nothing to bind the child to
    }
    throw Vek::AttrLogEntityException("the child could not be bound to its identifier");
  }
  if (child.ptr() == existing && change.follows != Follows::nothing) {
    oweUnchangedWrite(slot, change.key);  // the peer has made it anew
  } else if (child.ptr() != existing && flow()) {
    flow()->dropAnswer(slot, change.key);  // it told of the child that the peer's has replaced
  }
  if (slot.isKeyed()) {
    child->vekMarkedForDeletionIs(false);
  }
  channelModeIs(*this, Vek::MsgChannel::Mode::linking);
}

// The peer names the child anew under the identifier that it has, when it names its argument anew:
// it is the same child, made anew here since its argument is part of it. The values and the maps
// keyed by entities that this side owes of it are there alone, and the new one takes them over,
// and owes them.
const Flow* Adapter::owedBy(const Entity& child, Vek::EntityId id) const {
  const auto* keeper = dynamic_cast<const Adapter*>(adapterOf(child).ptr());
  return keeper && keeper->entityId() == id ? keeper->flow() : nullptr;
}

template <class Write>
std::vector<U8> Adapter::bytesOf(const Write& write) {
  Out written;
  write(written);
  return {written.pending().begin(), written.pending().end()};
}

template <class Read>
void Adapter::copyValue(const Slot& slot, bool asPeers, std::vector<U8> bytes, const Read& read) {
  In in;
  in.bodyIs(bytes);
  if (!asPeers) {
    read(in);
    return;
  }
  flagIs(Flag::entityReactorActive, true);  // as when the reader applies the peer's record
  flowInAttributeIs(slot.id);
  const Vek::ScopeExit done([this] {
    flagIs(Flag::entityReactorActive, false);  // the value may have been in place already
    flowInAttributeIs(0);
  });
  read(in);
}

// A map that is owed whole is taken over whole, as it would have been sent; the state that follows
// leaves alone what is owed then. Without what is owed, every value and map is the peer's, and each
// is read as the peer's record would be: the reader's flag silences it on this stream, where
// nothing owes it. Another stream that announces the child later sends it with the child's state.
void Adapter::takeValues(const Entity& from, const Flow* owed) {
  for (const Slot& slot : schema_.slots) {
    if (slot.shape == Shape::value && !slot.isArgument && (!owed || owed->bit(slot))) {
      copyValue(slot, !owed, bytesOf([&](Out& out) { slot.write(out, from); }),
                [&](In& in) { slot.read(*this, in, &entity()); });
    } else if (slot.shape == Shape::referenceMap && (!owed || owed->owesAnything(slot))) {
      const Members& members = *slot.members;
      members.walk(from, nullptr, [&](const Place& place, Vek::PtrInterface& member) {
        copyValue(slot, !owed, bytesOf([&](Out& out) { members.writeValue(out, member); }),
                  [&](In& in) { members.readValue(*this, in, &entity(), place.key); });
        return true;
      });
      if (owed) {
        defer(slot, noKey, Origin::change);
      }
    }
  }
  if (owed && flow() && transfer().isArriving()) {
    flow()->beginKeeping();
  }
}

// Only a map keyed by entities can hold the peer's key against the peer's state: one that the host
// has changed is owed whole, and keeps every key from the state. A reference that the host has set
// is its own, and a child whose argument it is comes anew. A synchronisation of the map may be on
// its way, and the key that takes the former's place goes, as it would have, unless the peer names
// it. The former key leaves before the copy comes, so that what observers write as they hear of the
// copy stands. This side's own synchronisation of the map, if one has begun, would have named the
// former key, and may have passed the copy's place: it goes again. Observers that hear of either
// key may remove this copy or end the stream, and then nothing is left to key anew.
void Adapter::keyAnew(const Entity& former, const Entity& copy) {
  const Vek::Ptr<Adapter> hold(this);
  const Vek::Ptr<const Entity> target = rawNotifier();
  const auto stands = [&] { return target && rawNotifier() == target.ptr() && nboAttrLogOut(); };
  for (const Slot& slot : schema_.slots) {
    // Any copy that borrows the entity may be asked, and its maps may be keyed by another class.
    const Vek::PtrInterface* member = stands() && slot.shape == Shape::referenceMap
                                          ? memberUnder(*slot.members, entity(), Key(&former))
                                          : nullptr;
    if (member) {
      const bool isSwept = isCondemned(slot, *member) && !slot.members->find(entity(), Key(&copy));
      if (Flow* owing = flow()) {
        owing->restartWalk(slot);
      }
      std::vector<U8> value = bytesOf([&](Out& out) { slot.members->writeValue(out, *member); });
      removeAsPeer(slot, Key(&former));
      if (!stands()) {
        return;
      }
      copyValue(slot, true, std::move(value),
                [&](In& in) { slot.members->readValue(*this, in, &entity(), Key(&copy)); });
      if (const Vek::PtrInterface* added =
              stands() ? slot.members->find(entity(), Key(&copy)) : nullptr;
          isSwept && added) {
        markedIs(slot, *added, true);
      }
    }
  }
}

// The peer may bring a new identifier of its own, or repeat the one that the key's child has.
void Adapter::requireFreeIdentifier(Vek::EntityId id, const Entity* existing) const {
  const StreamAdapter* holder = streamDemuxer() ? streamDemuxer()->reactor(id) : nullptr;
  const bool isFree = holder ? existing && holder->rawNotifier() == existing && holder->isChild()
                             : id.isForeign() && !id.isReserved();
  if (!isFree) {
    throw Vek::AttrLogEntityException("instantiation record with an identifier that is not free");
  }
}

// A new child is bound as its creation reaches this adapter's writer, before the host's observers
// can change it. Finding an existing child tells no one, so that one is bound here.
Vek::Ptr<Entity> Adapter::createAsPeer(ChildChange& change, const Key& argument) {
  if (!rawNotifier()) {
    throw Vek::AttrLogEntityException("the adapter has lost its entity");
  }
  childChange_ = &change;
  flagIs(Flag::entityReactorActive, true);
  const Vek::ScopeExit done([this] { childChange_ = nullptr; });
  const Vek::NboAttrLog::Transfer::Making making(entity(), change.follows);
  Vek::Ptr<Entity> child = change.slot.members->create(entity(), argument);
  if (childChange_) {
    change.isNew = false;
    sendKey(change.slot, change.key, Origin::change);
  }
  return child;
}

// True if this is the change that the peer has ordered, which must not be sent back.
bool Adapter::takesUpChildChange(const Slot& slot, const Key& key, Entity* child) {
  if (!childChange_ || &childChange_->slot != &slot || childChange_->key != key) {
    return false;
  }
  ChildChange& change = *std::exchange(childChange_, nullptr);
  flagIs(Flag::entityReactorActive, false);
  noteChange();
  if (!slot.isKeyed()) {
    countRead(entity());
  }
  if (child && change.in && streamDemuxer()) {
    bindChild(change, *child);
  }
  return true;
}

void Adapter::bindChild(ChildChange& change, Entity& child) {
  const auto adapter = mountChild(child);
  const Vek::EntityId formerId = adapter->entityId();
  const bool wasAnnounced = adapter->isAnnounced();
  const bool wasExpected = adapter->transfer().isArriving();
  change.in->positionIs(change.identifierAt);
  adapter->doEntityIdIs(change.in->nextEntityId(), *streamDemuxer(), true);
  adapter->flagIs(Flag::markedBySync, false);
  if (!entityId().isOdd()) {
    change.in->positionIs(change.identifierAt);
    change.in->replaceNextEntityId(entityId());
  }
  change.bound = true;
  if (change.isNew) {
    streamDemuxer()->noteIntroduced(child);
    const auto argumentEntity = change.slot.members->argumentEntity;
    if (const Entity* argument = argumentEntity ? argumentEntity(child) : nullptr) {
      streamDemuxer()->exposure().noteReference(*adapter, *argument, Author::peer);  // the child's
    }
  }

  Vek::NboAttrLog::Transfer& passage = adapter->transfer();
  if (!wasAnnounced) {
    passage.introduce(change.follows, change.isNew);
    // Before the host's observers hear of the new child, whose changes come later. One that a
    // state makes anew in place of another starts from what that one held: the state may end
    // before the new one's own comes, and its defaults, passed on as its state, would undo that.
    const bool inState = transfer().isArriving() && !transfer().bringsWrite();
    if (auto* taker = dynamic_cast<Adapter*>(adapter.ptr());
        taker && change.former && change.former != &child &&
        (change.owed || (change.isNew && change.follows != Follows::nothing && inState))) {
      taker->takeValues(*change.former, change.owed.ptr());
    }
    if (!change.isNew && !wasExpected && change.follows == Follows::nothing) {
      reach(Probe::sendsChildAgain);
      passage.sendAgain();  // the peer takes it to have its defaults
    }
  } else if (adapter->entityId() != formerId) {
    passage.replace(change.follows);
  }
}

}  // namespace Ptp::AttrLog

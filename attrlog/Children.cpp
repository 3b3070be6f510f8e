// Children on the attribute log. A parent's instantiation record carries the child's constructor
// argument and the identifier of its adapter; the child's own records follow under that.
#include <Vek/Exception.h>
#include <Vek/NboAttrLog/Demuxer.h>
#include <Vek/ScopeExit.h>

#include "attrlog/Schema.h"

namespace Ptp::AttrLog {

// The bits that describe the record being applied to the parent stay with the parent.
Adapter::Vek_BitSet Adapter::childFlags() const {
  constexpr U32 unassigned = 0x1c00;  // nothing here reads these, but they are never passed on
  constexpr U32 notInherited = Flag::receiving | unassigned;
  return vek_bitSet() & Vek_BitSet::notificationBitMask() & ~notInherited;
}

// A child that is announced as it is created has its defaults on both sides. One that is announced
// late may have changed, or may meet an older child of its key on the peer.
void Adapter::writeChild(const Slot& slot, const Key& key, Entity& child) {
  const auto adapter = announceChild(slot, childFlags(), child, 1, msgChannel());
  if (syncMode() == SyncMode::synchronising || hasAnyFlag(Flag::flowOutRunning) ||
      (flow() && flow()->owes(slot, key))) {
    adapter->doThis();
  }
}

Vek::Ptr<Adapter::VekNboAttrLogSa> Adapter::childAdapterIs(AttributeId id, Vek_BitSet flags,
                                                           Entity* child, unsigned number,
                                                           Vek::PtrInterface* owner) {
  const Slot* slot = schema_.find(id);
  if (!slot || !slot->ownsEntities() || !child || !isAnnounced() || !rawNotifier()) {
    throw Vek::AttrLogEntityException("a child needs its parent's adapter on the stream");
  }
  return announceChild(*slot, flags, *child, number, owner);
}

Vek::Ptr<Adapter::VekNboAttrLogSa> Adapter::announceChild(const Slot& slot, Vek_BitSet flags,
                                                          Entity& child, unsigned number,
                                                          Vek::PtrInterface* owner) {
  if (child.parent() != rawNotifier() || child.parentAttrId() != slot.id) {
    throw Vek::AttrLogEntityException("the entity is not a child of this attribute");
  }
  Vek::Ptr<VekNboAttrLogSa> adapter =
      child.vekNboAttrLogSaIs(flags, number, nboAttrLogOut(), owner);
  adapter->vekOnInit();
  // A full synchronisation must name every child, or its end marker removes the peer's copy.
  const bool isWalking = flow() && flow()->progress(slot).walking;
  if (adapter->isAnnounced() && adapter->hasAnyFlag(Flag::noInstantiationRecord) && !isWalking) {
    return adapter;
  }

  const Key argument = slot.members->argumentOf(child);
  const U64 identifier = identifierOf(argument.entity.ptr(), true);
  Vek::NboAttrLog::MsgHeader head = header(slot.id);
  head.auxiliary = Vek::NboAttrLog::MsgHeader::instantiation;
  Out& out = *nboAttrLogOut();
  writeRecord(out, head, [&] {
    if (slot.members->argumentIsEntity) {
      out << identifier;
    } else {
      out << argument.text;
    }
    out << adapter->entityId();
  });
  doFixChildFlags(*adapter);
  return adapter;
}

Vek::Ptr<Adapter::VekNboAttrLogSa> Adapter::childAdapterDel(Entity* child) {
  Vek::Ptr<VekNboAttrLogSa> adapter =
      child && nboAttrLogOut() ? child->vekNboAttrLogSa(nboAttrLogOut()) : nullptr;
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
  const Key argument = slot.members->readArgument(*this, in);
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
    sendKey(slot, change.key, Origin::change);
    return;
  }

  const auto* existing = static_cast<Entity*>(slot.members->find(entity(), change.key));
  // A single child that is about to be replaced does not count as read.
  if (slot.isKeyed() || (existing && existing->name() == argument.text)) {
    countRead(entity());
  }
  requireFreeIdentifier(in.nextEntityId(), existing);
  Vek::Ptr<Entity> child;
  try {
    const Vek::Expect scope(Vek::Exception::Id::nameInUse);
    child = createAsPeer(change, argument);
  } catch (const Vek::NameInUseException&) {
    removeAsPeer(slot, change.key);
    child = createAsPeer(change, argument);
  }
  if (!change.bound) {
    throw Vek::AttrLogEntityException("the child could not be bound to its identifier");
  }
  if (slot.isKeyed()) {
    child->vekMarkedForDeletionIs(false);
  }
  channelModeIs(*this, Vek::MsgChannel::Mode::linking);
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
  Vek::Ptr<Entity> child = change.slot.members->create(entity(), argument);
  if (childChange_) {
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
  if (!slot.isKeyed()) {
    countRead(entity());
  }
  if (child && change.in && streamDemuxer()) {
    bindChild(change, *child);
  }
  return true;
}

void Adapter::bindChild(ChildChange& change, Entity& child) {
  const auto adapter = child.vekNboAttrLogSaIs(childFlags(), 1, nboAttrLogOut(), msgChannel());
  change.in->positionIs(change.identifierAt);
  adapter->doEntityIdIs(change.in->nextEntityId(), *streamDemuxer(), true);
  if (!entityId().isOdd()) {
    change.in->positionIs(change.identifierAt);
    change.in->replaceNextEntityId(entityId());
  }
  change.bound = true;
}

}  // namespace Ptp::AttrLog

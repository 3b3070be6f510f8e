// The reader: applies one incoming record through the entity's own operations, or answers it with
// the current value. A record is read to its last item before anything changes.
#include <Vek/Dir.h>
#include <Vek/Exception.h>
#include <Vek/NboAttrLog/Demuxer.h>
#include <Vek/NboAttrLog/Probes.h>
#include <Vek/ScopeExit.h>
#include <Vek/VekType.h>

#include <algorithm>
#include <functional>

#include "attrlog/Schema.h"

namespace Ptp::AttrLog {
namespace {

using Vek::NboAttrLog::Probe;
using Vek::NboAttrLog::reach;

/// What a wrapper record holds.
struct Wrapped {
  AttributeId id;
  std::size_t keyEnd;  // a position in the input, or 0
};

bool isWrapper(const Schema& schema, AttributeId id) {
  return (id == Vek::AttributeIds::wrapper || id == -Vek::AttributeIds::wrapper) &&
         std::any_of(schema.slots.begin(), schema.slots.end(), std::mem_fn(&Slot::ownsEntities));
}

/// Leaves the input at the body of the first candidate that is a child's record.
Wrapped unwrap(const Schema& schema, AttributeId id, In& in) {
  constexpr std::size_t word = 4;
  const std::size_t origin = in.position();
  const std::size_t size = in.remaining();
  const std::size_t candidatesEnd = in.nextU16();
  const std::size_t keyEnd = in.nextU16();
  if (candidatesEnd < word || candidatesEnd % word != 0 || candidatesEnd > size) {
    throw Vek::AttrLogFormatException("wrapper record with a bad list of candidates");
  }
  while (in.position() < origin + candidatesEnd) {
    const AttributeId candidate = in.nextS32();
    if (const Slot* slot = schema.findForRecord(candidate); slot && slot->ownsEntities()) {
      id = candidate;
      in.positionIs(origin + candidatesEnd);
    }
  }
  if (id > 0) {
    in.nextU32();
  }
  return {id, keyEnd == 0 ? 0 : origin + keyEnd};
}

}  // namespace

void Adapter::handleAttrDeserialization(AttributeId id, DeserializationOptions options,
                                        unsigned number, const Vek::Ptr<In>& in) {
  const Vek::Ptr<const Entity> target = rawNotifier();
  if (!target) {
    return;
  }
  if (in) {
    if (id == Vek::AttributeIds::syncMode) {
      requirePeerMayWrite(id);  // it is applied, however it comes
    }
    readRecord(id, options, number, *in, in);
    return;
  }
  In* reverse = nboAttrLogOut() ? nboAttrLogOut()->reverseLog().ptr() : nullptr;
  if (!reverse) {
    return;
  }
  if (hasAnyFlag(Flag::entityReactorActive)) {
    Vek::throwInternalException("entity reactor is already active");
  }
  if (hasAnyFlag(Flag::readOnlyProxy)) {
    const Slot* slot = schema_.findForRecord(id);
    try {
      if (id != Vek::AttributeIds::syncMode) {
        readRecord(id, options, number, *reverse, Vek::Ptr<In>(reverse));
      }
    } catch (...) {
      answerUnread(slot);
      throw;
    }
    if (slot && slot->shape == Shape::queue) {
      sendAttribute(schema_.windowOf(*slot), Origin::answer);  // which the member has moved
    }
    refuseWrite(id);
  }
  const Vek::NboAttrLog::Transfer::Passing passing(*this, id);
  flagIs(Flag::entityReactorActive, true);
  const Vek::ScopeExit done([this] {
    flagIs(Flag::entityReactorActive, false);
    flowInAttributeIs(0);
  });
  if (const Slot* slot = schema_.find(id); slot && !slot->members) {
    flowInAttributeIs(id);
    const bool keeps = keepsOwn(*slot, noKey);
    const U32 version = entity().version();
    slot->read(*this, *reverse, keeps ? nullptr : &entity());
    if (!keeps && entity().version() == version) {
      oweUnchangedWrite(*slot, noKey);
    }
    if (!keeps && namesFormerId()) {
      answer(*slot, noKey);
    }
  } else {
    readRecord(id, options, number, *Vek::Ptr<In>(reverse), in);
  }
}

// A peer's write that finds its value in place is still a write. It must be kept from a state that
// another stream of a relay is bringing, and it saves its member from the sweep of a collection
// that another stream is receiving whole, whose peer must then hear of the member. What a state or
// a full synchronisation names is no write.
void Adapter::oweUnchangedWrite(const Slot& slot, const Key& key) {
  if (transfer().isArriving() || flowIn().handlingTransaction()) {
    return;
  }
  const bool isUnderWay = Vek::NboAttrLog::Transfer::isUnderWay(entity());
  const Vek::PtrInterface* member =
      slot.members && !slot.ownsEntities() ? slot.members->find(entity(), key) : nullptr;
  const bool saves = member && member->vekMarkedForDeletion() && !ownMarksOf(slot);
  if (!isUnderWay && !saves) {
    return;
  }
  for (const Vek::Ptr<StreamAdapter>& other : entity().streamAdapters()) {
    auto* sibling = dynamic_cast<Adapter*>(other.ptr());
    if (!sibling || sibling == this) {
      continue;
    }
    const Vek::NboAttrLog::FlowIn& in = sibling->flowIn();
    if ((isUnderWay && sibling->transfer().isArriving() && sibling->isSending()) ||
        (saves && in.isOpen(slot.collection) && !in.keepsOwnMarks(slot.collection))) {
      reach(Probe::owesUnchangedWrite);
      sibling->defer(slot, key, Origin::change);
    }
  }
}

// A peer that may only watch is answered as if it had asked for what it has written, so that its
// copy comes back, and is told that its write was refused if there is room for that.
void Adapter::refuseWrite(AttributeId id) {
  reach(Probe::refusesWatcher);
  transfer().tellRefused();
  requirePeerMayWrite(id);
}

// A watcher's record that cannot be read for what it names, such as a key that names no enumerator
// or no entity here, or a child of an entity that this side does not take, could be any member's,
// so the whole collection answers it.
void Adapter::answerUnread(const Slot* slot) {
  if (slot) {
    answerWhole(*slot);
  }
  transfer().tellRefused();
}

// Everything but a plain value to apply, which is nearly every record and goes a shorter way.
void Adapter::readRecord(AttributeId id, DeserializationOptions options, unsigned number, In& in,
                         const Vek::Ptr<In>& ownInput) {
  const bool apply = !ownInput;
  Wrapped record{id, 0};
  try {
    record = isWrapper(schema_, id) ? unwrap(schema_, id, in) : record;
  } catch (const Vek::AttrLogFormatException&) {
    for (const Slot& slot : schema_.slots) {
      if (slot.ownsEntities()) {
        flowIn().spoil(slot.collection);  // it could have named any child
      }
    }
    throw;
  }
  const Slot* slot = schema_.findForRecord(record.id);
  if (!slot) {
    if (id == Vek::AttributeIds::syncMode) {
      readSyncMode(in);
    } else {
      doBaseVekNboAttrLogSaMsg(id, options, number, ownInput);
    }
    return;
  }

  if (apply && !slot->ownsEntities()) {
    flowInAttributeIs(slot->id);
  }
  if (!slot->members) {
    slot->read(*this, in, nullptr);
    answer(*slot, noKey);
  } else if (record.id < 0) {
    readRemoval(*slot, in, apply);
  } else if (slot->ownsEntities()) {
    readChild(*slot, in, apply, record.keyEnd);
  } else {
    readMember(*slot, in, apply);
  }
}

// A key that cannot be read could be any member's, so the synchronisation around it removes
// nothing. One that names no member that this side can hold leaves the others to their sweep.
Key Adapter::readKey(const Slot& slot, In& in, Key (*read)(Adapter&, In&)) {
  try {
    return read(*this, in);
  } catch (const Vek::AttrLogFormatException&) {
    reach(Probe::spoilsSweep);
    flowIn().spoil(slot.collection);
    throw;
  }
}

// A member whose record fails stays as it was, and survives the sweep.
void Adapter::readMember(const Slot& slot, In& in, bool apply) {
  Entity& target = entity();
  const Key key = readKey(slot, in, slot.members->readKey);
  const auto keep = [&] {
    if (const Vek::PtrInterface* member = apply ? slot.members->find(target, key) : nullptr) {
      markedIs(slot, *member, false);
    }
  };
  const bool stores = apply && !keepsOwn(slot, key);
  const U32 version = target.version();
  try {
    slot.members->readValue(*this, in, stores ? &target : nullptr, key);
  } catch (...) {
    keep();
    throw;
  }
  if (stores && target.version() == version) {
    oweUnchangedWrite(slot, key);
  }
  if (!apply || (stores && namesFormerId())) {
    answer(slot, key);  // which names the copy anew where the peer's copy holds the name it had
  }
  keep();
}

// A child that the host has unpublished stays, but the peer that removed it must hear of that. A
// key that names no entity here names no member: its removal removes nothing.
void Adapter::readRemoval(const Slot& slot, In& in, bool apply) {
  Key key;
  try {
    key = readKey(slot, in, slot.members->readKey);
  } catch (const Vek::AttrLogEntityException&) {
    if (apply) {
      return;
    }
    throw;
  }
  if (!apply) {
    answer(slot, key);
  } else if (!refusesRemoval(slot, key)) {
    const U32 version = entity().version();
    removeAsPeer(slot, key);
    if (namesFormerId()) {
      answer(slot, key);  // the peer's copy still holds the key by the name that it had
    } else if (entity().version() == version) {
      oweUnchangedWrite(slot, key);
    }
  } else if (const Entity* kept = withheldChild(slot, key)) {
    requireNoneKept({keptFromPeer(*kept, key)});
  }
}

const Entity* Adapter::withheldChild(const Slot& slot, const Key& key) {
  const auto* child =
      static_cast<Entity*>(slot.ownsEntities() ? slot.members->find(entity(), key) : nullptr);
  return withholds(child) ? child : nullptr;
}

Vek::String8 Adapter::keptFromPeer(const Entity& child, const Key& key) {
  reach(Probe::refusesUnpublished);
  return child.fwkType()->fullName() + " '" + key.text + "'";
}

// Once the record is applied, the host hears of the children that the peer has removed and that
// stay, as they are not published to it.
void Adapter::requireNoneKept(const Kept& kept) {
  if (kept.empty()) {
    return;
  }
  Vek::String8 text =
      kept.size() == 1 ? "the peer has removed a child that is not published to it, which stays: "
                       : "the peer has removed children that are not published to it, which stay: ";
  for (std::size_t at = 0; at < kept.size(); ++at) {
    text = text + (at == 0 ? "" : ", ") + kept[at];
  }
  throw Vek::AttrLogEntityException(text);
}

// While a state arrives, the answer waits for its end, and tells what the state has brought.
void Adapter::answer(const Slot& slot, const Key& key) {
  if (transfer().isArriving()) {
    reach(Probe::answersAfterState);
  }
  if (!slot.members) {
    sendAttribute(slot, Origin::answer);
  } else {
    sendKey(slot, key, Origin::answer);
  }
}

// The mode goes to the entity's adapter on every stream that knows it by this identifier.
void Adapter::readSyncMode(In& in) {
  const SyncMode mode = SyncModeInstance(in.nextU32());
  Entity& target = entity();
  const Vek::EntityId id = entityId();
  for (const Vek::Ptr<StreamAdapter>& adapter : target.streamAdapters()) {
    if (id.isOdd() && adapter->entityId() == id) {
      adapter->flagIs(Flag::syncModeFromPeer, true);
      const Vek::ScopeExit done([&] { adapter->flagIs(Flag::syncModeFromPeer, false); });
      adapter->syncModeIs(mode);
    }
  }
  channelModeIs(*this, Vek::MsgChannel::Mode::synchronising);
  if (mode == SyncMode::synchronised) {
    Vek::Dir::noteSynchronised(target);
  }
}

}  // namespace Ptp::AttrLog

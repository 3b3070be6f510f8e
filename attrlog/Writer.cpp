// The change writer: whether a change is sent at all, whether now or later, and its record.
#include <Vek/Exception.h>
#include <Vek/NboAttrLog/Demuxer.h>
#include <Vek/ScopeExit.h>
#include <Vek/Text.h>
#include <Vek/VekAttr.h>

#include "attrlog/Schema.h"
#include "registry/DescriptorCache.h"

namespace Ptp::AttrLog {
namespace {

/// True if the entity, or the tree that it is in, is a copy of a peer's.
bool isRelayed(const Entity& entity) {
  for (const Entity* at = &entity; at; at = at->parent().ptr()) {
    for (const Vek::StreamAdapter* adapter = nullptr;
         (adapter = at->streamAdapterAfter(adapter));) {
      if (adapter->isCopy()) {
        return true;
      }
    }
  }
  return false;
}

/// The entity that a member's record names, as its key or as a child's argument; or null.
const Entity* referencedBy(const Slot& slot, const Key& key, const Vek::PtrInterface& member) {
  const auto argumentEntity = slot.members->argumentEntity;
  return argumentEntity ? argumentEntity(static_cast<const Entity&>(member)) : key.entity.ptr();
}

/// Raises the error again with what the record would have carried, since the writer's own
/// message cannot say. A key is cut short: it may be what made the record too long.
[[noreturn]] void rethrowNaming(const Vek::RangeException& error, const Vek::String8& attribute,
                                const Vek::String8& entity, const Key& key) {
  constexpr std::size_t shownOfKey = 32;
  Vek::String8 what = error.message() + ": attribute " + attribute + " of " + entity;
  if (!key.text.empty()) {
    const bool isCut = key.text.size() > shownOfKey;
    what = what + ", key " +
           Vek::valueToStrep(Vek::String8(key.text.view().substr(0, shownOfKey))) +
           (isCut ? Vek::format("... (%zu bytes)", key.text.size()) : Vek::String8());
  }
  throw Vek::RangeException(what + Vek::format(", cannot be sent in a record of at most %zu bytes",
                                               Vek::NboAttrLog::maxRecordLength));
}

}  // namespace

// A child that the peer has yet to announce is silent, but notes its changes.
bool Adapter::isSending() const {
  return !hasAnyFlag(Flag::sendSuspended | Flag::entityReactorActive) &&
         (isAnnounced() || transfer().isArriving()) && streamDemuxer() && rawNotifier();
}

// True if the change is one to send. The reader's flag silences only the first change that it
// meets: any further one was made by an observer, and the peer must hear of it. Whoever made the
// change, the peer too, it may have put right what the flow could not send.
inline bool Adapter::claimsChange(const Slot& slot) {
  noteChange();
  if (hasAnyFlag(Flag::syncModeFromPeer)) {
    return false;
  }
  const bool isEcho = handlingFlowInFor(slot.id);
  if (isEcho) {
    flowInAttributeIs(0);
  } else if (isSending()) {
    return true;
  }
  flagIs(Flag::entityReactorActive, false);
  return false;
}

void Adapter::requireWritable(const Slot& slot) {
  if (hasAnyFlag(Flag::readOnly) && !convertedToWritable(false)) [[unlikely]] {
    doThrowReadOnly(Registry::cachedAttr(*entity().fwkType(), slot.id));
  }
}

bool Adapter::mayWriteNow(const Slot& slot) const {
  const bool inPass = hasAnyFlag(Flag::flowOutRunning);
  if (transfer().holdsChanges() || !(inPass || streamDemuxer()->admitsChanges())) {
    return false;
  }
  const bool room = nboAttrLogOut()->hasSufficientBuffer();
  if (hasAnyFlag(Flag::directSend)) {
    return inPass || (room && !hasAnyFlag(Flag::flowOutOnly));
  }
  return prepareImmediateTransmission(slot.id, !room);
}

// A stream that is finishing takes on nothing but what the peer's records ask of it, and the rest
// of a state that it is relaying. That lasts until the relay's copy is whole, not only until the
// signal sent: a record that has crossed a release comes again after it. And while the peer waits
// for the word that a copy is whole whose state has yet to arrive here in full, or will once that
// copy's publication has room to be introduced, the change of any copy here may be part of that
// state, such as one that the copy refers to, which is whole already; the host's own changes are
// not. A word owed for an entity that is whole here, as one introduced again after a release,
// waits only for this side's rounds, and takes on nothing.
bool Adapter::takesOn(Origin origin) const {
  const Vek::NboAttrLog::Demuxer& demuxer = *streamDemuxer();
  const Entity& changed = *rawNotifier();
  return origin == Origin::pass || origin == Origin::answer || !demuxer.isFinishing() ||
         (!transfer().isArriving() && (Vek::NboAttrLog::Completion::awaitsRest(changed) ||
                                       (demuxer.owesWhole() && isRelayed(changed))));
}

// A change that has been claimed is either written or stays owed. True if it was written.
// Out of line, so that a change that is only an echo does not pay for its frame.
template <class Write>
[[gnu::noinline]] bool Adapter::send(const Slot& slot, const Key& key, Origin origin,
                                     const Write& write) {
  requireWritable(slot);
  const bool passesOn = rawNotifier() && Vek::NboAttrLog::Transfer::takesUpPassing(
                                             *rawNotifier(), transfer(), slot.id);
  if (!mayWriteNow(slot)) {
    if (takesOn(origin)) {
      defer(slot, key, origin, passesOn);
    }
    return false;
  }
  try {
    write();
  } catch (const Vek::EntityIdUnavailableException&) {
    defer(slot, key, origin, passesOn);
    return false;
  } catch (const Vek::RangeException& error) {
    defer(slot, key, origin, passesOn);
    rethrowNaming(error, entity().attributeString(slot.id), label(), key);
  } catch (...) {
    defer(slot, key, origin, passesOn);
    throw;
  }
  // In scheduled mode a written value leaves its bit as it was, and its flow goes with the round.
  if (flow() && (!hasAnyFlag(Flag::directSend) || (slot.isKeyed() && origin == Origin::pass))) {
    flow()->settle(slot, key);
  }
  return true;
}

void Adapter::defer(const Slot& slot, const Key& key, Origin origin, bool passesOn) {
  const Vek::Ptr<Flow> owing = static_cast<Flow*>(scheduledFlowOut());
  if (!owing || !rawNotifier()) {
    return;
  }
  if (!hasAnyFlag(Flag::flowOutRunning)) {
    owing->attrIdIs(slot.id);
  }
  // An answer about one member of a collection that is otherwise sent whole is owed by its key, or
  // its end marker would sweep what the peer has added meanwhile, and its other members would give
  // the peer back what the peer's own synchronisation, on its way here, leaves out; and so it is
  // while the whole collection is owed, whose synchronisation may have begun before the member
  // came. An answer about no member is one about the whole collection. A key is an answer unless
  // this side's change has marked it already: that the whole collection is owed does not make it
  // one, and a child that answers goes with its state, in a walk too.
  const bool answersMember = origin == Origin::answer && Flow::answersByKey(slot) && key != noKey;
  const bool wasOwed =
      slot.isKeyed() ? owing->markOf(slot, key) != nullptr : owing->owes(slot, key);
  owing->hold();
  if (!slot.tracksKeys() && !answersMember) {
    owing->owe(slot);
  }
  if (slot.isOwedWhole() && origin != Origin::pass && !answersMember) {
    owing->progress(slot).stale = true;
  }
  const bool isArriving = transfer().isArriving();
  if (answersMember ? !wasOwed : slot.tracksKeys() || (slot.isKeyed() && isArriving)) {
    owing->oweKey(slot, key, entity(), isArriving);
  }
  // A pass that has no room for an answer yet leaves it an answer, so that a child still goes with
  // its state.
  const Flow::Mark* mark = origin == Origin::pass ? owing->markOf(slot, key) : nullptr;
  if (origin == Origin::answer) {
    if (!wasOwed) {
      owing->causeIs(slot, key, Flow::Cause::answer);  // which is no change of this side's
    }
  } else if (!(mark && mark->cause == Flow::Cause::answer)) {
    owing->causeIs(slot, key, passesOn ? Flow::Cause::passing : Flow::Cause::change);
  }
  if (slot.shape == Shape::children && isArriving) {
    if (auto* child = static_cast<Entity*>(slot.members->find(entity(), key))) {
      expectChild(*child);
    }
  }
}

void Adapter::sendAttribute(AttributeId id) { sendAttribute(schema_[id], Origin::change); }

void Adapter::sendAttribute(const Slot& slot, Origin origin) {
  if (slot.shape == Shape::child) {
    sendKey(slot, noKey, origin);
    return;
  }
  if (slot.shape == Shape::reference && origin == Origin::change && rawNotifier()) {
    noteReference(slot.referenced(entity()), authorOf(slot));
  }
  if (claimsChange(slot)) {
    send(slot, noKey, origin, [&] { writeValue(slot); });
  }
}

void Adapter::writeValue(const Slot& slot) {
  Out& out = *nboAttrLogOut();
  Vek::NboAttrLog::MsgHeader head = header(slot.id);
  if (slot.shape != Shape::reference) {
    head.variableWidth = slot.width == 0;
    head.width = slot.width;
    writeRecord(out, head, [&] { slot.write(out, entity()); });
  } else if (const Entity* referenced = slot.referenced(entity()); !withholds(referenced)) {
    countRead(entity());
    const U64 identifier = identifierOf(referenced, Room::needed);
    writeRecord(out, head, [&] { out << identifier; });
  }
}

void Adapter::sendKey(AttributeId id, const Key& key) { sendKey(schema_[id], key, Origin::change); }

// The record tells what the collection holds now, not which change has led here.
void Adapter::sendKey(const Slot& slot, const Key& key, Origin origin) {
  if (!rawNotifier()) {
    return;
  }
  if (slot.shape == Shape::children || (slot.isKeyed() && origin == Origin::pass)) {
    countRead(entity());
  }
  sendMember(slot, key, slot.members->find(entity(), key), origin);
}

void Adapter::sendMember(AttributeId id, const Key& key, Vek::PtrInterface* member) {
  sendMember(schema_[id], key, member, Origin::change);
}

void Adapter::sendMember(const Slot& slot, const Key& key, Vek::PtrInterface* member,
                         Origin origin) {
  const auto claimAndSend = [&] {
    if (member && origin == Origin::change) {
      noteReference(referencedBy(slot, key, *member), authorOf(slot));
    }
    return claimsChange(slot) &&
           send(slot, key, origin, [&] { writeMember(slot, key, member, origin); });
  };
  if (!slot.ownsEntities()) {
    // Around a wrap the copy's members may stand in another order, and move its window differently.
    if (claimAndSend() && origin != Origin::pass && slot.shape == Shape::queue &&
        slot.members->queue(entity()).hasEverWrapped()) {
      sendAttribute(schema_.windowOf(slot), origin);
    }
    return;
  }
  if (hasAnyFlag(Flag::syncModeFromPeer) ||
      takesUpChildChange(slot, key, static_cast<Entity*>(member))) {
    return;
  }
  // This is not the change that the reader is applying, so the reader's flag is not meant for it.
  const Vek::ScopeExit restore([this, busy = hasAnyFlag(Flag::entityReactorActive)] {
    flagIs(Flag::entityReactorActive, busy);
  });
  flagIs(Flag::entityReactorActive, false);
  claimAndSend();
}

void Adapter::writeMember(const Slot& slot, const Key& key, Vek::PtrInterface* member,
                          Origin origin) {
  if (slot.shape == Shape::child) {
    countRead(entity());
  }
  if (withholds(member ? referencedBy(slot, key, *member) : key.entity.ptr())) {
    return;
  }
  if (member && slot.ownsEntities()) {
    writeChild(slot, key, static_cast<Entity&>(*member), origin);
    return;
  }
  const Members& members = *slot.members;
  // A removal names the peer's key: if that is the peer's copy of what has left, the peer knows it
  // by the name it had, whatever has become of this side's entity since.
  const Vek::EntityId former =
      !member && key.entity ? formerIdOf(*key.entity, Naming::peersKey) : Vek::EntityId();
  const U64 identifier = members.writeKey ? 0
                         : former != Vek::EntityId()
                             ? former.value()
                             : identifierOf(key.entity.ptr(), Room::notNeeded);
  Vek::NboAttrLog::MsgHeader head = header(member ? slot.id : -slot.id);
  head.variableWidth = slot.shape != Shape::child;

  Out& out = *nboAttrLogOut();
  writeRecord(out, head, [&] {
    if (members.writeKey) {
      members.writeKey(out, key);
    } else {
      out << identifier;
    }
    if (member) {
      members.writeValue(out, *member);
    }
  });
}

void Adapter::doNotification(AttributeId id, void* key) {
  const Slot* slot = schema_.findForRecord(id);
  if (!slot || slot->isArgument || (id < 0 && !slot->isKeyed())) {
    return;
  }
  if (!slot->isKeyed()) {
    sendAttribute(*slot, Origin::change);
  } else if (key) {
    sendKey(*slot, slot->members->keyAt(key), Origin::change);
  } else {
    Vek::throwRangeException("notification of a collection without a key");
  }
}

}  // namespace Ptp::AttrLog

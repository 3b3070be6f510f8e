// The change writer: whether a change is sent at all, whether now or later, and its record.
#include <Vek/Exception.h>
#include <Vek/ScopeExit.h>
#include <Vek/VekAttr.h>

#include "attrlog/Schema.h"
#include "registry/DescriptorCache.h"

namespace Ptp::AttrLog {
namespace {

constinit const Key noKey;

}  // namespace

bool Adapter::isSending() const {
  constexpr U32 silencing = Flag::markedBySync | Flag::sendSuspended | Flag::entityReactorActive;
  return (vek_bitSet() & (silencing | Flag::notifyEnabled)) == Flag::notifyEnabled &&
         nboAttrLogOut() && rawNotifier();
}

// True if the change is one to send. The reader's flag silences only the first change that it
// meets: any further one was made by an observer, and the peer must hear of it.
inline bool Adapter::claimsChange(const Slot& slot) {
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
  const bool room = nboAttrLogOut()->hasSufficientBuffer();
  if (hasAnyFlag(Flag::directSend)) {
    return hasAnyFlag(Flag::flowOutRunning) || (room && !hasAnyFlag(Flag::flowOutOnly));
  }
  return prepareImmediateTransmission(slot.id, !room);
}

// A change that has been claimed is either written or stays owed. True if it was written.
// Out of line, so that a change that is only an echo does not pay for its frame.
template <class Write>
[[gnu::noinline]] bool Adapter::send(const Slot& slot, const Key& key, Origin origin,
                                     const Write& write) {
  requireWritable(slot);
  if (!mayWriteNow(slot)) {
    defer(slot, key, origin);
    return false;
  }
  try {
    write();
  } catch (const Vek::EntityIdUnavailableException&) {
    defer(slot, key, origin);
    return false;
  } catch (...) {
    defer(slot, key, origin);
    throw;
  }
  if (flow() && !hasAnyFlag(Flag::directSend)) {
    flow()->settle(slot, key);
  }
  return true;
}

void Adapter::defer(const Slot& slot, const Key& key, Origin origin) {
  auto* owing = static_cast<Flow*>(scheduledFlowOut());
  if (!owing) {
    return;
  }
  if (!hasAnyFlag(Flag::flowOutRunning)) {
    owing->attrIdIs(slot.id);
  }
  owing->owe(slot, key);
  owing->hold();
  if (slot.isOwedWhole() && origin == Origin::change) {
    owing->progress(slot).stale = true;
  }
}

void Adapter::sendAttribute(AttributeId id) { sendAttribute(schema_[id]); }

void Adapter::sendAttribute(const Slot& slot) {
  if (slot.shape == Shape::child) {
    sendKey(slot, noKey, Origin::change);
  } else if (claimsChange(slot)) {
    send(slot, noKey, Origin::change, [&] { writeValue(slot); });
  }
}

void Adapter::writeValue(const Slot& slot) {
  Out& out = *nboAttrLogOut();
  Vek::NboAttrLog::MsgHeader head = header(slot.id);
  if (slot.shape == Shape::reference) {
    const U64 identifier = identifierOf(slot.referenced(entity()), false);
    writeRecord(out, head, [&] { out << identifier; });
    return;
  }
  head.variableWidth = slot.width == 0;
  head.width = slot.width;
  writeRecord(out, head, [&] { slot.write(out, entity()); });
}

void Adapter::sendKey(AttributeId id, const Key& key) { sendKey(schema_[id], key, Origin::change); }

// The record tells what the collection holds now, not which change has led here.
void Adapter::sendKey(const Slot& slot, const Key& key, Origin origin) {
  if (!rawNotifier()) {
    return;
  }
  if (slot.shape == Shape::children || origin == Origin::pass) {
    countRead(entity());
  }
  sendMember(slot, key, slot.members->find(entity(), key), origin);
}

void Adapter::sendMember(AttributeId id, const Key& key, Vek::PtrInterface* member) {
  sendMember(schema_[id], key, member, Origin::change);
}

void Adapter::sendMember(const Slot& slot, const Key& key, Vek::PtrInterface* member,
                         Origin origin) {
  const auto write = [&] { writeMember(slot, key, member); };
  if (!slot.ownsEntities()) {
    const bool written = claimsChange(slot) && send(slot, key, origin, write);
    // Around a wrap the copy's members may stand in another order, and move its window differently.
    if (written && origin == Origin::change && slot.shape == Shape::queue &&
        slot.members->queue(entity()).hasEverWrapped()) {
      sendAttribute(schema_.windowOf(slot));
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
  if (claimsChange(slot)) {
    send(slot, key, origin, write);
  }
}

void Adapter::writeMember(const Slot& slot, const Key& key, Vek::PtrInterface* member) {
  if (slot.shape == Shape::child) {
    countRead(entity());
  }
  if (member && slot.ownsEntities()) {
    writeChild(slot, key, static_cast<Entity&>(*member));
    return;
  }
  const Members& members = *slot.members;
  const U64 identifier = members.writeKey ? 0 : identifierOf(key.entity.ptr(), true);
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
    sendAttribute(*slot);
  } else if (key) {
    sendKey(*slot, slot->members->keyAt(key), Origin::change);
  } else {
    Vek::throwRangeException("notification of a collection without a key");
  }
}

}  // namespace Ptp::AttrLog

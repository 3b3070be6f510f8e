#include <Ptp/AttrLog/Flow.h>

#include <algorithm>

#include "attrlog/Schema.h"

namespace Ptp::AttrLog {

Flow::Flow(const Schema& schema, AttributeId start) : schema_(schema) {
  for (const Slot& slot : schema.slots) {
    const bool owed = static_cast<U32>(start) <= static_cast<U32>(slot.id) && !slot.isArgument;
    if (slot.isLogged() && owed != slot.tracksKeys()) {
      word_ |= slot.mask();
    }
  }
}

bool Flow::hasDirtyAttributes() const {
  const auto isOwed = [this](const Slot& slot) {
    return slot.tracksKeys() ? !bit(slot) || !progress_[slot.collection].dirtyKeys.empty()
                             : bit(slot);
  };
  return FlowOut::hasDirtyAttributes() ||
         std::any_of(schema_.slots.begin(), schema_.slots.end(), isOwed);
}

// The orphan record is long gone, so the constructor's arguments are owed like the rest.
void Flow::restart() {
  const Vek::Ptr<Flow> hold(this);  // a bookmark's entity may die, and its observers end the stream
  for (const Slot* slot = schema_.nextLogged(nullptr); slot; slot = schema_.nextLogged(slot)) {
    bitIs(*slot, !slot->tracksKeys());
    if (slot->isKeyed() && std::exchange(progress(*slot).bookmark, std::nullopt)) {
      pendingAbortIs(slot->id);
    }
  }
  FlowOut::restart();
}

bool Flow::bit(const Slot& slot) const { return (word_ & slot.mask()) != 0; }

void Flow::bitIs(const Slot& slot, bool set) {
  word_ = set ? word_ | slot.mask() : word_ & ~slot.mask();
}

Flow::Progress& Flow::progress(const Slot& slot) { return progress_[slot.collection]; }

void Flow::owe(const Slot& slot, const Key& key) {
  if (slot.tracksKeys()) {
    progress(slot).dirtyKeys[key] = true;
  } else {
    bitIs(slot, true);
  }
  noteOwed(slot.id);
}

void Flow::settle(const Slot& slot, const Key& key) {
  if (slot.tracksKeys()) {
    progress(slot).dirtyKeys.erase(key);
  } else if (!slot.isOwedWhole()) {
    bitIs(slot, false);
  }
}

bool Flow::owes(const Slot& slot, const Key& key) {
  return slot.tracksKeys() ? !bit(slot) || progress(slot).dirtyKeys.contains(key) : bit(slot);
}

void Flow::bitIs(AttributeId id, bool set) {
  bitIs(schema_[id], set);
  if (set != schema_[id].tracksKeys()) {
    noteOwed(id);
  }
}

void Flow::dirtyKeyIs(AttributeId id, const Key& key, bool flag) {
  progress(schema_[id]).dirtyKeys[key] = flag;
  noteOwed(id);
}

bool Flow::dirtyKeyDel(AttributeId id, const Key& key) {
  const auto removed = progress(schema_[id]).dirtyKeys.extract(key);
  return removed && removed.mapped();
}

}  // namespace Ptp::AttrLog

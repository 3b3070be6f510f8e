/*
 * Keeps account of what an adapter still has to send. One word holds a bit for each logged slot,
 * and a keyed collection adds a Progress with its marked keys: dirtyKeys wait, dueKeys belong to
 * the round being sent. Changes enter through oweKey and owe, the sender draws on dueKeys or
 * beginWalk, and settle strikes off what is done. Between beginKeeping and endKeeping a peer's
 * state arrives, and keeps tells which of its values must give way to what is owed. A bit's
 * meaning depends on tracksKeys, so ask owesInFull rather than bit.
 */
#include <Ptp/AttrLog/Flow.h>
#include <Vek/NboAttrLog/Probes.h>

#include <algorithm>

#include "attrlog/Schema.h"

namespace Ptp::AttrLog {
namespace {

// Lets a small or empty collection owe some keys singly before oweKey falls back to owing it
// whole.
constexpr std::size_t spareKeys = 64;

// A peer chooses the keys that it asks for, and so their length.
std::size_t weightOf(const Key& key) { return 1 + key.text.size() / 64; }

}  // namespace

Flow::Flow(const Schema& schema, AttributeId start) : schema_(schema) {
  for (const Slot& slot : schema.slots) {
    // With a start of 5, slot 4 is not owed and slots 5 and up are, except constructor arguments.
    const bool owed = static_cast<U32>(start) <= static_cast<U32>(slot.id) && !slot.isArgument;
    // The bit is inverted for a slot that tracks keys: there a clear bit means that the whole
    // collection is owed, and a set bit that only its marked keys are.
    if (slot.isLogged() && owed != slot.tracksKeys()) {
      word_ |= slot.mask();
    }
  }
}

bool Flow::hasDirtyAttributes() const {
  return FlowOut::hasDirtyAttributes() ||
         std::ranges::any_of(schema_.slots,
                             [this](const Slot& slot) { return owesAnything(slot); });
}

// The orphan record is long gone, so the constructor's arguments are owed like the rest.
void Flow::restart() {
  for (const Slot* slot = schema_.nextLogged(nullptr); slot; slot = schema_.nextLogged(slot)) {
    bitIs(*slot, !slot->tracksKeys());
    if (Progress* own = slot->tracksKeys() ? progress_[slot->collection].get() : nullptr) {
      own->forgotRemovals = false;  // the whole collection is this side's own
    }
  }
  callOffRound();
}

void Flow::callOffRound() {
  const Vek::Ptr<Flow> hold(this);  // a bookmark's entity may die, and its observers end the stream
  for (const Slot& slot : schema_.slots) {
    if (Progress* begun = slot.isKeyed() ? progress_[slot.collection].get() : nullptr) {
      begun->dirtyKeys.merge(begun->dueKeys);
      // Only a walk that had got as far as a bookmark needs an abort.
      if (std::exchange(begun->bookmark, std::nullopt)) {
        pendingAbortIs(slot.id);
      }
    }
  }
  startOver();
}

bool Flow::bit(const Slot& slot) const { return (word_ & slot.mask()) != 0; }

void Flow::bitIs(const Slot& slot, bool set) {
  word_ = set ? word_ | slot.mask() : word_ & ~slot.mask();
}

// Made on first use. The const methods look into progress_ directly and take a null entry to mean
// that no key is marked.
Flow::Progress& Flow::progress(const Slot& slot) {
  std::unique_ptr<Progress>& held = progress_[slot.collection];
  if (!held) {
    held = std::make_unique<Progress>();
  }
  return *held;
}

// Goes by the identifier, because that overload also calls noteOwed, which the one taking a slot
// does not.
void Flow::owe(const Slot& slot) { bitIs(slot.id, !slot.tracksKeys()); }

void Flow::oweKey(const Slot& slot, const Key& key, const Entity& entity, bool isArriving) {
  noteOwed(slot.id);
  Progress& own = progress(slot);
  // A key that is already in the current round keeps its place there, so that it is not marked in
  // both sets.
  Keys& keys = own.dueKeys.contains(key) ? own.dueKeys : own.dirtyKeys;
  const auto [entry, isNew] = keys.try_emplace(key);
  Mark& mark = entry->second;
  mark.flag = true;
  // Stays true when the key is filled again, so that writeChild can still tell that the former
  // child was removed.
  mark.wasRemoved = mark.wasRemoved || !slot.members->find(entity, key);
  if (isNew) {
    mark.mustLast = isArriving && mark.wasRemoved;  // there are no more of these than have arrived
    own.weight += mark.mustLast ? 0 : weightOf(key);
  }
  // Removing members never gives way: their marks are no more than the members were.
  const std::size_t size = slot.members->size(entity) + (mark.wasRemoved ? 1 : 0);
  own.peakSize = std::max(own.peakSize, size);
  // With a peak of 10 members the limit is 2 * 10 + 64 = 84. A key with 130 characters of text
  // weighs 1 + 130 / 64 = 3, while a due key counts as one whatever its length.
  if (own.weight + own.dueKeys.size() <= 2 * own.peakSize + spareKeys) {
    return;
  }

  // What stays is bounded by the members, and by the removals that must outlast an arriving state.
  Vek::NboAttrLog::reach(Vek::NboAttrLog::Probe::keysGiveWay);
  owe(slot);
  own.stale = true;
  own.weight = 0;
  own.dirtyKeys.merge(own.dueKeys);
  own.dueKeys.clear();
  Keys dropped = std::exchange(own.dirtyKeys, {});  // last, since an entity may die with its key
  std::ranges::copy_if(dropped, std::inserter(own.dirtyKeys, own.dirtyKeys.end()),
                       [&](const auto& owed) {
                         return owed.second.mustLast || slot.members->find(entity, owed.first);
                       });
  // Removals dropped above can no longer be told from keys that never existed. beginKeeping
  // therefore chooses Keeping::absent, which holds every key that is missing here against the
  // peer's state.
  own.forgotRemovals = slot.tracksKeys();
}

// A keyed slot takes a cause only for a key that is already marked, so the key must be owed first.
// For other slots, Cause::change is the absence of both bits.
void Flow::causeIs(const Slot& slot, const Key& key, Cause cause) {
  if (!slot.isKeyed()) {
    const auto markIn = [&](U64& word, bool set) {
      word = set ? word | slot.mask() : word & ~slot.mask();
    };
    markIn(passedOn_, cause == Cause::passing);
    markIn(answers_, cause == Cause::answer);
  } else if (Progress* own = progress_[slot.collection].get()) {
    for (Keys* keys : {&own->dueKeys, &own->dirtyKeys}) {
      if (const auto found = keys->find(key); found != keys->end()) {
        found->second.cause = cause;
      }
    }
  }
}

// For a keyed slot only the key's own mark goes; a collection that is owed whole stays so.
void Flow::settle(const Slot& slot, const Key& key) {
  if (!slot.isKeyed()) {
    bitIs(slot, false);
    passedOn_ &= ~slot.mask();
    answers_ &= ~slot.mask();
  } else if (Progress* own = progress_[slot.collection].get();
             own && (slot.tracksKeys() || answersByKey(slot))) {
    own->dueKeys.erase(key);
    own->dirtyKeys.erase(key);
  }
}

void Flow::dropAnswer(const Slot& slot, const Key& key) {
  if (const Mark* mark = markOf(slot, key); mark && mark->cause == Cause::answer) {
    settle(slot, key);
  }
}

bool Flow::answersByKey(const Slot& slot) { return slot.isOwedWhole(); }

bool Flow::owesInFull(const Slot& slot) const { return bit(slot) != slot.tracksKeys(); }

bool Flow::owesAnything(const Slot& slot) const {
  const Progress* own =
      slot.tracksKeys() || answersByKey(slot) ? progress_[slot.collection].get() : nullptr;
  return owesInFull(slot) || (own && !(own->dueKeys.empty() && own->dirtyKeys.empty()));
}

bool Flow::owes(const Slot& slot, const Key& key) const {
  return owesInFull(slot) || markOf(slot, key);
}

const Flow::Mark* Flow::markOf(const Slot& slot, const Key& key) const {
  if (const Progress* own = slot.isKeyed() ? progress_[slot.collection].get() : nullptr) {
    for (const Keys* keys : {&own->dueKeys, &own->dirtyKeys}) {
      if (const auto found = keys->find(key); found != keys->end()) {
        return &found->second;
      }
    }
  }
  return nullptr;
}

const Flow::Keys& Flow::dueKeys(const Slot& slot) {
  Progress& own = progress(slot);
  // A new round starts only when the last one is used up, so a key that changes again after it was
  // settled waits for the next round and cannot hold up the others.
  if (own.dueKeys.empty()) {
    own.dueKeys.swap(own.dirtyKeys);
    own.weight = 0;
  }
  return own.dueKeys;
}

// A child that answers the peer goes with its state, so the walk keeps its mark until it gets
// there.
void Flow::beginWalk(const Slot& slot, const Entity& entity) {
  Progress& own = progress(slot);
  Keys answers;
  if (slot.ownsEntities()) {
    for (const Keys* keys : {&own.dueKeys, &own.dirtyKeys}) {
      std::ranges::copy_if(*keys, std::inserter(answers, answers.end()), [&](const auto& owed) {
        return owed.second.cause == Cause::answer && slot.members->find(entity, owed.first);
      });
    }
  }
  // The walk covers all members, so single marks are no longer needed, removals included. The
  // answers were copied out first, since they live in the sets that are cleared here.
  own.dueKeys.clear();
  own.dirtyKeys = std::move(answers);
  own.weight = 0;
  for (const auto& owed : own.dirtyKeys) {
    own.weight += weightOf(owed.first);
  }
  own.stale = false;
  own.forgotRemovals = false;
  own.membersToGo = slot.members->size(entity);
  own.peakSize = own.membersToGo;
  own.queueVersion = slot.members->queue ? slot.members->queue(entity).version() : 0;
}

void Flow::beginKeeping() {
  for (const Slot& slot : schema_.slots) {
    if (slot.isKeyed()) {
      Progress& own = progress(slot);
      // A collection owed by marks keeps just those keys. One owed whole keeps every key, unless
      // removals were forgotten, and then it keeps the marked keys and those absent here.
      own.keeping = !owesInFull(slot)    ? Keeping::marked
                    : own.forgotRemovals ? Keeping::absent
                                         : Keeping::all;
      for (Keys* keys : {&own.dueKeys, &own.dirtyKeys}) {
        for (auto& [key, mark] : *keys) {
          mark.mustLast = mark.mustLast || mark.wasRemoved;  // the state could bring it back
        }
      }
    }
  }
  callOffRound();
}

bool Flow::keeps(const Slot& slot, const Key& key, bool fromWrite, const Entity& entity) const {
  using Vek::NboAttrLog::Probe;
  using Vek::NboAttrLog::reach;
  const Mark* mark = slot.isKeyed() ? markOf(slot, key) : nullptr;
  const bool isOwed = slot.isKeyed() ? mark != nullptr : bit(slot);
  const Cause cause = mark ? mark->cause : causeOf(slot);
  // A change that is merely passed on yields to a write of the peer's but not to its state. An
  // answer yields to both, and a change of this side's own to neither. What yields here can still
  // be kept by the checks on the whole collection below.
  if (isOwed && fromWrite && cause == Cause::passing) {
    reach(Probe::keepsFromWrite);
  } else if (isOwed && cause != Cause::answer) {
    return true;
  }
  // A window is judged by its queue, and is kept when every key of that queue is.
  const Slot& collection = slot.shape == Shape::window ? schema_.queueOf(slot) : slot;
  if (collection.isKeyed() && keeping(collection) == Keeping::all) {
    reach(Probe::keepsEveryKey);
    return true;
  }
  if (slot.isKeyed() && keeping(slot) == Keeping::absent && !slot.members->find(entity, key)) {
    reach(Probe::keepsAbsentKeys);
    return true;
  }
  return false;
}

Flow::Cause Flow::causeOf(const Slot& slot) const {
  if ((passedOn_ & slot.mask()) != 0) {
    return Cause::passing;
  }
  return (answers_ & slot.mask()) != 0 ? Cause::answer : Cause::change;
}

Flow::Keeping Flow::keeping(const Slot& slot) const {
  const Progress* own = progress_[slot.collection].get();
  return own ? own->keeping : Keeping::marked;
}

void Flow::endKeeping() {
  const Vek::Ptr<Flow> hold(this);
  for (const Slot& slot : schema_.slots) {
    if (slot.shape == Shape::window && bit(slot)) {
      owe(schema_.queueOf(slot));  // the members have arrived without the window that orders them
    } else if (slot.isOwedWhole()) {
      // The collection goes whole; only the answers about single members stay owed as such.
      Keys& keys = progress(slot).dirtyKeys;
      const Keys dropped = std::exchange(keys, {});
      std::ranges::copy_if(dropped, std::inserter(keys, keys.end()),
                           [](const auto& owed) { return owed.second.cause == Cause::answer; });
    }
  }
}

void Flow::bitIs(AttributeId id, bool set) {
  bitIs(schema_[id], set);
  // The same test as owesInFull: noteOwed is called only when the new bit leaves the slot owed in
  // full.
  if (set != schema_[id].tracksKeys()) {
    noteOwed(id);
  }
}

void Flow::dirtyKeyIs(AttributeId id, const Key& key, bool flag) {
  settle(schema_[id], key);
  progress(schema_[id]).dirtyKeys[key].flag = flag;
  noteOwed(id);
}

bool Flow::dirtyKeyDel(AttributeId id, const Key& key) {
  const Mark* mark = markOf(schema_[id], key);
  // Copied before settle, which may erase the mark that the pointer refers to. A key without a
  // mark gives false.
  const bool flag = mark && mark->flag;
  settle(schema_[id], key);
  return flag;
}

}  // namespace Ptp::AttrLog

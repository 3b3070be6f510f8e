// The flow-out pass, and the full synchronisation of a collection: a begin marker, every member, an
// end marker. Both can stop anywhere and go on later.
#include <Vek/ScopeExit.h>

#include "attrlog/Schema.h"

namespace Ptp::AttrLog {

AttributeId Adapter::handleAttrFlowOut(AttributeId id) {
  const Vek::Ptr<Flow> owing = flow();
  const Vek::Ptr<const Entity> source = rawNotifier();
  if (!owing || !source) {
    return 0;
  }
  const HandlingScheduledFlowOutAnchor anchor(*this);
  owing->clearHold();
  while (!owing->pendingAborts().empty()) {
    const AttributeId aborted = owing->pendingAborts().front();
    sendTransactionMarker(aborted, AttrTransactionType::abort, 0);
    owing->pendingAbortDel(aborted);
  }

  const Slot* slot = schema_.find(id);
  if (const Slot* first = schema_.nextLogged(nullptr); id < first->id) {
    if (!continueFlowOut()) {
      return first->id;
    }
    slot = first;
  }

  AttributeId toRepeat = 0;
  while (slot) {
    const Step step = runStep(*slot, *owing);
    if (step == Step::repeat) {
      toRepeat = slot->id;
      owing->goRoundAgain();
    }
    if (step == Step::stopped || owing->isHeld()) {
      return slot->id;
    }
    const Slot* next = schema_.nextLogged(slot);
    if (next && !continueFlowOut()) {
      return slot->isKeyed() && !owing->hasDirtyAttributes() ? 0 : next->id;
    }
    slot = next;
  }
  // A collection that keeps changing must not starve the attributes before it.
  if (toRepeat != 0) {
    owing->startOver();
  }
  return toRepeat;
}

Adapter::Step Adapter::runStep(const Slot& slot, Flow& flow) {
  flow.attrIdIs(slot.id);
  if (slot.tracksKeys()) {
    return synchronise(slot);
  }
  if (!flow.bit(slot)) {
    return Step::finished;
  }
  if (!slot.isOwedWhole()) {
    sendAttribute(slot);
    return Step::finished;
  }
  const Step step = synchronise(slot);
  flow.bitIs(slot, step != Step::finished);
  return step;
}

bool Adapter::sendCollection(AttributeId id) { return synchronise(schema_[id]) == Step::finished; }

Adapter::Step Adapter::synchronise(const Slot& slot) {
  const Vek::Ptr<Flow> owing = flow();
  if (hasAnyFlag(Flag::syncModeFromPeer) ||
      (!hasAnyFlag(Flag::entityReactorActive) && handlingFlowInFor(slot.id))) {
    if (owing) {
      owing->hold();
    }
    return Step::stopped;
  }
  if (!isSending()) {
    return Step::finished;
  }
  requireWritable(slot);

  if (!owing) {
    slot.members->walk(entity(), nullptr, [&](const Place& place, Vek::PtrInterface& member) {
      sendMember(slot, place.key, &member, Origin::change);
      return true;
    });
    return Step::finished;
  }

  const bool inFull = !slot.tracksKeys() || !owing->bit(slot);
  const bool skipsWalk = slot.tracksKeys() && (owing->vekDataBits() & Flow::skipMemberWalk) != 0;
  bool paused = false;
  if (inFull && !skipsWalk && !walkMembers(slot, *owing, paused)) {
    return Step::stopped;
  }
  // Outside the collection's own step the synchronisation stays open, and the pass repeats it.
  if (!paused && owing->attrId() != slot.id) {
    return Step::finished;
  }
  if (inFull) {
    sendTransactionMarker(slot.id, AttrTransactionType::end, 0);
  }
  if (!slot.tracksKeys()) {
    return closeWholeCollection(slot, *owing);
  }
  owing->bitIs(slot, true);
  return sendDirtyKeys(slot, *owing) ? Step::finished : Step::stopped;
}

// True if every member has been sent; otherwise the flow has the place of the next one.
bool Adapter::walkMembers(const Slot& slot, Flow& flow, bool& paused) {
  Flow::Progress& progress = flow.progress(slot);
  const std::optional<Place> from = std::exchange(progress.bookmark, std::nullopt);
  if (!from) {
    sendTransactionMarker(slot.id, AttrTransactionType::begin, 0);
    progress.stale = false;
  }
  flow.clearHold();

  progress.walking = true;
  const Vek::ScopeExit done([&] { progress.walking = false; });
  slot.members->walk(entity(), from ? &*from : nullptr,
                     [&](const Place& place, Vek::PtrInterface& member) {
                       if (!paused) {
                         sendMember(slot, place.key, &member, Origin::pass);
                       }
                       if (paused || flow.isHeld()) {
                         progress.bookmark = place;
                         return false;
                       }
                       flow.settle(slot, place.key);
                       paused = !continueFlowOut();
                       return true;
                     });
  return !progress.bookmark;
}

// The sweep moves the copy's window in ways that the source's never went.
Adapter::Step Adapter::closeWholeCollection(const Slot& slot, Flow& flow) {
  if (slot.shape == Shape::queue) {
    sendAttribute(schema_.windowOf(slot));
  }
  return flow.progress(slot).stale ? Step::repeat : Step::finished;
}

bool Adapter::sendDirtyKeys(const Slot& slot, Flow& flow) {
  const auto& dirtyKeys = flow.progress(slot).dirtyKeys;
  while (!dirtyKeys.empty()) {
    if (!continueFlowOut()) {
      return false;
    }
    const Key key = dirtyKeys.begin()->first;
    sendKey(slot, key, Origin::pass);
    if (flow.isHeld()) {
      return false;
    }
    flow.settle(slot, key);
  }
  return true;
}

}  // namespace Ptp::AttrLog

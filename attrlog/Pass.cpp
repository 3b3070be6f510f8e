// The flow-out pass, and the full synchronisation of a collection: a begin marker, every member, an
// end marker. Both can stop anywhere and go on later.
#include <Vek/NboAttrLog/Demuxer.h>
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
    owing->endRound();
  }
  return toRepeat;
}

Adapter::Step Adapter::runStep(const Slot& slot, Flow& flow) {
  flow.attrIdIs(slot.id);
  if (!flow.owesAnything(slot)) {
    return Step::finished;
  }
  if (!slot.isKeyed()) {
    sendAttribute(slot, Origin::pass);
    return Step::finished;
  }
  const Step step = synchronise(slot);
  // A collection that owes only answers about single members is owed them by their keys.
  if (slot.isOwedWhole() && flow.bit(slot)) {
    flow.bitIs(slot, step != Step::finished);
  }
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
  if (transfer().holdsChanges()) {
    return Step::stopped;
  }

  if (!owing) {
    slot.members->walk(entity(), nullptr, [&](const Place& place, Vek::PtrInterface& member) {
      sendMember(slot, place.key, &member, Origin::change);
      return true;
    });
    return Step::finished;
  }

  const bool inFull = owing->bit(slot) != slot.tracksKeys();
  const bool skipsWalk = slot.tracksKeys() && (owing->vekDataBits() & Flow::skipMemberWalk) != 0;
  bool paused = false;
  if (inFull && !skipsWalk && !walkMembers(slot, *owing, paused)) {
    return Step::stopped;
  }
  // Outside the collection's own step the synchronisation stays open, and the pass repeats it.
  if (!paused && owing->attrId() != slot.id) {
    return Step::finished;
  }
  if (!inFull) {
    return sendDirtyKeys(slot, *owing);
  }
  sendTransactionMarker(slot.id, AttrTransactionType::end, 0);
  if (!slot.tracksKeys()) {
    return closeWholeCollection(slot, *owing);
  }
  // The keys that have changed meanwhile wait for the next round, so that this one ends.
  owing->bitIs(slot, !std::exchange(owing->progress(slot).stale, false));
  return owing->owesAnything(slot) ? Step::repeat : Step::finished;
}

// True if the walk is over; otherwise the flow has the place of the next member. It does not chase
// a queue that grows: once it has sent as many members as there were, it leaves the new ones out.
bool Adapter::walkMembers(const Slot& slot, Flow& flow, bool& paused) {
  Flow::Progress& progress = flow.progress(slot);
  const std::optional<Place> from = std::exchange(progress.bookmark, std::nullopt);
  const auto* queue = slot.members->queue ? &slot.members->queue(entity()) : nullptr;
  if (!from) {
    sendTransactionMarker(slot.id, AttrTransactionType::begin, 0);
    flow.beginWalk(slot, entity());
  }
  flow.clearHold();
  const bool mayLeaveOut = queue && (progress.stale || streamDemuxer()->isFinishing());

  progress.walking = true;
  const Vek::ScopeExit done([&] { progress.walking = false; });
  const auto visit = [&](const Place& place, Vek::PtrInterface& member) {
    if (mayLeaveOut && progress.membersToGo == 0 &&
        queue->isNewerThan(static_cast<Vek::QueueLink&>(member), progress.queueVersion)) {
      return true;
    }
    if (!paused) {
      sendMember(slot, place.key, &member, Origin::pass);
    }
    if (paused || flow.isHeld()) {
      progress.bookmark = place;
      return false;
    }
    flow.settle(slot, place.key);
    progress.membersToGo -= progress.membersToGo != 0 ? 1 : 0;
    paused = !continueFlowOut();
    return true;
  };
  slot.members->walk(entity(), from ? &*from : nullptr, visit);
  return !progress.bookmark;
}

// The sweep moves the copy's window in ways that the source's never went. Like the end marker, the
// window needs no room: waiting for it would hold the pass at a queue that is always owed again.
// An answer about a member that the walk had passed when it came is still owed by its key, and the
// next round sends it.
Adapter::Step Adapter::closeWholeCollection(const Slot& slot, Flow& flow) {
  if (slot.shape == Shape::queue && isSending()) {
    writeValue(schema_.windowOf(slot));
  }
  if (flow.progress(slot).stale) {
    return Step::repeat;
  }
  flow.bitIs(slot, false);
  return flow.owesAnything(slot) ? Step::repeat : Step::finished;
}

// The members of a queue move its window, so the window follows them, as it follows a full
// synchronisation.
Adapter::Step Adapter::sendDirtyKeys(const Slot& slot, Flow& flow) {
  const Flow::Keys& dueKeys = flow.dueKeys(slot);
  const bool movesWindow = slot.shape == Shape::queue && !dueKeys.empty();
  while (!dueKeys.empty()) {
    const Key key = dueKeys.begin()->first;
    sendKey(slot, key, Origin::pass);
    if (flow.isHeld()) {
      return Step::stopped;
    }
    flow.settle(slot, key);
    if (!dueKeys.empty() && !continueFlowOut()) {
      return Step::stopped;
    }
  }
  if (movesWindow && isSending()) {
    writeValue(schema_.windowOf(slot));
  }
  return flow.owesAnything(slot) ? Step::repeat : Step::finished;
}

}  // namespace Ptp::AttrLog

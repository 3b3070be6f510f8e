#include <Vek/Exception.h>
#include <Vek/NboAttrLog/Demuxer.h>
#include <Vek/NboAttrLog/Probes.h>
#include <Vek/NboAttrLog/Transfer.h>

#include <cassert>

namespace Vek::NboAttrLog {

Entity* Transfer::entity() const { return adapter_.vekNotifierEntity(); }

Ptr<StreamAdapter> Transfer::parentsAdapter() const {
  Entity* own = adapter_.isChild() ? entity() : nullptr;
  const Ptr<Entity> parent = own ? own->parent() : nullptr;
  return parent ? parent->vekNboAttrLogSa(adapter_.nboAttrLogOut()) : nullptr;
}

bool Transfer::holdsChanges() const {
  if (phase_ >= Phase::asking) {
    return true;
  }
  const Ptr<StreamAdapter> above = parentsAdapter();
  return above && above->transfer().holdsChanges();
}

bool Transfer::maySendStateAfter(U64 recordsSeen) const {
  if (phase_ == Phase::sending || endedIn_ > recordsSeen) {
    return true;
  }
  const Ptr<StreamAdapter> above = parentsAdapter();
  return above && above->transfer().maySendStateAfter(recordsSeen);
}

bool Transfer::takeRefusals() {
  bool owes = std::exchange(owesRefusal_, false);
  const Entity* own = entity();
  adapter_.forEachRelated([&](StreamAdapter& related) {
    const Entity* other = related.rawNotifier();
    if (related.isChild() && other && other->parent().ptr() == own) {
      owes = related.transfer().takeRefusals() || owes;
    }
  });
  return owes;
}

void Transfer::releaseChildren() {
  adapter_.forEachRelated([](StreamAdapter& related) {
    if (related.isChild() && !related.transfer().holdsChanges()) {
      if (related.flowOut()) {
        related.scheduledFlowOut();
      }
      related.transfer().releaseChildren();
    }
  });
}

bool Transfer::isUnderWay(const Entity& entity) {
  assert(countsArrivalsRight(entity));
  return entity.arrival_.streams != 0;
}

bool Transfer::countsArrivalsRight(const Entity& entity) {
  U32 streams = 0;
  for (const StreamAdapter* at = nullptr; (at = entity.streamAdapterAfter(at));) {
    streams += at->transfer().bringsState() ? 1 : 0;
  }
  return streams == entity.arrival_.streams;
}

void Transfer::phaseIs(Phase phase) {
  Entity* own = entity();
  const bool brought = bringsState();
  phase_ = phase;
  if (own && brought != bringsState()) {
    own->arrival_.streams += brought ? -1 : 1;
  }
  assert(!own || countsArrivalsRight(*own));
}

Transfer::Passing::Passing(StreamAdapter& reader, AttributeId id) {
  if (!reader.transfer().bringsState() || !(entity_ = reader.transfer().entity())) {
    return;
  }
  outer_ = std::exchange(entity_->arrival_.passingAttribute, id);
  reader.transfer().passingTaken_ = ++entity_->arrival_.passingRecord;  // its own change is an echo
}

Transfer::Passing::~Passing() {
  if (entity_) {
    entity_->arrival_.passingAttribute = outer_;
  }
}

Transfer::Making::Making(Entity& parent, Follows follows)
    : parent_(&parent),
      outer_(std::exchange(parent.arrival_.makesChildWithState, follows != Follows::nothing)) {}

bool Transfer::isExpected(const Entity& child) {
  const Ptr<const Entity> parent = child.parent();
  return isUnderWay(child) ||
         (parent && (isUnderWay(*parent) || parent->arrival_.makesChildWithState));
}

Transfer::Follows Transfer::nextFollows(In& in) {
  const auto follows = static_cast<Follows>(in.remaining() == 0 ? 0 : in.nextU8());
  return follows > Follows::stateAndWhole ? Follows::nothing : follows;
}

// Whatever the room: a peer can provoke none of them at will.
void Transfer::send(Signal signal) {
  if (const Demuxer* demuxer = adapter_.streamDemuxer(); demuxer && demuxer->mayAnswer()) {
    Out& out = *demuxer->out();
    writeRecord(out, {.entityId = adapter_.entityId(), .attrId = AttributeIds::signal},
                [&] { out << static_cast<U8>(signal); });
    if (signal == Signal::sent) {
      endedIn_ = out.recordCount();
    }
  }
}

void Transfer::tellRefused() {
  if (adapter_.nboAttrLogOut() && adapter_.nboAttrLogOut()->hasSufficientBuffer()) {
    send(Signal::refused);
  } else {
    owesRefusal_ = true;
    adapter_.scheduledFlowOut();
  }
}

void Transfer::beginSending() {
  phaseIs(Phase::sending);
  adapter_.doThis();
}

void Transfer::sendAgain() {
  ask();
  adapter_.doThis();
}

void Transfer::takeInState() {
  ask();
  if (phase_ == Phase::sending) {
    roundCounts_ = false;
  }
}

// Changes that the peer has made before its answer are ahead of the state, and so are part of it.
// After its finish record, which has ended its states on the peer, an end offers none: what it owes
// waits, that of a state on its way too, for the peer's finish record, which follows all that the
// peer has written. Once that has been read, nothing needs to wait.
void Transfer::ask(Signal offer) {
  Demuxer* demuxer = adapter_.streamDemuxer();
  if (!adapter_.isAnnounced() || demuxer->hasPeerFinished()) {
    return;
  }
  if (!demuxer->maySend()) {
    if (phase_ == Phase::idle || phase_ == Phase::sending) {
      reach(Probe::waitsForPeersFinish);
      phaseIs(Phase::asking);
    }
  } else if (phase_ == Phase::idle) {
    phaseIs(Phase::asking);
    reach(Probe::relayAsksAgain);
    send(offer);
    askedIn_ = adapter_.nboAttrLogOut()->recordCount();
    demuxer->askers_.emplace(askedIn_, adapter_.entityId());
    completion_.tellAnew();
  }
}

void Transfer::noteReady(U64 recordsSeen) {
  if (phase_ == Phase::asking && askedIn_ <= recordsSeen) {
    endWaiting();
  }
}

bool Transfer::canComplete() const {
  return entity() && !adapter_.hasAnyFlag(Flag::sendSuspended) && !isUnderWay(*entity());
}

void Transfer::beginRound() {
  const bool endsWaits = completion_.beginRound();
  roundCounts_ = (phase_ == Phase::sending || endsWaits) && canComplete();
}

void Transfer::endRound(bool owesNothing) {
  if (owesNothing) {
    beginRound();  // the next one would be empty
  }
  if (std::exchange(owesRefusal_, false)) {
    send(Signal::refused);
  }
  if (!std::exchange(roundCounts_, false) || adapter_.hasAnyFlag(Flag::sendSuspended)) {
    return;
  }
  endSending();
  completion_.endRound();
}

void Transfer::giveUpRound() {
  roundCounts_ = false;
  endSending();
}

void Transfer::endSending() {
  if (phase_ == Phase::sending) {
    phaseIs(Phase::idle);
    passesLater_ = false;
    send(Signal::sent);
  }
}

void Transfer::introduce(Follows follows, bool isPeersNew) {
  if (follows == Follows::nothing) {
    endArriving();
    followArrivals(isUnderWay(*entity()));
    return;
  }
  if (adapter_.isCopy()) {
    completion_.introduce(follows == Follows::stateAndWhole);
  }
  beginArriving(isPeersNew ? Phase::arrivingNew : Phase::arriving);
}

void Transfer::replace(Follows follows) {
  if (follows == Follows::nothing) {
    endArriving();
    return;
  }
  reach(Probe::replacesChild);
  if (!isArriving()) {
    adapter_.dropFlow();  // what it owes is about a child that the peer no longer has
  }
  beginArriving(Phase::replacing);
}

// If both ends begin to send, both give way, or each would wait for the other. A relay's state that
// passes another stream's on is no write: sent as changes once the peer's state has ended, it
// would undo what the peer wrote meanwhile. It is offered again then, as a state, however often
// the peer's offers cross it; unless the peer's passes a state on too, since two relays of one
// entity, which are two writers, would give way to each other for ever.
void Transfer::beginArriving(Phase phase, bool peerPassesOn) {
  const Phase before = phase_;
  phaseIs(phase);
  if (before == Phase::sending || before == Phase::asking) {
    reach(Probe::givesWay);
    send(Signal::sent);
    passesLater_ = passesLater_ && !peerPassesOn;
  }
  completion_.dropWaits();
  if (before < Phase::arriving) {
    adapter_.handleArrivalBegins();
  }
  tellEveryStream();
}

void Transfer::endArriving() {
  if (!isArriving()) {
    return;
  }
  phaseIs(Phase::idle);
  if (adapter_.flowOut()) {
    adapter_.scheduledFlowOut();
  }
  releaseChildren();
  tellEveryStream();
  adapter_.handleArrivalEnds();
}

void Transfer::tellEveryStream() {
  if (const Entity* own = entity()) {
    const bool underWay = isUnderWay(*own);
    for (StreamAdapter* at = nullptr; (at = own->streamAdapterAfter(at));) {
      at->transfer().followArrivals(underWay);
    }
  }
}

void Transfer::followArrivals(bool isUnderWay) {
  if (isArriving()) {
    return;
  }
  const bool passesOn = passesLater_ && phase_ == Phase::idle;
  if (isUnderWay || passesOn) {
    if (passesOn) {
      reach(Probe::passesOnLater);
    }
    roundCounts_ = false;
    // A relay that finishes does not wait for its own copy: what arrives there anew comes after
    // the finish, and this stream need not pass it on as a state. A state that it has noted to pass
    // on, having given way to the peer's, is no write, and goes as a state all the same.
    if (const Demuxer* demuxer = adapter_.streamDemuxer();
        demuxer && (!demuxer->isFinishing() || passesOn)) {
      ask(Signal::passesOn);
    }
    passesLater_ = phase_ == Phase::asking || phase_ == Phase::sending;
  } else if (phase_ == Phase::sending || completion_.hasWaits()) {
    adapter_.scheduledFlowOut();
  }
}

bool Transfer::receive(Signal signal) {
  switch (signal) {
    case Signal::again:
    case Signal::passesOn:
      if (adapter_.hasAnyFlag(Flag::readOnlyProxy)) {
        tellRefused();  // a state offered by a peer that may only watch is a write of its own
      }
      adapter_.requirePeerMayWrite(AttributeIds::signal);
      if (adapter_.streamDemuxer()->hasPeerFinished()) {
        throw AttrLogFormatException("the peer offers a state anew after its finish record");
      }
      reach(Probe::arrivesAgain);
      completion_.arrivesAgain();
      beginArriving(Phase::arriving, signal == Signal::passesOn);  // what follows passes on a state
      return false;
    case Signal::sent:
      completion_.sent();
      endArriving();
      return false;
    case Signal::whole:
    case Signal::referredWhole:
      return completion_.receiveWhole(signal == Signal::whole);
    case Signal::refused:
      throw AttrLogRecordException("the peer has refused a change of " + adapter_.label() +
                                   ", which this side may only watch");
    case Signal::notYet:
      completion_.receiveNotYet();
      return false;
  }
  throw AttrLogFormatException("unknown signal");
}

void Transfer::endWaiting() {
  if (phase_ == Phase::asking) {
    phaseIs(Phase::sending);
    adapter_.scheduledFlowOut();
    releaseChildren();
  } else {
    endArriving();
  }
}

// Only a release is sure to end the peer's wait for a state: it may keep a child that is gone here.
// A refusal that waits must reach the peer before it forgets the entity. A root's release makes it
// forget the children too, which leave after the root: so an entity that leaves takes up those of
// its children, and hands them to its parent if that stays on the stream, else tells them at once.
void Transfer::leave() {
  if (takeRefusals()) {
    const Ptr<StreamAdapter> above = parentsAdapter();
    if (above && above->streamDemuxer()) {
      above->transfer().tellRefused();
    } else {
      send(Signal::refused);
    }
  }
  const bool isReleased = adapter_.standing_ == StreamAdapter::Standing::orphan;
  if (!isReleased && (phase_ == Phase::sending || phase_ == Phase::asking)) {
    send(Signal::sent);
  }
  roundCounts_ = passesLater_ = false;
  completion_.leave();
  const bool wasArriving = bringsState();
  phaseIs(Phase::idle);
  if (wasArriving) {
    tellEveryStream();
  }
}

}  // namespace Vek::NboAttrLog

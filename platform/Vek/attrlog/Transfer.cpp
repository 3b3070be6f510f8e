#include <Vek/Dir.h>
#include <Vek/Exception.h>
#include <Vek/NboAttrLog/Demuxer.h>
#include <Vek/NboAttrLog/Probes.h>
#include <Vek/NboAttrLog/Transfer.h>

namespace Vek::NboAttrLog {
namespace {

// Of the word that a copy is whole, which no peer may put off for ever.
constexpr U8 maxRetries = 3;

}  // namespace

Entity* Transfer::entity() const { return adapter_.vekNotifierEntity(); }

bool Transfer::isUnderWay(const Entity& entity) {
  for (const StreamAdapter* at = nullptr; (at = entity.streamAdapterAfter(at));) {
    if (at->transfer().phase_ == Phase::arriving) {
      return true;
    }
  }
  return false;
}

bool Transfer::awaitsRest(const Entity& entity) {
  for (const Entity* at = &entity; at; at = at->parent().ptr()) {
    if (at->isPartialCopy_ || isUnderWay(*at)) {
      return true;
    }
  }
  return false;
}

Transfer::Passing::Passing(StreamAdapter& reader, AttributeId id) {
  if (reader.transfer().phase_ != Phase::arriving || !(entity_ = reader.transfer().entity())) {
    return;
  }
  outer_ = std::exchange(entity_->passingAttribute_, id);
  reader.transfer().passingTaken_ = ++entity_->passingRecord_;  // its own change is an echo
}

Transfer::Passing::~Passing() {
  if (entity_) {
    entity_->passingAttribute_ = outer_;
  }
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
  }
}

void Transfer::tellRefused() {
  if (adapter_.nboAttrLogOut() && adapter_.nboAttrLogOut()->hasSufficientBuffer()) {
    send(Signal::refused);
  }
}

void Transfer::beginSending() {
  phase_ = Phase::sending;
  adapter_.doThis();
}

void Transfer::sendAgain() {
  ask();
  adapter_.doThis();
}

// Changes that the peer has made before its answer are ahead of the state, and so are part of it.
void Transfer::ask() {
  if (phase_ == Phase::idle && adapter_.isAnnounced() && !adapter_.streamDemuxer()->isFinishing()) {
    phase_ = Phase::asking;
    reach(Probe::relayAsksAgain);
    send(Signal::again);
    askedIn_ = adapter_.nboAttrLogOut()->recordCount();
    adapter_.streamDemuxer()->askers_.emplace(askedIn_, adapter_.entityId());
    if (promise_ == Promise::told) {
      awaitWhole();  // the peer's copy is partial again, and whole only once this one is
    }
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
  waitsInRound_ = static_cast<U32>(awaitedBy_.size());
  roundCounts_ = (phase_ == Phase::sending || waitsInRound_ != 0) && canComplete();
}

void Transfer::endRound(bool owesNothing) {
  if (owesNothing) {
    beginRound();  // the next one would be empty
  }
  if (!std::exchange(roundCounts_, false) || adapter_.hasAnyFlag(Flag::sendSuspended)) {
    return;
  }
  if (phase_ == Phase::sending) {
    phase_ = Phase::idle;
    send(Signal::sent);
  }
  endWaits(waitsInRound_, true);
}

void Transfer::tellWhenWhole() {
  if (promise_ == Promise::none) {
    awaitWhole();
  }
}

void Transfer::awaitWhole() {
  promise_ = Promise::owed;
  awaitFor(*this);
  tellIfWhole();
}

// What the peer is sending, it has.
void Transfer::awaitFor(Transfer& root) {
  if (isArriving()) {
    return;
  }
  if (phase_ == Phase::idle && !adapter_.flowOut() && canComplete()) {
    awaitRelatedFor(root);
    return;
  }
  awaitedBy_.push_back(root.adapter_.entityId());
  ++root.awaited_;
}

void Transfer::awaitRelatedFor(Transfer& root) {
  adapter_.forEachRelated([&](StreamAdapter& related) {
    if (related.isAnnounced()) {
      related.transfer().awaitFor(root);
    }
  });
}

void Transfer::endWaits(std::size_t count, bool passesThemOn) {
  for (std::size_t i = 0; i < count; ++i) {
    if (StreamAdapter* waiting = adapter_.streamDemuxer()->reactor(awaitedBy_[i])) {
      Transfer& root = waiting->transfer();
      if (passesThemOn) {
        awaitRelatedFor(root);
      }
      --root.awaited_;
      root.tellIfWhole();
    }
  }
  awaitedBy_.erase(awaitedBy_.begin(), awaitedBy_.begin() + static_cast<std::ptrdiff_t>(count));
  waitsInRound_ = 0;
}

void Transfer::tellIfWhole() {
  if (promise_ == Promise::owed && awaited_ == 0 && entity() && !entity()->isPartialCopy_) {
    promise_ = Promise::told;
    send(Signal::whole);
  }
}

void Transfer::introduce(Follows follows, bool isPeersNew) {
  if (follows == Follows::nothing) {
    endArriving();
    followArrivals(isUnderWay(*entity()));
    return;
  }
  if (adapter_.isCopy()) {
    entity()->isPartialCopy_ = true;
    if (wholeness_ < Wholeness::toBeToldAnew) {
      wholeness_ = follows == Follows::stateAndWhole ? Wholeness::toBeTold : Wholeness::notTold;
    }
    crossingsSeen_ = adapter_.streamDemuxer()->crossings_;
  }
  isPeersNew_ = isPeersNew;
  beginArriving(Phase::arriving);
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

// If both ends begin to send, both give way, or each would wait for the other.
void Transfer::beginArriving(Phase phase) {
  const Phase before = std::exchange(phase_, phase);
  if (before == Phase::sending || before == Phase::asking) {
    reach(Probe::givesWay);
    send(Signal::sent);
  }
  endWaits(awaitedBy_.size(), false);
  if (before < Phase::arriving) {
    adapter_.handleArrivalBegins();
  }
  tellEveryStream();
}

void Transfer::endArriving() {
  if (!isArriving()) {
    return;
  }
  phase_ = Phase::idle;
  isPeersNew_ = false;
  if (adapter_.flowOut()) {
    adapter_.scheduledFlowOut();
  }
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
  const bool passesOn = std::exchange(passesLater_, false) && phase_ == Phase::idle;
  if (isUnderWay || passesOn) {
    if (passesOn) {
      reach(Probe::passesOnLater);
    }
    roundCounts_ = false;
    ask();
  } else if (phase_ == Phase::sending || !awaitedBy_.empty()) {
    adapter_.scheduledFlowOut();
  }
}

bool Transfer::receive(Signal signal) {
  switch (signal) {
    case Signal::again:
      adapter_.requirePeerMayWrite(AttributeIds::signal);
      if (adapter_.streamDemuxer()->hasPeerFinished()) {
        throw AttrLogFormatException("the peer offers a state anew after its finish record");
      }
      reach(Probe::arrivesAgain);
      isPeersNew_ = false;  // what follows passes on a state
      if (entity()) {
        entity()->isPartialCopy_ = true;  // whatever this side has told onward was only part of it
      }
      if (wholeness_ == Wholeness::whole) {
        wholeness_ = Wholeness::toBeToldAnew;
      }
      beginArriving(Phase::arriving);
      return false;
    case Signal::sent:
      if (wholeness_ == Wholeness::notTold && entity()) {
        becomeWhole();
      }
      endArriving();
      return false;
    case Signal::whole:
      return adapter_.isCopy() && entity() && wholeness_ != Wholeness::whole && acceptWhole();
    case Signal::refused:
      throw AttrLogRecordException("the peer has refused a change of " + adapter_.label() +
                                   ", which this side may only watch");
    case Signal::notYet:
      if (adapter_.standing_ == StreamAdapter::Standing::orphan && retries_ < maxRetries) {
        ++retries_;
        reach(Probe::toldNotYet);
        awaitWhole();
      }
      return false;
  }
  throw AttrLogFormatException("unknown signal");
}

// A record that has crossed a release is missing, and the peer has not known that so far.
bool Transfer::acceptWhole() {
  const U32 crossings = adapter_.streamDemuxer()->crossings_;
  if (std::exchange(crossingsSeen_, crossings) != crossings && retries_ < maxRetries) {
    ++retries_;
    reach(Probe::notYetWhole);
    send(Signal::notYet);
    return false;
  }
  const bool isNew = std::exchange(wholeness_, Wholeness::whole) != Wholeness::toBeToldAnew;
  becomeWhole();
  if (!isNew) {
    return false;  // the handler has heard of it
  }
  adapter_.syncModeIs(StreamAdapter::SyncMode::synchronised);
  Dir::noteSynchronised(*entity());
  return true;
}

// What the streams onward have waited for so far was only part of it.
void Transfer::becomeWhole() {
  if (!std::exchange(entity()->isPartialCopy_, false)) {
    return;
  }
  for (StreamAdapter* at = nullptr; (at = entity()->streamAdapterAfter(at));) {
    if (at->transfer().promise_ == Promise::owed) {
      at->transfer().awaitWhole();
    }
  }
}

void Transfer::endWaiting() {
  if (phase_ == Phase::asking) {
    phase_ = Phase::sending;
    adapter_.scheduledFlowOut();
  } else {
    endArriving();
  }
}

// Only a release is sure to end the peer's wait for a state: it may keep a child that is gone here.
void Transfer::leave() {
  const bool isReleased = adapter_.standing_ == StreamAdapter::Standing::orphan;
  if (!isReleased && (phase_ == Phase::sending || phase_ == Phase::asking)) {
    send(Signal::sent);
  }
  roundCounts_ = passesLater_ = isPeersNew_ = false;
  promise_ = Promise::none;
  wholeness_ = Wholeness::notTold;
  if (adapter_.streamDemuxer()) {
    endWaits(awaitedBy_.size(), false);
  }
  awaited_ = retries_ = 0;
  if (std::exchange(phase_, Phase::idle) == Phase::arriving) {
    tellEveryStream();
  }
}

}  // namespace Vek::NboAttrLog

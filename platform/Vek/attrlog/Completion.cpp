#include <Vek/Dir.h>
#include <Vek/NboAttrLog/Demuxer.h>
#include <Vek/NboAttrLog/Probes.h>

#include <cassert>

namespace Vek::NboAttrLog {
namespace {

// Of the word that a copy is whole, which no peer may put off for ever.
constexpr U8 maxRetries = 3;

// Whether a stream brings the entity, or the tree that it is in, from a peer.
bool isBrought(const Entity& entity) {
  for (const Entity* at = &entity; at; at = at->parent().ptr()) {
    for (const StreamAdapter* adapter = nullptr; (adapter = at->streamAdapterAfter(adapter));) {
      if (adapter->isCopy()) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

StreamAdapter& Completion::adapter() const { return transfer_.adapter_; }

Entity* Completion::entity() const { return transfer_.entity(); }

bool Completion::awaitsRest(const Entity& entity) {
  for (const Entity* at = &entity; at; at = at->parent().ptr()) {
    if (at->arrival_.isPartialCopy || Transfer::isUnderWay(*at)) {
      return true;
    }
  }
  return false;
}

// A word that is still owed covers what has changed until now as well, and one that went out while
// the entity was only referred to is said anew, for the handler.
void Completion::tellWhenWhole() {
  if (promise_ != Promise::told) {
    awaitWhole();
  }
}

// So a finishing stream takes on the changes of the copies here that the entity may refer to once
// it is introduced, as it does for one that is on its way: its word will cover them.
void Completion::oweWhole() {
  if (promise_ == Promise::none) {
    promiseIs(Promise::owed);
  }
}

void Completion::tellAnew() {
  if (promise_ >= Promise::referred) {
    awaitWhole();
  }
}

bool Completion::beginRound() {
  waitsInRound_ = static_cast<U32>(awaitedBy_.size());
  return waitsInRound_ != 0;
}

void Completion::promiseIs(Promise promise) {
  promise_ = promise;
  countOwed();
}

// A word whole that is owed for an entity that is whole here waits only for this side's rounds, and
// no change of a copy can belong to it. Nor can one while no stream brings the partial copy, cut
// short or let go by its source: the word then never comes, and a finishing stream that took on
// changes for it would never close.
void Completion::countOwed() {
  Demuxer* demuxer = adapter().streamDemuxer();
  const Entity* own = entity();
  const bool counts =
      demuxer && promise_ == Promise::owed && own && own->arrival_.isPartialCopy && isBrought(*own);
  if (demuxer && counts != isCounted_) {
    assert(counts || demuxer->owedWholes_ != 0);
    demuxer->owedWholes_ += counts ? 1 : -1;
  }
  isCounted_ = counts;
}

bool Completion::partialIs(Entity& entity, bool isPartial) {
  if (std::exchange(entity.arrival_.isPartialCopy, isPartial) == isPartial) {
    return false;
  }
  recount(entity);
  return true;
}

void Completion::recount(const Entity& entity) {
  for (StreamAdapter* at = nullptr; (at = entity.streamAdapterAfter(at));) {
    at->transfer().completion_.countOwed();
  }
}

void Completion::awaitWhole() {
  promiseIs(Promise::owed);
  if (adapter().standing_ == StreamAdapter::Standing::unannounced) {
    return;  // the introduction begins the wait
  }
  awaitFor(*this);
  tellIfWhole();
}

// What the peer is sending, it has.
void Completion::awaitFor(Completion& root) {
  if (transfer_.isArriving()) {
    return;
  }
  if (transfer_.phase_ == Transfer::Phase::idle && !adapter().flowOut() &&
      transfer_.canComplete()) {
    awaitRelatedFor(root);
    return;
  }
  awaitedBy_.push_back(root.adapter().entityId());
  ++root.awaited_;
}

void Completion::awaitRelatedFor(Completion& root) {
  adapter().forEachRelated([&](StreamAdapter& related) {
    if (related.isAnnounced()) {
      related.transfer().completion_.awaitFor(root);
    }
  });
}

void Completion::endWaits(std::size_t count, bool passesThemOn) {
  assert(count <= awaitedBy_.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (StreamAdapter* waiting = adapter().streamDemuxer()->reactor(awaitedBy_[i])) {
      Completion& root = waiting->transfer().completion_;
      if (passesThemOn) {
        awaitRelatedFor(root);
      }
      assert(root.awaited_ != 0);
      --root.awaited_;
      root.tellIfWhole();
    }
  }
  awaitedBy_.erase(awaitedBy_.begin(), awaitedBy_.begin() + static_cast<std::ptrdiff_t>(count));
  waitsInRound_ = 0;
}

void Completion::tellIfWhole() {
  if (promise_ == Promise::owed && awaited_ == 0 && entity() && !entity()->arrival_.isPartialCopy) {
    const bool isReferred = adapter().reason().isOnDemand;
    promiseIs(isReferred ? Promise::referred : Promise::told);
    transfer_.send(isReferred ? Transfer::Signal::referredWhole : Transfer::Signal::whole);
  }
}

void Completion::introduce(bool isToldWhole) {
  partialIs(*entity(), true);
  if (wholeness_ < Wholeness::toBeToldAnew) {
    wholeness_ = isToldWhole ? Wholeness::toBeTold : Wholeness::notTold;
  }
  crossingsSeen_ = adapter().streamDemuxer()->crossings_;
}

void Completion::arrivesAgain() {
  if (entity()) {
    // Whatever this side has told onward was only part of it. Through an adapter that names the
    // entity as this side's own, the state only passes on.
    if (wholeness_ == Wholeness::notTold && !adapter().hasUnifiedEntityId() &&
        !entity()->arrival_.isPartialCopy) {
      wholeness_ = Wholeness::passing;
    }
    partialIs(*entity(), true);
  }
  if (wholeness_ == Wholeness::whole) {
    wholeness_ = Wholeness::toBeToldAnew;
  } else if (wholeness_ == Wholeness::unheard) {
    wholeness_ = Wholeness::toBeTold;
  }
}

// Only a state that was on its way ends: a stray signal makes nothing whole.
void Completion::sent() {
  if ((wholeness_ == Wholeness::notTold || wholeness_ == Wholeness::passing) && entity() &&
      transfer_.isArriving()) {
    wholeness_ = Wholeness::notTold;
    becomeWhole();
  }
}

bool Completion::receiveWhole(bool isPublished) {
  return adapter().isCopy() && entity() && wholeness_ != Wholeness::whole &&
         acceptWhole(isPublished);
}

void Completion::receiveNotYet() {
  if (adapter().standing_ == StreamAdapter::Standing::orphan && retries_ < maxRetries) {
    ++retries_;
    reach(Probe::toldNotYet);
    awaitWhole();
  }
}

// A record that has crossed a release is missing, and the peer has not known that so far. The
// handler hears of an entity once the peer has published it.
bool Completion::acceptWhole(bool isPublished) {
  const U32 crossings = adapter().streamDemuxer()->crossings_;
  if (std::exchange(crossingsSeen_, crossings) != crossings && retries_ < maxRetries) {
    ++retries_;
    reach(Probe::notYetWhole);
    transfer_.send(Transfer::Signal::notYet);
    return false;
  }
  const bool hasHeard = wholeness_ == Wholeness::toBeToldAnew;
  wholeness_ = isPublished || hasHeard ? Wholeness::whole : Wholeness::unheard;
  becomeWhole();
  if (hasHeard || !isPublished) {
    return false;
  }
  adapter().syncModeIs(StreamAdapter::SyncMode::synchronised);
  Dir::noteSynchronised(*entity());
  return true;
}

// What the streams onward have waited for so far was only part of it.
void Completion::becomeWhole() {
  if (!partialIs(*entity(), false)) {
    return;
  }
  for (StreamAdapter* at = nullptr; (at = entity()->streamAdapterAfter(at));) {
    if (at->transfer().completion_.promise_ == Promise::owed) {
      at->transfer().completion_.awaitWhole();
    }
  }
}

// A state that passes on to an entity that was whole ends here too. A copy that was cut short
// stays partial.
void Completion::leave() {
  promiseIs(Promise::none);
  if (wholeness_ == Wholeness::passing && entity()) {
    becomeWhole();
  }
  wholeness_ = Wholeness::notTold;
  if (adapter().streamDemuxer()) {
    dropWaits();
  }
  awaited_ = retries_ = 0;
}

}  // namespace Vek::NboAttrLog

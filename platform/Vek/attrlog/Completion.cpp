#include <Vek/Dir.h>
#include <Vek/NboAttrLog/Demuxer.h>
#include <Vek/NboAttrLog/Probes.h>

#include <cassert>

namespace Vek::NboAttrLog {
namespace {

// Of the word that a copy is whole, which no peer may put off for ever.
constexpr U8 maxRetries = 3;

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

void Completion::tellWhenWhole() {
  if (promise_ == Promise::none) {
    awaitWhole();
  }
}

void Completion::tellAnew() {
  if (promise_ == Promise::told) {
    awaitWhole();
  }
}

bool Completion::beginRound() {
  waitsInRound_ = static_cast<U32>(awaitedBy_.size());
  return waitsInRound_ != 0;
}

void Completion::promiseIs(Promise promise) {
  const bool wasOwed = std::exchange(promise_, promise) == Promise::owed;
  if (Demuxer* demuxer = adapter().streamDemuxer();
      demuxer && wasOwed != (promise == Promise::owed)) {
    assert(wasOwed ? demuxer->owedWholes_ != 0 : true);
    demuxer->owedWholes_ += wasOwed ? -1 : 1;
  }
}

void Completion::awaitWhole() {
  promiseIs(Promise::owed);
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
    promiseIs(Promise::told);
    transfer_.send(Transfer::Signal::whole);
  }
}

void Completion::introduce(bool isToldWhole) {
  entity()->arrival_.isPartialCopy = true;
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
    entity()->arrival_.isPartialCopy = true;
  }
  if (wholeness_ == Wholeness::whole) {
    wholeness_ = Wholeness::toBeToldAnew;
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

bool Completion::receiveWhole() {
  return adapter().isCopy() && entity() && wholeness_ != Wholeness::whole && acceptWhole();
}

void Completion::receiveNotYet() {
  if (adapter().standing_ == StreamAdapter::Standing::orphan && retries_ < maxRetries) {
    ++retries_;
    reach(Probe::toldNotYet);
    awaitWhole();
  }
}

// A record that has crossed a release is missing, and the peer has not known that so far.
bool Completion::acceptWhole() {
  const U32 crossings = adapter().streamDemuxer()->crossings_;
  if (std::exchange(crossingsSeen_, crossings) != crossings && retries_ < maxRetries) {
    ++retries_;
    reach(Probe::notYetWhole);
    transfer_.send(Transfer::Signal::notYet);
    return false;
  }
  const bool isNew = std::exchange(wholeness_, Wholeness::whole) != Wholeness::toBeToldAnew;
  becomeWhole();
  if (!isNew) {
    return false;  // the handler has heard of it
  }
  adapter().syncModeIs(StreamAdapter::SyncMode::synchronised);
  Dir::noteSynchronised(*entity());
  return true;
}

// What the streams onward have waited for so far was only part of it.
void Completion::becomeWhole() {
  if (!std::exchange(entity()->arrival_.isPartialCopy, false)) {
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

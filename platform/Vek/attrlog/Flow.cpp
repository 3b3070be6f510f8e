/*
 * Tracks a flow's position among its attributes across passes; each beginPass is closed by endPass
 * or failPass, which settle where the next one resumes.
 */
#include <Vek/NboAttrLog/Flow.h>

#include <algorithm>

#include <cassert>

namespace Vek::NboAttrLog {
namespace {

// A failing pass may write something before it fails, and its own bytes would wake it for ever.
constexpr U8 maxFailures = 3;

}  // namespace

void FlowOut::pendingAbortIs(AttributeId id) {
  if (std::find(pendingAborts_.begin(), pendingAborts_.end(), id) == pendingAborts_.end()) {
    pendingAborts_.push_back(id);
  }
}

void FlowOut::noteOwed(AttributeId id) {
  // With resumeAt_ at 5 between passes, attribute 3 is already behind and needs another round,
  // while 7 still lies ahead.
  if (id < (inPass_ ? attrId_ : resumeAt_)) {
    goRoundAgain();
  }
  if (!inPass_) {
    failures_ = 0;
  }
}

FlowOut::Start FlowOut::beginPass() {
  assert(!inPass_);
  const Restart restart = std::exchange(restart_, Restart::none);
  if (restart != Restart::none) {
    resumeAt_ = 0;
    again_ = false;
  }
  attrId_ = resumeAt_;
  inPass_ = true;
  if (restart == Restart::calledOff) {
    return Start::calledOff;
  }
  return resumeAt_ == 0 ? Start::newRound : Start::goingOn;
}

FlowOut::End FlowOut::endPass(AttributeId resumeAt) {
  assert(inPass_);
  inPass_ = false;
  resumeAt_ = resumeAt;
  const bool reachedEnd = resumeAt_ == 0 && restart_ == Restart::none;
  // The exchange runs only at the end of a round, so again_ survives passes that stop midway.
  if (reachedEnd && !std::exchange(again_, false)) {
    return End::owesNothing;
  }
  return reachedEnd || restart_ == Restart::roundEnded ? End::roundEnded : End::goingOn;
}

bool FlowOut::failPass() {
  inPass_ = false;
  resumeAt_ = attrId_;
  // From zero, the first two failures return true and the third false.
  return ++failures_ < maxFailures;
}

}  // namespace Vek::NboAttrLog

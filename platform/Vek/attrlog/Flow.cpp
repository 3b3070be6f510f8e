#include <Vek/NboAttrLog/Flow.h>

#include <algorithm>

namespace Vek::NboAttrLog {

void FlowOut::pendingAbortIs(AttributeId id) {
  if (std::find(pendingAborts_.begin(), pendingAborts_.end(), id) == pendingAborts_.end()) {
    pendingAborts_.push_back(id);
  }
}

void FlowOut::noteOwed(AttributeId id) {
  if (id < (inPass_ ? attrId_ : resumeAt_)) {
    goRoundAgain();
  }
  if (!inPass_) {
    failures_ = 0;
  }
}

}  // namespace Vek::NboAttrLog

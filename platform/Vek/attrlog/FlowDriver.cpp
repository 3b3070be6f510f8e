#include <Vek/NboAttrLog/Demuxer.h>
#include <Vek/NboAttrLog/FlowDriver.h>

namespace Vek::NboAttrLog {
namespace {

// A failing pass may write something before it fails, and its own bytes would wake it for ever.
constexpr U8 maxFailures = 3;

}  // namespace

void FlowDriver::moveTo(Queue& queue, StreamAdapter& adapter) {
  Ticket& ticket = adapter.ticket_;
  if (!ticket.queue) {
    ticket.place = queue.insert(queue.end(), &adapter);
  } else if (ticket.queue != &queue) {
    queue.splice(queue.end(), *ticket.queue, ticket.place);
  }
  ticket.queue = &queue;
}

void FlowDriver::cancel(StreamAdapter& adapter) {
  if (Queue* queue = std::exchange(adapter.ticket_.queue, nullptr)) {
    queue->erase(adapter.ticket_.place);
  }
}

// A stuck flow has had its last try once the finish record is out.
void FlowDriver::wake() {
  while (!parked_.empty() && demuxer_.maySend()) {
    schedule(*parked_.front());
  }
}

void FlowDriver::run() {
  while (!ready_.empty() && demuxer_.mayRunFlows()) {
    const Ptr<StreamAdapter> adapter = ready_.front();
    ready_.splice(ready_.end(), ready_, ready_.begin());
    try {
      serve(*adapter);
    } catch (...) {
      demuxer_.reportCurrentException();
    }
  }
  isBehind_ = hasReadyFlows();
}

void FlowDriver::serve(StreamAdapter& adapter) {
  if (adapter.standing_ == StreamAdapter::Standing::unannounced) {
    adapter.announce();
    return;
  }
  const Ptr<FlowOut> flow = adapter.flow_;
  if (!flow) {
    cancel(adapter);
    return;
  }
  if (adapter.transfer_.holdsChanges()) {
    moveTo(waiting_, adapter);
    return;
  }
  try {
    runPass(adapter, *flow);
  } catch (...) {
    flow->inPass_ = false;
    flow->resumeAt_ = flow->attrId_;
    if (adapter.flow_ == flow) {
      moveTo(++flow->failures_ < maxFailures ? parked_ : failed_, adapter);
    }
    throw;
  }
}

void FlowDriver::runPass(StreamAdapter& adapter, FlowOut& flow) {
  const bool wasCalledOff = flow.restart_ == FlowOut::Restart::calledOff;
  if (std::exchange(flow.restart_, FlowOut::Restart::none) != FlowOut::Restart::none) {
    flow.resumeAt_ = 0;
    flow.again_ = false;
  }
  if (flow.resumeAt_ == 0) {
    adapter.transfer_.beginRound();
  }
  flow.attrId_ = flow.resumeAt_;
  flow.inPass_ = true;
  flow.resumeAt_ = adapter.handleAttrFlowOut(flow.resumeAt_);
  flow.inPass_ = false;

  if (adapter.flow_ != &flow) {
    return;  // the adapter has left the stream
  }
  const bool reachedEnd = flow.resumeAt_ == 0 && flow.restart_ == FlowOut::Restart::none;
  if (reachedEnd && !std::exchange(flow.again_, false)) {
    adapter.dropFlow();
    adapter.transfer_.endRound(true);
  } else if (reachedEnd || flow.restart_ == FlowOut::Restart::roundEnded) {
    adapter.transfer_.endRound(false);
  } else if (flow.isHeld() && demuxer_.out()->hasSufficientBuffer()) {
    moveTo(parked_, adapter);
  } else if (!wasCalledOff && adapter.ticket_.queue == &ready_) {
    ready_.splice(ready_.begin(), ready_, adapter.ticket_.place);  // its turn is not over
  }
}

}  // namespace Vek::NboAttrLog

#include <Vek/NboAttrLog/Demuxer.h>
#include <Vek/NboAttrLog/FlowDriver.h>
#include <Vek/ScopeExit.h>

#include <cassert>

namespace Vek::NboAttrLog {

void FlowDriver::moveTo(Queue& queue, StreamAdapter& adapter) {
  Ticket& ticket = adapter.ticket_;
  assert(!ticket.queue || *ticket.place == &adapter);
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

void FlowDriver::retry(StreamAdapter& adapter) {
  if (adapter.ticket_.queue == &failed_) {
    schedule(adapter);
  }
}

void FlowDriver::run() {
  while (!ready_.empty() && demuxer_.mayRunFlows()) {
    const Ptr<StreamAdapter> adapter = ready_.front();
    ready_.splice(ready_.end(), ready_, ready_.begin());
    Ptr<FlowOut> raising;  // the flow whose pass raises, if one does
    try {
      serve(*adapter, raising);
    } catch (...) {
      // What the host changes as it hears of the failure belongs to the pass, like the pass's own
      // bytes, and gives a flow that has given up no new try: else a host that notes each error in
      // the entity would keep it raising.
      const ScopeExit failed([&] {
        if (raising) {
          failPass(*adapter, *raising);
        }
      });
      demuxer_.reportCurrentException();
    }
  }
  isBehind_ = hasReadyFlows();
}

void FlowDriver::serve(StreamAdapter& adapter, Ptr<FlowOut>& raising) {
  if (adapter.standing_ == StreamAdapter::Standing::unannounced) {
    adapter.announce();
    return;
  }
  const Ptr<FlowOut> flow = adapter.flowOut();
  if (!flow) {
    cancel(adapter);
    return;
  }
  if (adapter.transfer().holdsChanges()) {
    moveTo(waiting_, adapter);
    return;
  }
  raising = flow;
  runPass(adapter, *flow);
  raising = nullptr;
}

void FlowDriver::failPass(StreamAdapter& adapter, FlowOut& flow) {
  const bool mayTryAgain = flow.failPass();
  if (adapter.flowOut() == &flow) {
    moveTo(mayTryAgain ? parked_ : failed_, adapter);
    adapter.transfer().giveUpRound();
  }
}

void FlowDriver::runPass(StreamAdapter& adapter, FlowOut& flow) {
  const FlowOut::Start start = flow.beginPass();
  if (start != FlowOut::Start::goingOn) {
    adapter.transfer().beginRound();
  }
  const FlowOut::End end = flow.endPass(adapter.handleAttrFlowOut(flow.attrId()));
  if (adapter.flowOut() != &flow) {
    return;  // the adapter has left the stream
  }
  if (end == FlowOut::End::owesNothing) {
    adapter.dropFlow();
    adapter.transfer().endRound(true);
  } else if (end == FlowOut::End::roundEnded) {
    adapter.transfer().endRound(false);
  } else if (flow.isHeld() && demuxer_.out()->hasSufficientBuffer()) {
    moveTo(parked_, adapter);
  } else if (start != FlowOut::Start::calledOff && adapter.ticket_.queue == &ready_) {
    ready_.splice(ready_.begin(), ready_, adapter.ticket_.place);  // its turn is not over
  }
}

}  // namespace Vek::NboAttrLog

// Runs the flows of one stream, in turn, while its output has room. A turn is one round, so the
// bytes from one turn of a flow to its next are in proportion to the state, however many are busy.
//
// A flow is dropped after a round that nothing has disturbed. One that cannot go on although there
// is room, because a record is held back or its pass has raised, is parked until the stream makes
// progress or the flow gets more to do; so nothing spins. While flows wait for room, they have the
// first claim on it: changes join the line instead of being written at once.
//
// Invariant: an adapter waits in at most one queue, the one that its ticket names, and one that has
// no flow leaves the queues when its turn comes. A flow that waits for the peer's signal runs no
// pass.
#pragma once

#include <Vek/NboAttrLog/Flow.h>

#include <list>

namespace Vek::NboAttrLog {

class Demuxer;

class FlowDriver {
 public:
  using Queue = std::list<StreamAdapter*>;
  /// Where an adapter waits, if it does.
  struct Ticket {
    Queue* queue = nullptr;
    Queue::iterator place;
  };

  explicit FlowDriver(Demuxer& demuxer) : demuxer_(demuxer) {}

  bool hasReadyFlows() const { return !ready_.empty(); }
  bool hasWaitingFlows() const { return !waiting_.empty(); }
  bool hasStuckFlows() const { return !parked_.empty() || !failed_.empty(); }
  bool hasFlows() const { return hasReadyFlows() || hasWaitingFlows() || hasStuckFlows(); }
  /// True if the last run has left flows without their turn.
  bool isBehind() const { return isBehind_ && hasReadyFlows(); }

  void schedule(StreamAdapter& adapter) { moveTo(ready_, adapter); }
  static void cancel(StreamAdapter& adapter);
  /// Gives the parked flows another try.
  void wake();
  /// The adapter's entity has changed, which may have put right what made the passes of its flow
  /// raise: the host's change or the peer's. So a flow that has given up tries again, once for
  /// each change.
  void retry(StreamAdapter& adapter);
  /// Reports to the demultiplexer whatever a pass raises.
  void run();

 private:
  static void moveTo(Queue& queue, StreamAdapter& adapter);
  /// `raising` holds the flow while its pass runs, so that it is still set if the pass raises.
  void serve(StreamAdapter& adapter, Ptr<FlowOut>& raising);
  void runPass(StreamAdapter& adapter, FlowOut& flow);
  /// After the failure is reported: the flow tries again later, or waits for a new change.
  void failPass(StreamAdapter& adapter, FlowOut& flow);

  Demuxer& demuxer_;
  Queue ready_;
  Queue waiting_;  // for a signal from the peer
  Queue parked_;
  Queue failed_;  // these keep raising, and wait for a new change
  bool isBehind_ = false;
};

}  // namespace Vek::NboAttrLog

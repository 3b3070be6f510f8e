// One end of an attribute log, as bytes in and bytes out. It does no I/O of its own; `SocketStream`
// puts it on a socket.
//
// The promise: whatever changes and however slow the peer, once the bytes have drained each copy
// equals its source and both ends are idle. It covers notifying changes, made by one side per
// entity between two drains. Either side may write, and a copy can be published onward. An entity
// has one source: two that relays bring together under one name are two sides that write.
//
// Sending a state is not a write. From the moment a host is handed a copy, a change that it makes
// ends up on both sides, and the rest gets the source's values. A setter that is given the value
// which the copy holds so far changes nothing; and a change goes with a child that the source does
// not have. Three things are excluded. Lifting `Flag::sendSuspended` writes every attribute. A
// take-over overwrites what had not reached the source when a stream on the way was cut. And after
// a take-over of a `Status`, its port statuses are new on every host behind it, so what is written
// to one of the old ones is lost with it.
//
// If the changes never stop, each still reaches the peer within a number of bytes that depends on
// the size of the state and of the buffer, and a copy's collection stays within a small multiple of
// its sender's. What a stream owes is bounded by the size of the state.
//
// A stream belongs to the thread of its entities. Handlers and observers may publish, change
// entities, close the stream or drop it; a dropped stream calls no further handler. A handler's
// exception leaves the call that ran it, once the records that have arrived are applied; one raised
// while an adapter reports an error during a change's notification ends there, so that the other
// streams still hear of the change.
#pragma once

#include <Vek/NboAttrLog/Demuxer.h>

#include <functional>
#include <span>
#include <vector>

namespace Vek::NboAttrLog {

class Stream : public Demuxer {
 public:
  using EntityHandler = std::function<void(const Ptr<Entity>& copy)>;
  using ErrorHandler = std::function<void(const std::exception& error)>;
  using CloseHandler = std::function<void()>;

  explicit Stream(StreamOptions options = {});
  ~Stream() override;

  /// Gives the peer a live copy of the entity, with its children and whatever it refers to, and
  /// holds the entity until `unpublish` or the end of the stream. Like a change, it waits for room.
  /// `flags` are `Vek::Flag` bits; publishing again replaces them, but not those of children and
  /// referenced entities that are on the stream already. A child that is not there yet gets its
  /// parent's, and only `readOnlyProxy` of its own. Raises `ConnectionException` on a closed
  /// stream.
  void publish(const ValidPtr<Entity>& entity, U32 flags = 0);
  /// Stops keeping the entity in step, with whatever is on the stream only for its sake. The peer
  /// keeps its copy only if it holds it itself, and then as an entity of its own: where the peer's
  /// trees refer to it, this end's copies of them come to refer to the peer's entity. An entity
  /// that a published one refers to, whoever wrote that reference, stays for that one's sake: until
  /// it dies, or until either is unpublished when nothing else refers to it. If it was read-only it
  /// remains so until it is published itself. Unless the entity has no part in any reference, this
  /// looks at every entity of the stream.
  void unpublish(const ValidPtr<Entity>& entity);

  /// If the peer publishes a root of this one's type and name, bring this one in step instead of
  /// building a new copy. Close its old stream first, or that is sent every change that this one
  /// makes. Raises `RangeException` for an entity that is not a root.
  void takeOver(const ValidPtr<Entity>& root);

  /// Called once for each copy that the peer's records make here, children included, before its
  /// attributes arrive: the time to attach observers. A root that is taken over, and the children
  /// that it keeps, are the host's already, and are not handed over again. The stream holds a copy
  /// that is not a child until the peer releases it or the stream closes.
  void entityHandlerIs(EntityHandler handler) { entityHandler_ = std::move(handler); }
  /// Called once for each entity that the peer has published without its parent, when it has
  /// arrived with its children and all that it refers to; later changes may still be on their way.
  /// Behind a relay, not before the relay's copy is whole: never, if that was cut short and is not
  /// taken over. An entity that is the relay's own is whole with what the relay holds: a copy that
  /// it refers to may have been cut short there, which the relay's stream reported.
  void wholeHandlerIs(EntityHandler handler) { wholeHandler_ = std::move(handler); }
  /// Called for each record that could not be written or applied, and for a broken stream.
  void errorHandlerIs(ErrorHandler handler) { errorHandler_ = std::move(handler); }
  /// Called when `finish`, the peer or an error has ended the stream. Copies stay readable.
  void closeHandlerIs(CloseHandler handler) { closeHandler_ = std::move(handler); }
  /// Errors are counted with or without a handler.
  U64 errors() const { return errors_; }
  const String8& lastError() const { return lastError_; }

  /// Takes bytes from the peer, in slices of any size, and applies each record that is complete.
  void receive(std::span<const U8> bytes);
  /// The peer will send no more. Closes the stream; with an error if more was to come.
  void receiveEnd();

  /// Runs the flows while there is room, and returns the bytes that wait for the transport. They
  /// are valid until the next change of an entity or call of the stream.
  std::span<const U8> pending();
  /// The transport has taken the first `size` of those bytes.
  void consume(std::size_t size);
  /// True if `pending()` may have something to send.
  bool wantsToSend() const { return isOpen() && (!out()->pending().empty() || hasWork()); }
  /// True if nothing waits and nothing is owed. That says nothing of what the peer has yet to send.
  bool isIdle() const { return !wantsToSend() && !driver().hasFlows(); }

  /// Ends the stream without loss: each end sends the changes made until it has learnt of this, and
  /// then closes. Go on serving it while it is open; whatever was lost after all counts as an
  /// error. Later changes and publications need not be sent, nor what they undo; so too a change
  /// that reaches this end from another stream after this one has begun to finish. A relay does not
  /// wait for its own copy, so the peer may not be told that it is whole.
  void finish();
  /// Ends the stream at once; what the peer has not read is lost.
  virtual void close();

 protected:
  /// Keeps the stream alive through a call in which the host may drop it. Only the outermost one
  /// takes a reference, so that `isDropped` can tell when that is the last.
  class Hold {
   public:
    explicit Hold(Stream& stream)
        : stream_(std::exchange(stream.held_, true) ? nullptr : &stream) {}
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() {
      if (stream_) {
        stream_->held_ = false;
      }
    }

   private:
    Ptr<Stream> stream_;
  };

  /// True once the host has let go: what its handlers have captured may be gone too.
  bool isDropped() const { return held_ && hasLastReference(); }
  /// Closes the stream and tells the host, with an error unless the text is empty.
  void endStream(const String8& error);

 private:
  void handleError(const std::exception& error) final;

  bool hasWork() const {
    return isOpen() && (driver().hasReadyFlows() || owesReady() || (maySend() && hasSentAll()));
  }
  bool hasSentAll() const;
  void sendLastRecord();
  void noteRead(U64 recordsSeen);
  void closeIfFinished();
  void applyRecords(std::exception_ptr& raised);
  void applyRecord(std::span<U8> record);
  void applyOrphan();
  void handOver(const Ptr<Entity>& whole);
  void refuseUnknownType(const String8& typeName);
  void applyRelease();
  U64 nextRecordCount();
  void applyLastRecord();
  Ptr<Entity> takenOverFor(const Entity& copy);

  std::vector<U8> received_;
  std::size_t applied_ = 0;  // of `received_`
  std::vector<U8> backlog_;  // received while busy
  std::vector<Ptr<Entity>> rootsToTakeOver_;
  EntityHandler entityHandler_;
  EntityHandler wholeHandler_;
  ErrorHandler errorHandler_;
  CloseHandler closeHandler_;
  String8 lastError_;
  std::vector<String8> missingNameSpaces_;  // of orphans' types, reported once
  U64 errors_ = 0;
  U64 peerHasRead_ = 0;  // records of this end's, by the latest count from the peer
  bool held_ = false;
};

}  // namespace Vek::NboAttrLog

// The sending side and the life cycle of a stream; StreamInput.cpp has the receiving side.
#include <Vek/Dir.h>
#include <Vek/Exception.h>
#include <Vek/NboAttrLog/Probes.h>
#include <Vek/NboAttrLog/Stream.h>
#include <Vek/ScopeExit.h>
#include <Vek/VekType.h>

namespace Vek::NboAttrLog {

Stream::Stream(StreamOptions options) : Demuxer(std::move(options)) {}

// Observers that run as the copies die must still find a whole stream.
Stream::~Stream() { unmountAll(); }

void Stream::publish(const ValidPtr<Entity>& entity, U32 flags) {
  if (!isOpen()) {
    throw ConnectionException("the stream is closed");
  }
  if (isFinishing()) {
    return;
  }
  exposure().notePublished(*entity, flags);
  if ((flags & Flag::readOnlyProxy) != 0) {
    std::erase(rootsToTakeOver_, entity);  // or the peer could shed the flag by publishing anew
  }
  Ptr<StreamAdapter> adapter = entity->vekNboAttrLogSa(out());
  const Ptr<Entity> parent = entity->parent();
  const Ptr<StreamAdapter> above = parent ? parent->vekNboAttrLogSa(out()) : nullptr;
  if (above && !(adapter && adapter->isAnnounced())) {
    above->oweChild(*entity);
    return;
  }
  const bool isCopy = adapter && adapter->hasUnifiedEntityId();
  flags |= isCopy ? options().receiveFlags : options().publishFlags;
  // What is being received is not the host's to set or clear.
  flags = (flags & ~Flag::receiving) | (adapter ? adapter->vek_bitSet() & Flag::receiving : 0);
  adapter = entity->vekNboAttrLogSaIs(flags, 1, out(), adapter ? adapter->msgChannel() : nullptr);
  adapter->isWeakReferenceIs(!isCopy && (flags & Flag::weakReference) != 0);
  if (std::exchange(adapter->reason().isOnDemand, false) && adapter->isAnnounced()) {
    adapter->transfer().tellWhenWhole();
  } else if (admitsChanges() && out()->hasSufficientBuffer()) {
    adapter->announce();
  }
  // One that waits for room owes its word whole already: the stream may begin to finish before the
  // introduction, and the word will still go out, covering the copies here that it refers to.
  if (!adapter->isAnnounced()) {
    adapter->transfer().oweWhole();
  }
}

// An adapter that is switched off holds its entity too, but no lookup by output finds it.
void Stream::unpublish(const ValidPtr<Entity>& entity) {
  const Hold hold(*this);
  const Ptr<Out> output = out();
  std::erase(rootsToTakeOver_, entity);
  for (const Ptr<StreamAdapter>& adapter : entity->streamAdapters()) {
    if (adapter->nboAttrLogOut() == output) {
      exposure().unpublish(*adapter);
    }
  }
}

void Stream::takeOver(const ValidPtr<Entity>& root) {
  const VekType* type = root->fwkType();
  const bool isChild = root->parent() && !dynamicCast<Dir>(root->parent());
  if (isChild || !type || type->constructorArgNameQ() != std::vector<Name>{"name"}) {
    throwRangeException("only a root entity can be taken over");
  }
  rootsToTakeOver_.push_back(root);
}

std::span<const U8> Stream::pending() {
  if (!busy_ && hasWork()) {
    const Hold hold(*this);
    {
      busy_ = true;
      const ScopeExit done([this] { busy_ = false; });
      // A ready record goes ahead of flows that may never rest. After the finish record the flows
      // only send again what has crossed a release, and the ready, the last record, follows them.
      if (owesReady() && maySend() && out()->hasSufficientBuffer()) {
        sendReady();
      }
      driver().run();
      if (maySend() && hasSentAll()) {
        sendLastRecord();
      }
      if (owesReady() && !maySend() && !driver().hasReadyFlows()) {
        sendReady();
      }
    }
    if (!backlog_.empty()) {
      receive({});
    }
    if (isDropped()) {
      return {};  // a handler has dropped the stream, and its bytes go with it
    }
  }
  return isOpen() ? out()->pending() : std::span<const U8>();
}

void Stream::consume(std::size_t size) {
  out()->consume(size);
  if (size != 0) {
    driver().wake();
  }
  closeIfFinished();
}

// The peer will not hear that the host has let an entity go, so that must not cut its flow short.
void Stream::finish() {
  if (isFinishing()) {
    return;
  }
  sendingIs(Sending::whatIsOwed);
  for (const Ptr<StreamAdapter>& adapter : adapters()) {
    adapter->isWeakReferenceIs(false);
  }
}

// A flow that is stuck gets another try with every byte that leaves, and none after the last.
bool Stream::hasSentAll() const {
  return isFinishing() && !driver().hasReadyFlows() && !driver().hasWaitingFlows() &&
         (!driver().hasStuckFlows() || out()->pending().empty());
}

void Stream::sendLastRecord() {
  writeRecord(*out(), {.entityId = EntityId::stream(), .attrId = AttributeIds::finish},
              [this] { *out() << receivedRecords(); });
  sendingIs(Sending::nothing);
  if (driver().hasStuckFlows()) {
    reach(Probe::endsOwing);
    handleError(ConnectionException("the stream ends with changes that could not be sent"));
  }
}

void Stream::noteRead(U64 recordsSeen) {
  peerHasRead_ = std::max(peerHasRead_, recordsSeen);
  exposure().notePeerHasRead(recordsSeen);
}

// After its finish record an end answers each run of the peer's records with a ready record, which
// is never answered; so once the peer's count covers all but this end's ready records, nothing more
// comes, and the transport is not closed on unread bytes, which would make TCP discard the bytes
// that are still on their way to the peer.
void Stream::closeIfFinished() {
  if (peerHasFinished_ && !maySend() && peerHasRead_ >= lastRecordToAnswer() &&
      !driver().hasReadyFlows() && !owesReady() && out()->pending().empty()) {
    endStream({});
  }
}

void Stream::close() {
  const Hold hold(*this);
  unmountAll();
  const auto released = std::exchange(rootsToTakeOver_, {});
}

void Stream::endStream(const String8& error) {
  if (!isOpen()) {
    return;
  }
  const Hold hold(*this);
  close();
  if (!error.empty()) {
    handleError(ConnectionException(error));
  }
  if (const CloseHandler handler = closeHandler_; handler && !isDropped()) {
    handler();
  }
}

// Each handler is called on a copy, because it may replace itself.
void Stream::handleError(const std::exception& error) {
  const Hold hold(*this);
  ++errors_;
  lastError_ = error.what();
  if (const ErrorHandler handler = errorHandler_; handler && !isDropped()) {
    handler(error);
  }
}

}  // namespace Vek::NboAttrLog

// The sending side and the life cycle of a stream; StreamInput.cpp has the receiving side.
#include <Vek/Dir.h>
#include <Vek/Exception.h>
#include <Vek/NboAttrLog/Stream.h>
#include <Vek/ScopeExit.h>
#include <Vek/VekAttr.h>
#include <Vek/VekType.h>

namespace Vek::NboAttrLog {

Stream::Stream(StreamOptions options) : Demuxer(std::move(options)) {}

// Observers that run as the copies die must still find a whole stream.
Stream::~Stream() { unmountAll(); }

void Stream::publish(const ValidPtr<Entity>& entity, U32 flags) {
  if (!isOpen()) {
    throw ConnectionException("the stream is closed");
  }
  Ptr<StreamAdapter> adapter = entity->vekNboAttrLogSa(out());
  const Ptr<Entity> parent = entity->parent();
  if (parent && parent->vekNboAttrLogSa(out()) && !(adapter && adapter->isAnnounced())) {
    publishChild(*entity, *parent);
    return;
  }
  const bool isCopy = adapter && adapter->hasUnifiedEntityId();
  flags |= isCopy ? options().receiveFlags : options().publishFlags;
  // What is being received is not the host's to set or clear.
  flags = (flags & ~Flag::receiving) | (adapter ? adapter->vek_bitSet() & Flag::receiving : 0);
  adapter = entity->vekNboAttrLogSaIs(flags, 1, out(), adapter ? adapter->msgChannel() : nullptr);
  adapter->announce();
  adapter->isWeakReferenceIs(!isCopy && (flags & Flag::weakReference) != 0);
}

// The parent's flow would announce the child anyway; this only does it sooner. Not while a record
// is being applied, when the parent's adapter has flags that the child must not inherit.
void Stream::publishChild(Entity& child, Entity& parent) {
  const Ptr<StreamAdapter> parentAdapter = parent.vekNboAttrLogSa(out());
  if (busy_ || !parentAdapter->isAnnounced() ||
      parentAdapter->hasAnyFlag(Flag::sendSuspended | Flag::readOnly)) {
    return;
  }
  const VekType& type = *parent.fwkType();
  type.childAttrLogIs(type.attr(parent.attributeString(child.parentAttrId())), &child, out());
  if (const Ptr<StreamAdapter> adapter = child.vekNboAttrLogSa(out())) {
    adapter->doThis();
  }
}

// An adapter that is switched off holds its entity too, but no lookup by output finds it.
void Stream::unpublish(const ValidPtr<Entity>& entity) {
  const Ptr<Out> output = out();
  for (const Ptr<StreamAdapter>& adapter : entity->streamAdapters()) {
    if (adapter->nboAttrLogOut() == output) {
      adapter->doRemountSelf(nullptr);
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
  if (!busy_ && driver().hasReadyFlows()) {
    const Hold hold(*this);
    {
      busy_ = true;
      const ScopeExit done([this] { busy_ = false; });
      driver().run();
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

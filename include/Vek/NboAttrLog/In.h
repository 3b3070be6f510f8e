// The reading end of an attribute log: the body of the record being delivered.
#pragma once

#include <Vek/ByteConnection.h>
#include <Vek/Entity.h>

namespace Vek::NboAttrLog {

class Demuxer;

class In : public ByteConnection::In {
 public:
  /// The demultiplexer that delivers this input's records; null once that has closed.
  Demuxer* demuxer() const { return demuxer_; }
  void demuxerIs(Demuxer* demuxer) { demuxer_ = demuxer; }

  /// A time on the clock `Vek::now()`, which all processes share.
  double nextSeconds() { return nextdouble(); }

  EntityId nextEntityId() { return EntityId::fromPeer(nextU64()); }
  /// Consumes an identifier, and leaves another in its place.
  void replaceNextEntityId(EntityId id) {
    storeNumber(take(sizeof(U64)), EntityId::fromPeer(id.value()).value());
  }

  /// The entity that the next identifier names; null if it names none. Raises
  /// `EntityIdUnavailableException` for one of this side's own that it has just released.
  Ptr<Entity> nextEntity() { return entityOf(nextEntityId()); }
  /// Raises `AttrLogEntityException` if the entity is of another class.
  template <class E>
  Ptr<E> nextEntity() {
    const Ptr<Entity> entity = nextEntity();
    Ptr<E> typed = dynamicCast<E>(entity);
    if (entity && !typed) {
      throwWrongType();
    }
    return typed;
  }

 protected:
  virtual Ptr<Entity> entityOf(EntityId id);

 private:
  [[noreturn]] static void throwWrongType();

  Demuxer* demuxer_ = nullptr;
};

}  // namespace Vek::NboAttrLog

// The base of the attribute-log adapters: one object for each entity on each stream, which writes
// the entity's changes and applies the peer's.
//
// The stream's demultiplexer owns the adapter and files it under its entity identifier. An adapter
// is silent until the peer knows that identifier: from its orphan record, from its parent's
// instantiation record, or because the peer chose it.
#pragma once

#include <Vek/MsgChannel.h>
#include <Vek/NboAttrLog/Exposure.h>
#include <Vek/NboAttrLog/FlowDriver.h>
#include <Vek/NboAttrLog/Out.h>
#include <Vek/NboAttrLog/Transfer.h>
#include <Vek/Notifiee.h>

#include <functional>

namespace Vek {

class VekAttr;

class StreamAdapter : public PtrInterface::NotifieeConst {
 public:
  enum class SyncMode : U32 { unknown = 0, synchronised = 1, synchronising = 2 };
  enum class AttrTransactionType : U8 { begin = 0, abort = 1, end = 2 };
  enum class DeserializationOptions : U8 { none = 0 };
  using RelatedVisitor = std::function<void(StreamAdapter&)>;

  /// Raises `RangeException` for a number that names no mode.
  static SyncMode SyncModeInstance(U32 number);

  bool isStreamAdapter() const final { return true; }
  /// Null once the adapter has left its stream.
  const Ptr<NboAttrLog::Out>& nboAttrLogOut() const { return out_; }
  NboAttrLog::Demuxer* streamDemuxer() const { return demuxer_; }
  EntityId entityId() const { return id_; }
  /// True if the peer chose the identifier.
  bool hasUnifiedEntityId() const { return id_.isForeign(); }
  bool isAnnounced() const { return hasAnyFlag(Flag::notifyEnabled); }
  /// True if the entity came in the peer's orphan record.
  bool isCopy() const { return standing_ == Standing::copy; }
  /// True if the entity is on the stream as its parent's child.
  bool isChild() const { return standing_ == Standing::child; }
  MsgChannel::Constrainer::VekEntry* msgChannel() const { return entry_.ptr(); }
  const Ptr<NboAttrLog::FlowOut>& flowOut() const { return flow_; }
  NboAttrLog::FlowIn& flowIn() { return flowIn_; }
  NboAttrLog::Transfer& transfer() { return transfer_; }
  const NboAttrLog::Transfer& transfer() const { return transfer_; }
  NboAttrLog::Exposure::Reason& reason() { return reason_; }
  Entity* vekNotifierEntity() { return const_cast<Entity*>(rawNotifier()); }
  const Entity* vekNotifierEntity() const { return rawNotifier(); }

  /// Visits this stream's adapters of the entity's children, and of the entities that it refers to.
  virtual void forEachRelated(const RelatedVisitor& /*visit*/) {}

  /// Replaces the caller's flags. Lifting `sendSuspended` sends the entity's whole state.
  void notificationFlagsIs(Vek_BitSet flags);

  SyncMode syncMode() const { return syncMode_; }
  virtual void syncModeIs(SyncMode mode) { syncMode_ = mode; }

  // Joining and leaving a stream.

  /// Hands a newly built adapter to its demultiplexer, which announces it if nothing else has by
  /// the time the flows run.
  void enterStream();
  /// Moves to another output, or with null to none. The old stream's peer is told to release an
  /// entity that it got from an orphan record.
  virtual void doRemountSelf(const Ptr<NboAttrLog::Out>& output);
  /// Writes the orphan record, unless the peer knows the entity. If that fails the adapter leaves.
  void announce();
  /// Writes the orphan record whatever the flags and the room, and starts a full flow.
  virtual void doSerializeOrphan() = 0;
  /// Announces the entity, and its children, without waiting for the flows to run.
  virtual void vekInstantiateSerialize() { announce(); }
  /// The entity will be announced by its parent, and leaves the stream when it loses the parent.
  void vekOnInit();
  /// Owes the announcement of a child, with its state.
  virtual void oweChild(const Entity& /*child*/) {}
  /// A parent has written the instantiation record of this child.
  static void doFixChildFlags(StreamAdapter& child) { child.flagIs(Flag::notifyEnabled, true); }
  /// Takes the identifier that the peer has announced for the entity.
  void doEntityIdIs(EntityId id, NboAttrLog::Demuxer& demuxer, bool isChild);

  // Sending.

  /// Owes the entity's whole state.
  void doThis();
  /// The flow, created with nothing owed if there is none, and due to run. Null without a stream.
  NboAttrLog::FlowOut* scheduledFlowOut();
  /// The entity has changed, which may have put right what made its flow give up: such a flow
  /// tries again, once for each change, so that a pass which keeps raising cannot spin.
  void noteChange();
  virtual Ptr<NboAttrLog::FlowOut> flowOutIs(const Ptr<NboAttrLog::Out>& output,
                                             const ConnectDesc& connection, bool flag,
                                             AttributeId start);
  /// Sends what the flow owes from `id` on. Returns the identifier at which to go on, or 0 if
  /// nothing is owed from `id` on. The platform's own attributes never owe anything.
  virtual AttributeId handleAttrFlowOut(AttributeId /*id*/) { return 0; }
  bool continueFlowOut() const;
  /// The flow is about to be dropped: let go of the place where its current attribute would resume.
  virtual void freeResyncState(const Ptr<NboAttrLog::FlowOut>& /*flow*/) {}
  /// Runs the writer of an attribute; for a collection, `key` points to a key.
  virtual void doNotification(AttributeId /*id*/, void* /*key*/) {}
  /// Raises `ReadOnlyException`. The descriptor may be null.
  [[noreturn]] void doThrowReadOnly(const Ptr<const VekAttr>& attribute) const;

  // Receiving.

  /// Applies the record that the stream's input holds. Given an input, reads the record from that
  /// instead, drops it, and sends the attribute's current value.
  virtual void handleAttrDeserialization(AttributeId id, DeserializationOptions options,
                                         unsigned number, const Ptr<NboAttrLog::In>& in);
  /// A marker of a collection's full synchronisation has arrived.
  virtual void handleAttrTransaction(AttributeId /*id*/, AttrTransactionType /*kind*/,
                                     unsigned /*number*/) {}
  /// Counts a record that no attribute of the entity claims as skipped.
  void doBaseVekNboAttrLogSaMsg(AttributeId id, DeserializationOptions options, unsigned number,
                                const Ptr<NboAttrLog::In>& in);
  /// Whether the peer may write this attribute of a read-only proxy. None, unless overridden.
  virtual bool readOnlyRemoteOk(AttributeId /*id*/) const { return false; }

  /// Hands the writer's error to the stream's host.
  void onNotificationException(AttributeId id) override;
  /// A weakly held entity is dying: the adapter leaves its stream.
  void onZeroReferences() override { doRemountSelf(nullptr); }

 protected:
  /// `owner` is the message-channel entry, or null.
  StreamAdapter(Vek_BitSet flags, Ptr<NboAttrLog::Out> output, PtrInterface* owner);
  ~StreamAdapter() override;

  /// The orphan record has been written.
  void didSerializeOrphan();

  /// The next record names that entity. If it is the peer's, the peer may drop it before the record
  /// arrives, and will then skip the record.
  void willName(EntityId id);
  /// That has happened: send again whatever refers to the entity, which is now this side's own.
  /// And where a record of this adapter's has crossed the release and been skipped, what that
  /// record could have named or removed. `restoresWrite`: that record was a change of this side's,
  /// part of no state, and goes again as one, not in a state.
  virtual void resendReferencesTo(const Entity& /*released*/, bool /*hasCrossed*/,
                                  bool /*restoresWrite*/) {}
  /// True if the entity refers to that one, as a reference, a key or a child's argument.
  virtual bool refersTo(const Entity& /*other*/) { return false; }
  /// True if the entity is a child made from that one, its argument.
  virtual bool isMadeFrom(const Entity& /*other*/) { return false; }
  /// The peer names anew its copy of the host's entity `former`, and `copy` is the host's copy of
  /// that. A key of this copy that names `former` as the peer's names `copy` from now on, with its
  /// value, as the peer's record would have put it.
  virtual void keyAnew(const Entity& /*former*/, const Entity& /*copy*/) {}

  /// From the first to the second, the records that arrive must leave alone what the flow owes.
  virtual void handleArrivalBegins() {}
  virtual void handleArrivalEnds() {}

  /// Raises `InternalException` if this is a read-only proxy that the peer may not write.
  void requirePeerMayWrite(AttributeId id) {
    if (hasAnyFlag(Flag::readOnlyProxy)) {
      checkProxyWrite(id);
    }
  }
  /// The entity as an error message names it.
  virtual String8 label() const;

 private:
  friend class NboAttrLog::Demuxer;
  friend class NboAttrLog::FlowDriver;
  friend class NboAttrLog::Completion;
  friend class NboAttrLog::Exposure;
  friend class NboAttrLog::Transfer;

  enum class Standing : U8 {
    unannounced,
    orphan,  // introduced by this side
    copy,    // introduced by the peer
    child,   // announced by its parent, on either side
  };

  void handleNotifierDestroyed() final { doRemountSelf(nullptr); }
  void handleNotifierLostParent() final;

  virtual void checkProxyWrite(AttributeId id) = 0;

  void outputIs(Ptr<NboAttrLog::Out> output);
  void leaveStream();
  void dropFlow();

  Ptr<NboAttrLog::Out> out_;
  NboAttrLog::Demuxer* demuxer_ = nullptr;
  EntityId id_;
  // When both sides announce a child at once, each takes the other's identifier, and so must still
  // answer to its own.
  EntityId formerId_;
  // The numbers of the last records, counted from 1, in which this adapter named an entity of the
  // peer's, and in which its own entity was named so.
  U64 lastNaming_ = 0;
  U64 lastNamed_ = 0;
  Ptr<NboAttrLog::FlowOut> flow_;
  NboAttrLog::FlowIn flowIn_;
  NboAttrLog::FlowDriver::Ticket ticket_;
  NboAttrLog::Transfer transfer_{*this};
  NboAttrLog::Exposure::Reason reason_;
  Ptr<MsgChannel::Constrainer::VekEntry> entry_;
  SyncMode syncMode_ = SyncMode::unknown;
  Standing standing_ = Standing::unannounced;
};

}  // namespace Vek

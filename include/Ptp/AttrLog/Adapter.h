// The attribute-log adapter of every entity class. The class's schema, computed from its attribute
// table, says what is logged; <Ptp/AttrLog.h> gives each class's adapter its named operations.
#pragma once

#include <Ptp/AttrLog/Flow.h>
#include <Ptp/AttrLog/Key.h>
#include <Vek/EntityAdapter.h>

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Ptp::AttrLog {

class Adapter : public Vek::Entity::VekNboAttrLogSa {
 public:
  using In = Vek::NboAttrLog::In;
  using Out = Vek::NboAttrLog::Out;

  void doSerializeOrphan() override;
  void vekInstantiateSerialize() override;
  void doRemountSelf(const Vek::Ptr<Out>& output) override;
  void syncModeIs(SyncMode mode) override;
  void forEachRelated(const RelatedVisitor& visit) override;
  void oweChild(const Vek::Entity& child) override;

  /// Raises `Vek::RangeException` for a keyed collection without a key.
  void doNotification(Vek::AttributeId id, void* key) override;
  Vek::AttributeId handleAttrFlowOut(Vek::AttributeId id) override;
  void freeResyncState(const Vek::Ptr<Vek::NboAttrLog::FlowOut>& flow) override;

  void handleAttrDeserialization(Vek::AttributeId id, DeserializationOptions options,
                                 unsigned number, const Vek::Ptr<In>& in) override;
  void handleAttrTransaction(Vek::AttributeId id, AttrTransactionType kind,
                             unsigned number) override;

  /// Mounts a child of attribute `id` on this adapter's output and writes its instantiation record.
  /// Raises `Vek::AttrLogEntityException` unless this adapter is announced and the child is its
  /// entity's.
  Vek::Ptr<VekNboAttrLogSa> childAdapterIs(Vek::AttributeId id, Vek_BitSet flags,
                                           Vek::Entity* child, unsigned number,
                                           Vek::PtrInterface* owner);

  /// True while the collection has changes of this side's among the members that are arriving.
  bool mixesMembers(Vek::AttributeId id) const;

 protected:
  Adapter(const Schema& schema, Vek_BitSet flags, const Vek::Ptr<Out>& output,
          Vek::PtrInterface* owner);

  /// The last step of construction.
  void attach(const Vek::Entity& entity, Vek::Ptr<Vek::Entity::NotifieeConst> observer);

  // What the named operations forward to.
  void sendAttribute(Vek::AttributeId id);
  void sendKey(Vek::AttributeId id, const Key& key);
  /// `member` holds the value to send, or is the child; null sends a removal.
  void sendMember(Vek::AttributeId id, const Key& key, Vek::PtrInterface* member);
  bool sendCollection(Vek::AttributeId id);
  Vek::Ptr<VekNboAttrLogSa> childAdapterDel(Vek::Entity* child);

 private:
  struct ChildChange;
  using Author = Vek::NboAttrLog::Exposure::Author;
  using Naming = Vek::NboAttrLog::Exposure::Naming;
  using Follows = Vek::NboAttrLog::Transfer::Follows;
  /// A request sends again what this side has sent; an answer tells the peer what it asked for.
  enum class Origin { change, request, answer, pass };
  enum class Room { needed, notNeeded };
  enum class Step { finished, stopped, repeat };
  using Kept = std::vector<Vek::String8>;

  Flow* flow() const { return static_cast<Flow*>(flowOut().ptr()); }
  Vek::Entity& entity() { return *vekNotifierEntity(); }
  Vek::NboAttrLog::MsgHeader header(Vek::AttributeId id) const {
    return {.entityId = entityId(), .attrId = id};
  }

  // Adapter.cpp
  Vek::String8 label() const override;

  // Writer.cpp
  bool isSending() const;
  bool claimsChange(const Slot& slot);
  void requireWritable(const Slot& slot);
  bool mayWriteNow(const Slot& slot) const;
  bool takesOn(Origin origin) const;
  template <class Write>
  bool send(const Slot& slot, const Key& key, Origin origin, const Write& write);
  void defer(const Slot& slot, const Key& key, Origin origin, bool passesOn = false);
  void sendAttribute(const Slot& slot, Origin origin);
  void sendKey(const Slot& slot, const Key& key, Origin origin);
  void sendMember(const Slot& slot, const Key& key, Vek::PtrInterface* member, Origin origin);
  void writeValue(const Slot& slot);
  void writeMember(const Slot& slot, const Key& key, Vek::PtrInterface* member, Origin origin);

  // References.cpp
  U64 identifierOf(const Vek::Entity* referenced, Room room);
  void sendOwedValues();
  Author authorOf(const Slot& slot) const;
  void noteReference(const Vek::Entity* referenced, Author author);
  bool withholds(const Vek::Entity* other);
  /// The name of the peer's copy of what has left, if the record names that.
  Vek::EntityId formerIdOf(const Vek::Entity& other, Naming naming);
  /// True while the record being read names a copy by the name that the peer has given up.
  bool namesFormerId() const;
  void visitRelated(const Schema& schema, const Vek::Entity& from, const RelatedVisitor& visit);
  void resendReferencesTo(const Vek::Entity& released, bool hasCrossed,
                          bool restoresWrite) override;
  bool refersTo(const Vek::Entity& other) override;
  bool isMadeFrom(const Vek::Entity& other) override;
  void keyAnew(const Vek::Entity& former, const Vek::Entity& copy) override;
  template <class Visit>
  void forEachReferenceTo(const Vek::Entity& other, const Visit& visit);

  // Pass.cpp
  Step runStep(const Slot& slot, Flow& flow);
  Step synchronise(const Slot& slot);
  bool walkMembers(const Slot& slot, Flow& flow, bool& paused);
  Step closeWholeCollection(const Slot& slot, Flow& flow);
  Step sendDirtyKeys(const Slot& slot, Flow& flow);

  // Reader.cpp
  void readRecord(Vek::AttributeId id, DeserializationOptions options, unsigned number, In& in,
                  const Vek::Ptr<In>& ownInput);
  Key readKey(const Slot& slot, In& in, Key (*read)(Adapter&, In&));
  void readMember(const Slot& slot, In& in, bool apply);
  void readRemoval(const Slot& slot, In& in, bool apply);
  void answer(const Slot& slot, const Key& key);
  void readSyncMode(In& in);
  void refuseWrite(Vek::AttributeId id);
  void answerUnread(const Slot* slot);
  void oweUnchangedWrite(const Slot& slot, const Key& key);

  // Arrival.cpp
  void handleArrivalBegins() override;
  void handleArrivalEnds() override;
  bool keepsOwn(const Slot& slot, const Key& key) const {
    return transfer().isArriving() && flow() &&
           flow()->keeps(slot, key, transfer().bringsWrite(), *rawNotifier());
  }
  bool keepsOwnChild(const Slot& slot, const Key& key, const Key& argument);
  bool refusesRemoval(const Slot& slot, const Key& key);
  /// The child under the key, if it is not published to the peer, whose removal it refuses.
  const Vek::Entity* withheldChild(const Slot& slot, const Key& key);
  /// Names a child that stays although the peer has removed it.
  Vek::String8 keptFromPeer(const Vek::Entity& child, const Key& key);
  static void requireNoneKept(const Kept& kept);
  void expectChild(Vek::Entity& child);

  // Transaction.cpp
  /// Owes the peer the whole collection, each child with its state.
  void answerWhole(const Slot& slot);
  void transactAllCollections();
  void transact(const Slot& slot, AttrTransactionType kind, Kept& kept);
  bool areMarksTaken(const Slot& slot);
  void markMembers(const Slot& slot, bool marked);
  void markedIs(const Slot& slot, const Vek::PtrInterface& member, bool marked);
  bool isCondemned(const Slot& slot, const Vek::PtrInterface& member) const;
  bool sweep(const Slot& slot, Kept& kept);
  void removeAsPeer(const Slot& slot, const Key& key);

  // Children.cpp
  Vek_BitSet childFlags() const;
  Vek::Ptr<VekNboAttrLogSa> adapterOf(const Vek::Entity& other) const;
  Vek::Ptr<VekNboAttrLogSa> mountChild(Vek::Entity& child);
  void requireChild(const Slot& slot, const Vek::Entity& child) const;
  void writeChild(const Slot& slot, const Key& key, Vek::Entity& child, Origin origin);
  void announceChild(const Slot& slot, VekNboAttrLogSa& adapter, Follows follows);
  void readChild(const Slot& slot, In& in, bool apply, std::size_t keyEnd);
  const Flow* owedBy(const Vek::Entity& child, Vek::EntityId id) const;
  /// Without `owed`, takes every value over as the peer's.
  void takeValues(const Vek::Entity& from, const Flow* owed);
  template <class Write>
  static std::vector<U8> bytesOf(const Write& write);
  /// Reads the bytes, as the reader applies the peer's record of the attribute, or else as a change
  /// of this side's.
  template <class Read>
  void copyValue(const Slot& slot, bool asPeers, std::vector<U8> bytes, const Read& read);
  void requireFreeIdentifier(Vek::EntityId id, const Vek::Entity* existing) const;
  Vek::Ptr<Vek::Entity> createAsPeer(ChildChange& change, const Key& argument);
  bool takesUpChildChange(const Slot& slot, const Key& key, Vek::Entity* child);
  void bindChild(ChildChange& change, Vek::Entity& child);
  void unmountChildren(const Vek::Ptr<Out>& output);

  const Schema& schema_;
  ChildChange* childChange_ = nullptr;
  /// By collection, while it keeps marks of its own: the members that this stream's
  /// synchronisation has not named yet, held so that no other takes their place unmarked. Made
  /// only when first needed, which is rare.
  using Unnamed = std::unordered_map<const Vek::PtrInterface*, Vek::Ptr<const Vek::PtrInterface>>;
  Unnamed* ownMarksOf(const Slot& slot) const;
  std::unique_ptr<std::map<unsigned, Unnamed>> ownMarks_;
};

}  // namespace Ptp::AttrLog

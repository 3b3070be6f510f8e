// Each entity class's attribute-log adapter, `Entity::VekNboAttrLogSa`, with its output flow.
//
// A host needs none of this to keep entities in step: it publishes them on a
// `Vek::NboAttrLog::SocketStream`. The names here give direct access to one adapter, as
// `vekNboAttrLogSaIs` returns it:
//
//     onName(), onName(key)            send the attribute's or the member's current state
//     vekHandleNameSerializeSing(...)  send one member, or its removal
//     vekHandleNameSerializeColl()     go on with the full synchronisation; true if no member is
//                                      left. While a flow exists only its own pass sends the end
//                                      marker, so a call by hand leaves the synchronisation open.
//     nameNboAttrLogAdapterIs / Del    announce a child; take its adapter off the stream
//
// All of them forward to `AttrLog::Adapter` and `AttrLog::Flow`.
#pragma once

#include <Ptp/AttrLog/Adapter.h>
#include <Ptp/ClockDataSets.h>
#include <Ptp/Config.h>
#include <Ptp/Hardware.h>
#include <Ptp/PortDS.h>
#include <Ptp/Status.h>

namespace Ptp::AttrLog {

// Gates the child operations: the adapter announce and withdraw calls, and the `SerializeSing`
// overload that takes a child. `child` is a lone entity, `children` a keyed collection of them.
// For a row of another kind the constraint fails, so calling one of these on it does not compile.
template <class Row>
concept OwnsEntities = Row::kind == Model::Kind::children || Row::kind == Model::Kind::child;

// Gates the `SerializeSing` overload that takes a value and a removal flag. A map keyed by an
// entity pointer meets this concept but not `TracksKeys`: its members can be sent one by one, yet
// a deferred change to it is recorded for the collection as a whole.
template <class Row>
concept HoldsValues = Row::kind == Model::Kind::queue || Row::kind == Model::Kind::map;

/// A deferred change of such a collection owes its key; of any other, all of its members.
template <class Row>
concept TracksKeys = Row::kind == Model::Kind::children ||
                     (Row::kind == Model::Kind::map && !Vek::isPtr<typename Row::Key>);

// Depends on `Row`, so the nested class is looked up only when an operation that uses it is
// instantiated. A parent's adapter may therefore be defined ahead of its child's.
template <class Row>
using ChildAdapter = typename Row::Target::VekNboAttrLogSa;

/// A writer only names the entity that is a key, so it takes a const one too.
template <class RowKey>
using KeyToRead = std::conditional_t<Vek::isPtr<RowKey>, Vek::Ptr<const Vek::Entity>, RowKey>;

}  // namespace Ptp::AttrLog

// A member that only some kinds of row have is a template, constrained on its row.
// clang-format off
#define PTP_IF_ROW(attr, condition) template <class Row = Attr::attr> requires(condition<Row>)

// Declares the setter for an attribute or collection that owes everything or nothing, so one bit
// is enough. The number that picks the bit is also the attribute id that the writers pass on, so
// both follow the table's numbering.
#define PTP_DIRTY_BIT(number, attr, Name, ...)                                                     \
  PTP_IF_ROW(attr, !AttrLog::TracksKeys) void vekIs##Name##DirtyIs(bool dirty) {                   \
    flow_.bitIs(number, dirty);                                                                    \
  }
// The same bit has two readings. Where keys are tracked, the bit set means that the collection has
// synced, and what is owed is kept by key; elsewhere it means dirty. The two constraints are
// opposites, so a row offers exactly one of the setters: a `children` row has `HasSyncedIs(true)`,
// a `queue` row `DirtyIs(true)`.
#define PTP_COLLECTION_BIT(number, attr, Name, KeyType)                                            \
  PTP_DIRTY_BIT(number, attr, Name)                                                                \
  PTP_IF_ROW(attr, AttrLog::TracksKeys) void vek##Name##HasSyncedIs(bool synced) {                 \
    flow_.bitIs(number, synced);                                                                   \
  }
// Pastes the row's kind into the name of a `PTP_CALLBACK_` macro, which selects between the
// keyless and the keyed form. Each kind that a table uses needs a macro of that name. The two
// dispatchers further down work alike.
#define PTP_DIRTY_BITS(kind, ...) PTP_CALLBACK_##kind(PTP_DIRTY_BIT, PTP_COLLECTION_BIT, __VA_ARGS__)

// Expands to nothing, whatever the row passes: an attribute without a key has no set of dirty
// keys, and its bit says it all.
#define PTP_NO_DIRTY_KEYS(...)
// Per-key counterpart of the bit setters. With `DirtyIs("Et1", true)` only the member under "Et1"
// is owed, and the others are left alone. `DirtyDel` hands back the result of `dirtyKeyDel`. The
// bit set has a `DirtyIs` of the same name that takes just a bool, but not for the rows that have
// this one.
#define PTP_DIRTY_KEY_SET(number, attr, Name, KeyType)                                             \
  PTP_IF_ROW(attr, AttrLog::TracksKeys) void vekIs##Name##DirtyIs(const KeyType& key, bool flag) { \
    dirtyKeyIs(number, AttrLog::Key(key), flag);                                                   \
  }                                                                                                \
  PTP_IF_ROW(attr, AttrLog::TracksKeys) bool vekIs##Name##DirtyDel(const KeyType& key) {           \
    return dirtyKeyDel(number, AttrLog::Key(key));                                                 \
  }
// Has to be expanded in the flow class itself, because `dirtyKeyIs` and `dirtyKeyDel` are called
// unqualified; the bit set, in contrast, reaches the flow through its `flow_` reference.
#define PTP_DIRTY_KEYS(kind, ...) PTP_CALLBACK_##kind(PTP_NO_DIRTY_KEYS, PTP_DIRTY_KEY_SET, __VA_ARGS__)

// The parent keeps no reference to a child's adapter, so its lookup never finds one.
#define PTP_CHILD_ADAPTERS(number, attr)                                                           \
  PTP_IF_ROW(attr, AttrLog::OwnsEntities) auto attr##NboAttrLogAdapterIs(                          \
      Vek_BitSet flags, const typename Row::Value& child, unsigned n, const Vek::Ptr<Out>&,        \
      Vek::PtrInterface* owner) {                                                                  \
    return Vek::dynamicCast<AttrLog::ChildAdapter<Row>>(                                           \
        childAdapterIs(number, flags, child.ptr(), n, owner));                                     \
  }                                                                                                \
  PTP_IF_ROW(attr, AttrLog::OwnsEntities)                                                          \
  auto attr##NboAttrLogAdapterDel(const typename Row::Value& child) {                              \
    return Vek::dynamicCast<AttrLog::ChildAdapter<Row>>(childAdapterDel(child.ptr()));             \
  }                                                                                                \
  PTP_IF_ROW(attr, AttrLog::OwnsEntities)                                                          \
  static auto attr##NboAttrLogAdapter(const Vek::Ptr<const typename Row::Target>&) {               \
    return Vek::Ptr<AttrLog::ChildAdapter<Row>>();                                                 \
  }
// `onName()` exists for every keyless attribute, while the child operations drop out unless the
// row is a `child`.
#define PTP_WRITER(number, attr, Name)                                                             \
  void on##Name() { sendAttribute(number); }                                                       \
  PTP_CHILD_ADAPTERS(number, attr)
// In the value form the member is built even for a removal, so the caller must supply a value that
// is then not sent; null goes to `sendMember` in its place. The member lives on the stack, so its
// address must not be kept beyond the call. `as<KeyType>()` turns the const entity pointer that a
// caller may pass back into the key type that the member stores. The child form has no flag: a
// null child is itself the removal.
#define PTP_KEYED_WRITER(number, attr, Name, KeyType)                                              \
  void on##Name(const KeyType& key) { sendKey(number, AttrLog::Key(key)); }                        \
  bool vekHandle##Name##SerializeColl() { return sendCollection(number); }                         \
  PTP_IF_ROW(attr, AttrLog::HoldsValues) void vekHandle##Name##SerializeSing(                      \
      const AttrLog::KeyToRead<KeyType>& key, const typename Row::Value& value, bool removed) {    \
    typename Row::Member member(AttrLog::Key(key).as<KeyType>(), value);                           \
    sendMember(number, AttrLog::Key(key), removed ? nullptr : &member);                            \
  }                                                                                                \
  PTP_IF_ROW(attr, AttrLog::OwnsEntities) void vekHandle##Name##SerializeSing(                     \
      const KeyType& key, const typename Row::Value& child) {                                      \
    sendMember(number, AttrLog::Key(key), child.ptr());                                            \
  }                                                                                                \
  PTP_CHILD_ADAPTERS(number, attr)
// Expanded in the adapter class, whose base has the protected `send...` functions that the
// generated names forward to.
#define PTP_WRITERS(kind, ...) PTP_CALLBACK_##kind(PTP_WRITER, PTP_KEYED_WRITER, __VA_ARGS__)

// Walks the attribute table three times: for the bits, the dirty keys and the writers. The
// unchecked cast in `notifier()` rests on the constructor, which accepts only a `Type`; the one in
// `flowOut()` requires that `flowOutIs` creates this class's own `FlowOut`. `bits_` holds a
// reference to its flow, so a copy of the bit set still changes the first flow. The constructors
// and `flowOutIs` are only declared here, and each class needs its own definitions.
#define PTP_DECLARE_ADAPTER(Type, TABLE)                                                           \
  class Type::VekNboAttrLogSa : public AttrLog::Adapter {                                          \
   public:                                                                                         \
    class VekNboAttrLogSaAdapter_;                                                                 \
    class FlowOut : public AttrLog::Flow {                                                         \
     public:                                                                                       \
      class VekDirtyBitSet0 {                                                                      \
       public:                                                                                     \
        explicit VekDirtyBitSet0(FlowOut& flow) : flow_(flow) {}                                   \
        U64 value() const { return flow_.dirtyWord(); }                                            \
        TABLE(PTP_DIRTY_BITS)                                                                      \
       private:                                                                                    \
        FlowOut& flow_;                                                                            \
      };                                                                                           \
      FlowOut(const Vek::Ptr<Out>&, const Vek::Ptr<Vek::Entity::VekNboAttrLogSa>&,                 \
              const Vek::ConnectDesc&, bool, Vek::AttributeId start);                              \
      VekDirtyBitSet0& vekDirtyBitSet0() { return bits_; }                                         \
      const VekDirtyBitSet0& vekDirtyBitSet0() const { return bits_; }                             \
      TABLE(PTP_DIRTY_KEYS)                                                                        \
     private:                                                                                      \
      VekDirtyBitSet0 bits_{*this};                                                                \
    };                                                                                             \
    VekNboAttrLogSa(Vek_BitSet flags, const Vek::Ptr<Type>& entity, unsigned number,               \
                    const Vek::Ptr<Out>& output, Vek::PtrInterface* owner);                        \
    Vek::Ptr<Type> notifier() { return static_cast<Type*>(vekNotifierEntity()); }                  \
    Vek::Ptr<FlowOut> flowOut() const { return static_cast<FlowOut*>(Adapter::flowOut().ptr()); }  \
    Vek::Ptr<Vek::NboAttrLog::FlowOut> flowOutIs(const Vek::Ptr<Out>&, const Vek::ConnectDesc&,    \
                                                 bool, Vek::AttributeId start) override;           \
    TABLE(PTP_WRITERS)                                                                             \
  };
// clang-format on

namespace Ptp {

// Pairs each entity class with its own table. The lines stand inside `Ptp` because the macros use
// names such as `AttrLog::Key` relative to it, and before the `#undef` block, which ends the
// macros' life. A new entity class needs a line here.
PTP_DECLARE_ADAPTER(DefaultDS, PTP_DEFAULT_DS_ATTRIBUTES)
PTP_DECLARE_ADAPTER(CurrentDS, PTP_CURRENT_DS_ATTRIBUTES)
PTP_DECLARE_ADAPTER(ParentDS, PTP_PARENT_DS_ATTRIBUTES)
PTP_DECLARE_ADAPTER(TimePropertiesDS, PTP_TIME_PROPERTIES_DS_ATTRIBUTES)
PTP_DECLARE_ADAPTER(PortDS, PTP_PORT_DS_ATTRIBUTES)
PTP_DECLARE_ADAPTER(ForeignMasterDS, PTP_FOREIGN_MASTER_DS_ATTRIBUTES)
PTP_DECLARE_ADAPTER(IntfConfig, PTP_INTF_CONFIG_ATTRIBUTES)
PTP_DECLARE_ADAPTER(Config, PTP_CONFIG_ATTRIBUTES)
PTP_DECLARE_ADAPTER(IntfStatus, PTP_INTF_STATUS_ATTRIBUTES)
PTP_DECLARE_ADAPTER(Status, PTP_STATUS_ATTRIBUTES)
PTP_DECLARE_ADAPTER(HwIntfConfig, PTP_HW_INTF_CONFIG_ATTRIBUTES)
PTP_DECLARE_ADAPTER(HwConfig, PTP_HW_CONFIG_ATTRIBUTES)
PTP_DECLARE_ADAPTER(HwIntfStatus, PTP_HW_INTF_STATUS_ATTRIBUTES)
PTP_DECLARE_ADAPTER(HwStatus, PTP_HW_STATUS_ATTRIBUTES)
PTP_DECLARE_ADAPTER(HwTime, PTP_HW_TIME_ATTRIBUTES)

}  // namespace Ptp

#undef PTP_IF_ROW
#undef PTP_DIRTY_BIT
#undef PTP_COLLECTION_BIT
#undef PTP_DIRTY_BITS
#undef PTP_NO_DIRTY_KEYS
#undef PTP_DIRTY_KEY_SET
#undef PTP_DIRTY_KEYS
#undef PTP_CHILD_ADAPTERS
#undef PTP_WRITER
#undef PTP_KEYED_WRITER
#undef PTP_WRITERS
#undef PTP_DECLARE_ADAPTER

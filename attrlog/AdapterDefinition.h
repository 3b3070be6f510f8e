// The members that every entity class's adapter defines out of line, and its observer.
#pragma once

#include <Vek/ForwardingObserver.h>

#include "attrlog/SchemaOf.h"

// clang-format off
#define PTP_FORWARD(number, attr, Name)                                                            \
  void on##Name() override { if (auto* adapter = vekReactorAdapter()) { adapter->on##Name(); } }
// The using declaration keeps the base's other overloads of the callback visible, which the keyed
// override would otherwise hide. A call that comes while there is no adapter is dropped. The
// number and the attribute are taken only because the table's rows carry them.
#define PTP_FORWARD_KEYED(number, attr, Name, KeyType)                                             \
  using Notifiee::on##Name;                                                                        \
  void on##Name(Model::Passed<KeyType> key) override {                                             \
    if (auto* adapter = vekReactorAdapter()) { adapter->on##Name(key); }                           \
  }
// The row's kind is pasted onto PTP_CALLBACK_ to pick a macro, which is handed both forwarders and
// the rest of the row and chooses between them. A new kind of row therefore needs a PTP_CALLBACK_
// macro of its own.
#define PTP_FORWARDS(kind, ...) PTP_CALLBACK_##kind(PTP_FORWARD, PTP_FORWARD_KEYED, __VA_ARGS__)

// Defines the observer, the adapter's constructor, its flow and the entity's mount function for
// one class. TABLE is the name of a macro that applies PTP_FORWARDS to its rows, so the callbacks
// follow the table. The definitions are not inline: use this once for a class, in one source file,
// in a namespace from which AttrLog and Vek can be named, such as Ptp. The adapter's constructor
// attaches the observer itself, after the base has the schema. Of the flow constructor's arguments
// only start has an effect, as it decides which attributes are owed at first.
#define PTP_DEFINE_ADAPTER(Type, TABLE)                                                            \
  class Type::VekNboAttrLogSa::VekNboAttrLogSaAdapter_ final                                       \
      : public Vek::ForwardingObserver<Type::Notifiee, Type::VekNboAttrLogSa> {                    \
   public:                                                                                         \
    using ForwardingObserver::ForwardingObserver;                                                  \
    static auto VekNboAttrLogSaAdapter_Is(const Vek::Ptr<Type>& entity,                            \
                                          const Vek::Ptr<Type::VekNboAttrLogSa>& adapter) {        \
      return Vek::make<VekNboAttrLogSaAdapter_>(entity, adapter.ptr());                            \
    }                                                                                              \
    TABLE(PTP_FORWARDS)                                                                            \
  };                                                                                               \
  Type::VekNboAttrLogSa::VekNboAttrLogSa(Vek_BitSet flags, const Vek::Ptr<Type>& entity, unsigned, \
                                         const Vek::Ptr<Out>& output, Vek::PtrInterface* owner)    \
      : Adapter(AttrLog::schemaOf<Type>(), flags, output, owner) {                                 \
    attach(*Vek::ValidPtr<Type>(entity),                                                           \
           VekNboAttrLogSaAdapter_::VekNboAttrLogSaAdapter_Is(entity, this));                      \
  }                                                                                                \
  Type::VekNboAttrLogSa::FlowOut::FlowOut(const Vek::Ptr<Out>&,                                    \
                                          const Vek::Ptr<Vek::Entity::VekNboAttrLogSa>&,           \
                                          const Vek::ConnectDesc&, bool, Vek::AttributeId start)   \
      : Flow(AttrLog::schemaOf<Type>(), start) {}                                                  \
  Vek::Ptr<Vek::NboAttrLog::FlowOut> Type::VekNboAttrLogSa::flowOutIs(                             \
      const Vek::Ptr<Out>& output, const Vek::ConnectDesc& connection, bool flag,                  \
      Vek::AttributeId start) {                                                                    \
    return Vek::make<FlowOut>(output, this, connection, flag, start);                              \
  }                                                                                                \
  Vek::ValidPtr<Vek::Entity::VekNboAttrLogSa> Type::vekNboAttrLogSaIs(                             \
      NotifieeConst::Vek_BitSet flags, unsigned number,                                            \
      const Vek::Ptr<Vek::NboAttrLog::Out>& output, Vek::PtrInterface* owner) {                    \
    return VekNboAttrLogSa::mount<VekNboAttrLogSa>(*this, flags, number, output, owner);           \
  }
// clang-format on

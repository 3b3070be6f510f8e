// `PTP_ENTITY(Type, TABLE)` turns an attribute table into the body of an entity class. The kinds of
// row are described in Table.h, ScalarRows.h, CollectionRows.h and ChildRows.h.
//
// Every entity gets two observer bases, with one empty callback for each attribute that can change:
// `NotifieeConst`, and `Notifiee`, which may also change the entity. An observer hears of changes
// once it has been given `notifierIs(entity)` and `isRegisteredNotifieeIs(true)`. A collection
// reports through `onName(key)`; its callbacks without a key are never called by the entity.
#pragma once

#include <Ptp/Model/ChildRows.h>
#include <Ptp/Model/CollectionRows.h>
#include <Ptp/Model/ScalarRows.h>
#include <Ptp/Model/Table.h>
#include <Vek/EntityAdapter.h>

// The callback that each kind of row has: ONE(id, name, Name), KEYED(id, name, Name, key) or none.
// clang-format off
#define PTP_CALLBACK_VALUE(ONE, KEYED, number, attr, Name, ...) ONE(number, attr, Name)
#define PTP_CALLBACK_RANGED PTP_CALLBACK_VALUE
#define PTP_CALLBACK_AT_LEAST PTP_CALLBACK_VALUE
#define PTP_CALLBACK_COUNTER PTP_CALLBACK_VALUE
#define PTP_CALLBACK_TRIGGER PTP_CALLBACK_VALUE
#define PTP_CALLBACK_REFERENCE PTP_CALLBACK_VALUE
#define PTP_CALLBACK_ARGUMENT_VALUE PTP_CALLBACK_VALUE
#define PTP_CALLBACK_WINDOW PTP_CALLBACK_VALUE
#define PTP_CALLBACK_CHILD PTP_CALLBACK_VALUE
#define PTP_CALLBACK_QUEUE(ONE, KEYED, number, attr, Name, ...) KEYED(number, attr, Name, U32)
#define PTP_CALLBACK_MAP(ONE, KEYED, number, attr, Name, Key, ...) KEYED(number, attr, Name, Key)
#define PTP_CALLBACK_CHILDREN(ONE, KEYED, number, attr, Name, ...) \
  KEYED(number, attr, Name, Lorvan::IntfId)
#define PTP_CALLBACK_CONSTANT(...)
#define PTP_CALLBACK_FUNCTION(...)
#define PTP_CALLBACK_ARGUMENT(...)
#define PTP_CALLBACK_DERIVED(...)
#define PTP_CALLBACK_KEY(...)

#define PTP_EMPTY_CALLBACK(number, attr, Name) virtual void on##Name() {}
#define PTP_EMPTY_KEYED_CALLBACKS(number, attr, Name, Key)                                 \
  virtual void on##Name(Model::Passed<Key>) {}                                             \
  virtual void on##Name##vekImmediate() {}                                                 \
  virtual void on##Name() {}
#define PTP_EMPTY_CALLBACKS(kind, ...)                                                     \
  PTP_CALLBACK_##kind(PTP_EMPTY_CALLBACK, PTP_EMPTY_KEYED_CALLBACKS, __VA_ARGS__)

// `Callbacks<Base>` turns each callback into `Base::changed(id)` or `Base::changed(id, key)`. Where
// `Base` is an observer, they override its callbacks.
#define PTP_NUMBERED_CALLBACK(number, attr, Name) void on##Name() { Base::changed(number); }
#define PTP_NUMBERED_KEYED_CALLBACKS(number, attr, Name, Key)                              \
  void on##Name(Model::Passed<Key> key) { Base::changed(number, key); }                    \
  PTP_NUMBERED_CALLBACK(number, attr, Name)
#define PTP_NUMBERED_CALLBACKS(kind, ...)                                                  \
  PTP_CALLBACK_##kind(PTP_NUMBERED_CALLBACK, PTP_NUMBERED_KEYED_CALLBACKS, __VA_ARGS__)

#define PTP_ENTITY(Type, TABLE)                                                            \
 private:                                                                                  \
  using ThisEntity = Type;                                                                 \
 public:                                                                                   \
  class NotifieeConst : public Vek::ObserverOf<Type, NotifieeConst> {                      \
   public:                                                                                 \
    TABLE(PTP_EMPTY_CALLBACKS)                                                             \
  };                                                                                       \
  class Notifiee : public NotifieeConst {                                                  \
   public:                                                                                 \
    Vek::Ptr<Type> notifier() const {                                                      \
      return const_cast<Type*>(static_cast<const Type*>(rawNotifier()));                   \
    }                                                                                      \
  };                                                                                       \
  template <class Base>                                                                    \
  class Callbacks : public Base {                                                          \
   public:                                                                                 \
    using Base::Base;                                                                      \
    TABLE(PTP_NUMBERED_CALLBACKS)                                                          \
  };                                                                                       \
  using GenericIf_ = Model::EntityWrapper<Type>;                                           \
  using _Type = Model::EntityDescriptor<Type>;                                             \
  static Vek::VekType* _fwkType();                                                         \
  Vek::VekType* fwkType() const override { return _fwkType(); }                            \
  bool vekHasAttrLogInterface() const override { return true; }                            \
  class VekNboAttrLogSa;                                                                   \
  Vek::ValidPtr<Vek::Entity::VekNboAttrLogSa> vekNboAttrLogSaIs(                           \
      NotifieeConst::Vek_BitSet flags, unsigned number,                                    \
      const Vek::Ptr<Vek::NboAttrLog::Out>& output, Vek::PtrInterface* owner) override;    \
  ~Type() override;                                                                        \
  Vek::String8 attributeString(Vek::AttributeId id) const override;                        \
  PTP_TABLE(Type, TABLE, Vek::AttributeIds::firstEntityAttribute)
// clang-format on

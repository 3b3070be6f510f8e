// The classes of the library's reflective wrappers: `Type::GenericIf_`, or
// `Enumeration_GenericIf_`.
// `<Vek/GenericIf.h>` says how a wrapper is used. By the kind of its row, an attribute serves
//
//     constant, argument, derived   opGet
//     value, field, reference       opGet, opSet
//     function                      opGet, with the argument list as the key
//     child                         opGet, opDel; opSet, with the argument list as the value
//     map, children                 opGet, opSet, opDel, opCount, opVersion, opContains
//     queue                         the same, and opEnq, opDeq
//
// An absent element reads as zero. A reference is always wrapped const. A call is no change, so
// `handleClearCounters` runs through a const wrapper as well.
#pragma once

#include <Ptp/Model/Table.h>
#include <Vek/GenericIfEntity.h>
#include <Vek/GenericIfValue.h>

namespace Ptp::Model {

/// Has a member `onName` for each callback of the entity's observers, which reports that change.
template <class E>
class EntityWrapper : public E::template Callbacks<Vek::GenericIfEntity> {
  struct Lazily {};
  friend class EntityDescriptor<E>;

 public:
  using Key = Vek::GenericIf::Key;
  using Iterator = Vek::GenericIf::AttributeIteratorConst;
  class GenericIf_Adapter_;

  /// Hears of changes from now on, so a derived class need only override `onAttribute`.
  EntityWrapper(const Vek::Ptr<E>& entity, bool isConst);
  /// For the library's own wrappers, most of which are results that nobody listens to.
  EntityWrapper(const Vek::Ptr<E>& entity, bool isConst, Lazily /*tag*/);
  ~EntityWrapper() override;

  /// A writable wrapper of a new entity, built from its constructor's arguments.
  static Vek::Ptr<Vek::GenericIf> genericIfListConstructor(const Key& list);

  const E* obj() const { return static_cast<const E*>(this->rawNotifier()); }
  E* obj() { return static_cast<E*>(Vek::GenericIfEntity::obj()); }

  Vek::Ptr<Vek::GenericIf> attributeOp(const Vek::GenericIf::AttributeOp& request, const Key& key,
                                       const Vek::Ptr<Vek::GenericIf>& value) override;
  Iterator attributeIteratorConst(Vek::AttributeId id) const override;
  Iterator attributeIteratorKeyConst(Vek::AttributeId id, const Key& key) const override;

 private:
  Vek::Ptr<Vek::GenericIf> getInto(Vek::GenericIf::Sink& sink, Vek::AttributeId id,
                                   const Key& key) override;
  Vek::Ptr<Vek::Entity::NotifieeConst> newObserver() override;
};

/// Also serves `opEqual`, if the type has an equality.
template <class T>
class ValueWrapper : public Vek::GenericIfValue<T> {
 public:
  ValueWrapper(const T& value, bool isConst)
      : Vek::GenericIfValue<T>(T::_fwkType(), value, isConst) {}

  static Vek::Ptr<ValueWrapper> GenericIf_Is(const T& value, bool isConst) {
    return Vek::make<ValueWrapper>(value, isConst);
  }
  /// A writable wrapper of a value built from all its fields; from none, of the default value.
  static Vek::Ptr<Vek::GenericIf> genericIfListConstructor(const Vek::GenericIf::Key& list);

  Vek::Ptr<Vek::GenericIf> attributeOp(const Vek::GenericIf::AttributeOp& request,
                                       const Vek::GenericIf::Key& key,
                                       const Vek::Ptr<Vek::GenericIf>& value) override;
};

/// Has one attribute, `value`. Every operation on it, even one that modifies, changes nothing and
/// answers with a writable copy.
template <class E>
class EnumWrapper : public Vek::GenericIfValue<E> {
 public:
  EnumWrapper(E value, bool isConst) : Vek::GenericIfValue<E>(Vek::typeOf<E>(), value, isConst) {}

  Vek::AttributeId attributeId(const Vek::String8& name) const override;
  Vek::Ptr<Vek::GenericIf> attributeOp(const Vek::GenericIf::AttributeOp& request,
                                       const Vek::GenericIf::Key& key,
                                       const Vek::Ptr<Vek::GenericIf>& value) override;

 private:
  Vek::Name attributeName(Vek::AttributeId id) const override;
};

}  // namespace Ptp::Model

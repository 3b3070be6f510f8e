// The classes of the library's type descriptors: `Type::_Type`, or `Enumeration__Type`. Each has
// one instance, which `Type::_fwkType()` or `_fwkType_Enumeration()` returns.
//
// A member is defined with the facet that it belongs to, and instantiated there for every type.
#pragma once

#include <Ptp/Model/Enumeration.h>
#include <Ptp/Model/Table.h>
#include <Vek/VekType.h>

#include <concepts>

namespace Ptp::Model {

template <class T>
struct TableOf : T::Attr {};
template <EnumType E>
struct TableOf<E> : EnumTable<E> {};

/// The constructor argument of an entity that has a name. It is no attribute of its type.
struct NameArgument {
  static constexpr std::string_view name = "name";
  using Declared = Vek::Name;
  using Value = Vek::Name;

  static Value get(const Vek::Entity& entity) { return entity.name(); }
};

template <class T>
struct Arguments {
  using Rows = RowList<>;
};
template <class T>
requires requires {
  typename T::Attr::Rows;
} &&(!std::constructible_from<T, Vek::Name>)struct Arguments<T> {
  using Rows = ArgumentRows<typename T::Attr::Rows>;
};
template <std::constructible_from<Vek::Name> T>
struct Arguments<T> {
  using Rows = RowList<NameArgument>;
};

/// The rows of the arguments that the type's constructor takes, in order.
template <class T>
using ArgumentsOf = typename Arguments<T>::Rows;

/// Describes a value type or an enumeration.
template <class T>
class ValueDescriptor final : public Vek::VekType {
 public:
  ValueDescriptor() : VekType(Vek::Name(TableOf<T>::shortName), nullptr, nullptr, {}) {}

  using VekType::genericIf;
  Vek::Ptr<Vek::GenericIf> genericIf(const void* value, bool isConst) const override;
  Vek::Ptr<Vek::GenericIf> genericIf(const Vek::GenericIf* list, bool isConst) const override;
  Vek::Ptr<Vek::GenericIf> genericIf(const Vek::String8& text, bool isConst) const override;
};

template <class E>
class EntityDescriptor final : public Vek::VekType {
 public:
  EntityDescriptor() : VekType(Vek::Name(E::Attr::shortName), nullptr, Entity::_fwkType(), {}) {}

  Vek::Ptr<Entity> newEntity(const Vek::Name& name, Vek::Dir* directory) const override;
  Vek::Ptr<Entity> newEntity(const Vek::Ptr<Vek::NboAttrLog::In>& in,
                             PtrInterface::NotifieeConst::Vek_BitSet flags, unsigned number,
                             PtrInterface* owner) const override;

  using VekType::genericIf;
  Vek::Ptr<Vek::GenericIf> genericIf(const Vek::GenericIf* list, bool isConst) const override;
  Vek::Ptr<Vek::GenericIf> genericIf(const Vek::String8& text, bool isConst) const override;
  Vek::Ptr<Vek::GenericIf> genericIf_(PtrInterface* object, bool isConst) const override;
  /// Has the parent's adapter on `out` announce the child. Raises `Vek::AttrLogEntityException` if
  /// there is no such adapter, or if the child is not that attribute's.
  void childAttrLogIs(const Vek::Ptr<const Vek::VekAttr>& attribute,
                      const Vek::Ptr<PtrInterface>& child,
                      const Vek::Ptr<Vek::NboAttrLog::Out>& out) const override;
};

}  // namespace Ptp::Model

// The kinds of entity attribute that own other entities.
//
//     X(CHILDREN, id, name, Name, Child, argument)   by interface; each built from one argument
//     X(CHILD, id, name, Name, Child)                at most one, built from a name
//
// `nameIs(argument)` finds or creates the child; it advances the version either way, and notifies
// only if it creates one. `nameDel` returns the removed child, which then has no parent.
// `newName(argument)` builds a child and tells no one. The rest is as for other collections.
#pragma once

#include <Ptp/Model/CollectionRows.h>

namespace Ptp::Model {

[[noreturn]] void throwArgumentDiffers(const Vek::Entity& child, std::string_view argument,
                                       std::string_view type, const Vek::Entity* given,
                                       const Vek::Entity* held);

template <class Child>
using Children = Vek::HashMap<Child, Lorvan::IntfId, Child>;

template <class Row, class Owner, class Child, class ArgumentType>
struct ChildrenRow : CollectionRow<Row, Owner, Lorvan::IntfId, Child, Children<Child>> {
  static constexpr Kind kind = Kind::children;
  using Value = Vek::Ptr<Child>;
  using Target = Child;
  /// The key itself, or a reference to the entity whose `intf` is the key.
  using Argument = ArgumentType;

  /// Raises `Vek::RangeException` for a null reference.
  static Lorvan::IntfId keyOf(const Argument& argument) {
    if constexpr (Vek::isPtr<Argument>) {
      if (!argument) {
        Vek::throwNullValidPtr();
      }
      return argument->intf();
    } else {
      return argument;
    }
  }

  static Value get(const Owner& entity, const Lorvan::IntfId& key) {
    return ChildrenRow::lookUp(entity, key);
  }

  /// Raises `Vek::NameInUseException` if the key is present.
  static Value create(Owner& entity, const Argument& argument) {
    Value child = Vek::make<Child>(argument);
    const Lorvan::IntfId key = child->fwkKey();
    if (Row::members(entity).find(key)) {
      throwKeyInUse(Owner::Attr::shortName, Row::name);
    }
    child->parentAttrIdIs(Row::id);
    (entity.*Row::member).newMember(*child, key);
    child->parentIs(&entity);
    return child;
  }

  /// Raises `Vek::NameInUseException` if the key's child was built from another argument.
  static Value set(Owner& entity, const Argument& argument) {
    const Lorvan::IntfId key = keyOf(argument);
    if (Value child = Row::members(entity).find(key)) {
      requireBuiltFrom(*child, argument);
      Protocol::countChange(entity);
      return child;
    }
    Value child = create(entity, argument);
    ChildrenRow::changed(entity, key);
    return child;
  }

  static Value del(Owner& entity, const Lorvan::IntfId& key) {
    Child* child = Row::members(entity).find(key);
    return child ? remove(entity, *child, key) : nullptr;
  }

  static Value delAt(Owner& entity, const typename Children<Child>::Iterator& at) {
    return at && Row::members(entity).contains(*at) ? remove(entity, *at, at->fwkKey()) : nullptr;
  }

 private:
  static Value remove(Owner& entity, Child& child, const Lorvan::IntfId& key) {
    Value removed = (entity.*Row::member).deleteMember(child);
    removed->parentIs(nullptr);
    ChildrenRow::changed(entity, key);
    return removed;
  }

  static void requireBuiltFrom(const Child& child, const Argument& argument) {
    if constexpr (Vek::isPtr<Argument>) {
      using Held = FirstRow<typename Child::Attr::Rows>;
      if (Held::get(child) != argument) {
        throwArgumentDiffers(child, Held::name,
                             std::remove_cvref_t<decltype(*argument)>::Attr::fullName,
                             argument.ptr(), Held::get(child).ptr());
      }
    }
  }
};

template <class Row, class Owner, class Child>
struct ChildRow {
  static constexpr Kind kind = Kind::child;
  using Value = Vek::Ptr<Child>;
  using Target = Child;
  using Argument = Vek::Name;

  static Value get(const Owner& entity) {
    Protocol::countRead(entity);
    return entity.*Row::member;
  }

  /// The child has its parent but is not installed; it loses the parent when that is destroyed.
  static Value create(Owner& entity, const Vek::Name& name) {
    Value child = Vek::make<Child>(name);
    child->parentAttrIdIs(Row::id);
    child->parentIs(&entity);
    return child;
  }

  /// A child of another name is replaced: two version steps, one notification.
  static Value set(Owner& entity, const Vek::Name& name) {
    Child* old = (entity.*Row::member).ptr();
    if (old && old->name() == name) {
      Protocol::countChange(entity);
      return old;
    }
    Value child = create(entity, name);
    if (old) {
      letGo(entity, *old);
    }
    const Vek::Ptr<Owner> hold(&entity);  // the old child's observers run when it is released
    entity.*Row::member = child;
    Protocol::countChange(entity);
    notifyChange<Row>(entity);
    return child;
  }

  static Value del(Owner& entity) {
    Value removed = std::move(entity.*Row::member);
    if (removed) {
      letGo(entity, *removed);
      notifyChange<Row>(entity);
    }
    return removed;
  }

 private:
  static void letGo(Owner& entity, Child& child) {
    Protocol::countChange(entity);
    child.parentIs(nullptr);
  }
};

}  // namespace Ptp::Model

// clang-format off
#define PTP_MEMBERS_CHILDREN(number, attr, Name, Child, Argument)                               \
  PTP_COLLECTION_MEMBERS(attr, Lorvan::IntfId, Model::Children<Child>)                          \
  Vek::Ptr<Child> attr(const Lorvan::IntfId& key) { return Attr::attr::get(*this, key); }       \
  Vek::Ptr<const Child> attr(const Lorvan::IntfId& key) const {                                 \
    return Attr::attr::get(*this, key);                                                         \
  }                                                                                             \
  Vek::Ptr<Child> attr##Is(const Argument& from) { return Attr::attr::set(*this, from); }       \
  Vek::Ptr<Child> new##Name(const Argument& from) { return Attr::attr::create(*this, from); }   \
  Vek::Ptr<Child> attr##Del(const Lorvan::IntfId& key) { return Attr::attr::del(*this, key); }  \
  Vek::Ptr<Child> attr##Del(const Model::Children<Child>::Iterator& at) {                       \
    return Attr::attr::delAt(*this, at);                                                        \
  }
#define PTP_ROW_CHILDREN(number, attr, Name, Child, Argument)                                   \
  struct attr : Model::ChildrenRow<attr, Self, Child, Argument> {                               \
    PTP_KEYED_ROW(number, attr, Name, Lorvan::IntfId)                                           \
  };

#define PTP_MEMBERS_CHILD(number, attr, Title, Child)                                           \
 private:                                                                                       \
  Vek::Ptr<Child> attr##_;                                                                      \
 public:                                                                                        \
  Vek::Ptr<Child> attr() { return Attr::attr::get(*this); }                                     \
  Vek::Ptr<const Child> attr() const { return Attr::attr::get(*this); }                         \
  Vek::Ptr<Child> attr##Is(const Vek::Name& name) { return Attr::attr::set(*this, name); }      \
  Vek::Ptr<Child> new##Title(const Vek::Name& name) { return Attr::attr::create(*this, name); } \
  Vek::Ptr<Child> attr##Del() { return Attr::attr::del(*this); }
#define PTP_ROW_CHILD(number, attr, Name, Child)                                                \
  struct attr : Model::ChildRow<attr, Self, Child> { PTP_OBSERVED_ROW(number, attr, Name) };
// clang-format on

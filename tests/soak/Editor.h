// Makes one host's random changes, through the notifying operations of every row of the attribute
// tables. It keeps no entity alive except on purpose, so that entities die as they would in a
// daemon.
#pragma once

#include <Vek/Entity.h>

#include <functional>
#include <vector>

#include "tests/soak/Random.h"

namespace Soak {

class Editor {
 public:
  /// `longerEnums`: it holds enumerations with numbers past the end of this side's tables, as a
  /// peer with longer tables does, and writes them as any other value. `churns`: now and then it
  /// sets and removes more keys of a collection at once than a stream keeps count of.
  explicit Editor(Random& random, bool longerEnums = false, bool churns = false)
      : random_(random), longerEnums_(longerEnums), churns_(churns) {}

  /// Now and then a key of an enumeration past the end of this side's tables, in the entities that
  /// the predicate picks, as a watcher with longer tables writes it.
  void longerKeysIs(std::function<bool(const Vek::Entity&)> picks) {
    longerKeys_ = std::move(picks);
  }
  /// Whether a host would refuse what it writes now, and answer with its own values.
  void isRefusedIs(std::function<bool()> isRefused) { isRefused_ = std::move(isRefused); }

  /// An entity of any class.
  Vek::Ptr<Vek::Entity> newRoot(const Vek::Name& name);

  // What it may do with an entity, until `forgetAll`. It may do both with those that it creates.
  void mayChange(Vek::Entity& entity);
  void mayReferTo(Vek::Entity& entity);
  void hold(Vek::Entity& entity) { held_.emplace_back(&entity); }
  void forgetAll();
  bool isChangeable(const Vek::Entity& entity) const;
  /// Also true of an entity that it has stopped changing since `forgetAll`: its last changes may
  /// still be on their way.
  bool mayHaveWritten(const Vek::Entity& entity) const;

  /// False if there was nothing to change.
  bool changeSomething();
  void change(Vek::Entity& entity);
  /// Changes each key and reference of the entity, and each child whose argument it is, that
  /// names that one: as a host does with what it has just let go. Only what it may change; the
  /// children also where the entity itself is another's. False if none names it.
  bool changeWhatNames(Vek::Entity& entity, const Vek::Entity& named);
  /// Gives the entity a child with a key that none has had, if it can have children.
  void addChild(Vek::Entity& entity);
  /// Adds so many members to each queue, and to each collection that is keyed by interface.
  void fill(Vek::Entity& entity, U32 count);
  /// Gives each single child of the entity a name too long for any record, or a name that fits
  /// again. False if it has no such child.
  bool overlongIs(Vek::Entity& entity, bool overlong);
  /// Removes those keys again, and shortens each queue to 16 while it adds to it: in each
  /// collection that has more than `longer` members.
  void cutDown(Vek::Entity& entity, U32 longer = 0);

 private:
  class WeakPtr : public Vek::PtrInterface::NotifieeConst {
   public:
    explicit WeakPtr(Vek::Entity& entity) {
      isWeakReferenceIs(true);
      bindTo(&entity);
    }
    Vek::Entity* ptr() const { return const_cast<Vek::Entity*>(rawNotifier()); }
  };
  using WeakPtrs = std::vector<Vek::Ptr<WeakPtr>>;

  template <class E>
  Vek::Ptr<E> newEntity();
  template <class E>
  Vek::Ptr<E> referent();
  template <class T>
  T value();
  template <class Row>
  typename Row::Iterator anyMember(const typename Row::Owner& owner);

  template <class E>
  void changeAnyRow(E& entity);
  template <class Row>
  void changeRow(typename Row::Owner& owner);
  template <class Row>
  void changeWindow(typename Row::Owner& owner);
  template <class Row>
  void changeKeyNaming(typename Row::Owner& owner, const Vek::Entity& named, bool& found);
  template <class Row>
  void changeQueue(typename Row::Owner& owner);
  template <class Row>
  void changeMap(typename Row::Owner& owner);
  bool mayChurn(const Vek::Entity& entity);
  template <class Row>
  void churn(typename Row::Owner& owner);
  template <class Row>
  void changeChildren(typename Row::Owner& owner);
  template <class Row>
  void changeChild(typename Row::Owner& owner);

  void adopt(Vek::Entity& created);
  void stopChanging(Vek::Entity& entity);

  Random& random_;
  bool longerEnums_;
  bool churns_;
  std::function<bool(const Vek::Entity&)> longerKeys_;
  std::function<bool()> isRefused_;
  WeakPtrs changeable_;
  WeakPtrs stopped_;
  WeakPtrs referable_;
  std::vector<Vek::Ptr<Vek::Entity>> held_;
  Vek::Ptr<WeakPtr> recent_;
};

}  // namespace Soak

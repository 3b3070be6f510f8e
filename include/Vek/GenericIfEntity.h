// The reflective wrapper of an entity. It keeps the entity alive, and reports its changes.
//
// A wrapper may hold no entity. Its constants then still answer and its collections are empty to a
// walk; any other request raises `TypeException` with the name of the type.
//
// It hears of changes through an observer of its own. A wrapper that the host constructs has it
// from the start. One that the library hands out gets it with its first listener or activity, and
// until then the entity pays nothing for it.
//
// A listener may do anything, such as change the entity, or rebind or release the wrapper.
#pragma once

#include <Vek/ActivityConfig.h>
#include <Vek/Entity.h>
#include <Vek/GenericIf.h>

#include <memory>
#include <span>

namespace Vek {

class GenericIfEntity : public GenericIf {
 public:
  /// How the changes of an attribute are reported.
  enum class Report : U8 {
    none,
    scalar,
    hidden,  ///< deferred like a scalar, but never reported
    collection,
  };

  /// In place of a pending identifier: every attribute, each collection by what it has pending.
  static constexpr AttributeId replayAll = -1;
  /// The same, with every collection as a whole.
  static constexpr AttributeId replayWhole = -2;

  /// An object of another type counts as no entity. `reports` has an entry for each identifier from
  /// `AttributeIds::firstEntityAttribute`.
  GenericIfEntity(const VekType* type, const PtrInterface* object, bool isConst,
                  std::span<const Report> reports = {});
  ~GenericIfEntity() override;

  const Entity* obj() const { return rawNotifier(); }
  Entity* obj() { return const_cast<Entity*>(rawNotifier()); }
  void notifierIs(const Ptr<const PtrInterface>& notifier) override;

  /// Also answers for the entity's base types.
  void* voidPtrIs(const Ptr<const VekType>& wanted) const override;
  Ptr<GenericIf> attributeOp(const AttributeOp& request, const Key& key,
                             const Ptr<GenericIf>& value) override;
  /// See `<Vek/EntityText.h>`.
  String8 strRep() const override;
  using GenericIf::clone;
  Ptr<GenericIf> clone() override { return type()->genericIf_(obj(), isConst()); }

  void listenerIs(Listener listener) override;
  void activityConfigIs(const Ptr<ActivityConfig>& activity) override;
  void onAttribute(AttributeId id) override { onAttribute(id, nullptr); }
  void onAttribute(AttributeId id, const Key& key) override;

  /// While it is off, nothing is heard and nothing that was waiting is reported.
  void hasNotificationActiveIs(bool active) override;
  /// Marking switches the notification off. Lifting the mark lets the wrapper hear again, but
  /// leaves `hasNotificationActive()` false.
  void vekDoZombieReactors(bool zombie) override;

  /// What waits to be reported: 0, an identifier, `replayAll` or `replayWhole`.
  AttributeId pendingAttrId() const;
  /// Also puts the wrapper in its activity's line, if it has one.
  void pendingAttrIdIs(AttributeId id);
  /// Reports what is pending. An exception ends a replay, which then remains pending.
  virtual void handleNotification(ActivityConfig* activity);

  /// Reports or defers the change of a scalar. A collection is reported at once, as a whole.
  void changed(AttributeId id);
  /// Reports or defers the change of one member of a collection.
  template <class K>
  void changed(AttributeId id, const K& key) {
    const Ptr<GenericIfEntity> hold(this);
    memberChanged(id, wrap(key, isConst()));
  }

 protected:
  /// Creates the observer if need be.
  void observe() { notification(); }
  /// The observer; null until it has been created.
  Entity::NotifieeConst* genericIfAdapter() const;
  /// The observer must be cut off before this class is destroyed.
  virtual Ptr<Entity::NotifieeConst> newObserver() { return nullptr; }

  /// The deferral test: true if the report is to wait. `count` counts a collection's waiting keys.
  bool vekOnAttribute(AttributeId id, U8* count);

 private:
  friend class ActivityConfig;
  struct Notification;

  Notification& notification();
  const Entity* entityIn(const PtrInterface* object) const;
  Report reportOf(AttributeId id) const;
  bool isHearing();
  void memberChanged(AttributeId id, const Key& key);
  void deliverAttribute(AttributeId id, bool whole);
  void deliver();

  std::span<const Report> reports_;
  std::unique_ptr<Notification> notification_;
};

}  // namespace Vek

// Entities and their observers.
//
// An entity is a counted object with a name, at most one parent, and a list of observers that it
// tells of each change. An entity and its observers belong to one thread at a time.
//
// A notification pass works on a copy of the list: an observer registered during the pass is not
// called, one unregistered during it still is, unless nothing but the pass holds it any longer. An
// exception from a callback goes to that observer's `onNotificationException`, and the pass goes
// on, unless that raises in turn; an attribute-log adapter's never does. Attribute-log adapters
// stand at the front of the list, the newest first; all other observers follow in the order in
// which they registered.
#pragma once

#include <Vek/ListRaw.h>
#include <Vek/Name.h>
#include <Vek/NboAttrLog/Record.h>
#include <Vek/Notifiee.h>
#include <Vek/Ptr.h>

#include <vector>

namespace Vek {

class StreamAdapter;
namespace NboAttrLog {
class Out;
class Completion;
class Transfer;
}  // namespace NboAttrLog

class Entity : public PtrInterface {
 public:
  class NotifieeConst;
  class VekNboAttrLogSa;
  struct Protocol;

  static VekType* _fwkType();
  VekType* fwkType() const override { return _fwkType(); }

  virtual Name name() const { return name_; }
  /// The names from the root down, joined by slashes. A child without a name goes by the attribute
  /// that holds it; an entry of a directory by its name, even an empty one.
  virtual String8 fullName() const;
  /// The name of the attribute with that identifier.
  virtual String8 attributeString(AttributeId id) const;

  Ptr<const Entity> parent() const { return parentLink_.rawNotifier(); }
  Ptr<Entity> parent() { return const_cast<Entity*>(parentLink_.rawNotifier()); }
  /// The link is not counted; it is cleared when the parent is destroyed.
  virtual void parentIs(const Ptr<Entity>& parent);
  AttributeId parentAttrId() const { return parentAttrId_; }
  virtual void parentAttrIdIs(AttributeId id) { parentAttrId_ = id; }

  /// Counts changes, and wraps.
  U32 version() const { return version_; }
  /// Counts reads of attributes, and wraps.
  U32 readCount() const { return readCount_; }
  const ListRaw<NotifieeConst>& notifiees() const { return notifiees_; }

  /// Tells every observer `onZeroReferences()`.
  void zeroReferencesIs(bool zero) override;

  /// Whether the entity can be kept in step with copies through an attribute log.
  virtual bool vekHasAttrLogInterface() const { return false; }
  /// The adapter on that output, if it is listening. With null: the one through which this copy was
  /// received, or one that has no output.
  virtual Ptr<VekNboAttrLogSa> vekNboAttrLogSa(const Ptr<const NboAttrLog::Out>& output);
  virtual Ptr<const VekNboAttrLogSa> vekNboAttrLogSa(
      const Ptr<const NboAttrLog::Out>& output) const;
  /// Another adapter of this entity on the same message channel as the given one, or null.
  virtual Ptr<VekNboAttrLogSa> vekNboAttrLogSaForMsgChannel(
      const Ptr<VekNboAttrLogSa>& given) const;
  /// Mounts an adapter on the output; one that is there only takes the flags. `owner` is its
  /// message-channel entry, or null. Raises `RangeException` for a null output.
  virtual ValidPtr<VekNboAttrLogSa> vekNboAttrLogSaIs(PtrInterface::NotifieeConst::Vek_BitSet flags,
                                                      unsigned number,
                                                      const Ptr<NboAttrLog::Out>& output,
                                                      PtrInterface* owner);
  /// Takes the adapter off the output's stream and returns it; null if there is none.
  virtual Ptr<VekNboAttrLogSa> vekNboAttrLogSaDel(const Ptr<const NboAttrLog::Out>& output);
  /// All of the entity's adapters, listening or not.
  std::vector<Ptr<StreamAdapter>> streamAdapters() const;
  /// The same one at a time, for a loop in which none comes or goes: after null the first.
  StreamAdapter* streamAdapterAfter(const StreamAdapter* adapter) const;

  /// The entity's identifier on the output. If the stream does not know the entity and `publish` is
  /// set, mounts it with `flags`, `weakly` if asked, and writes its orphan record. A record that
  /// was open is then rolled back, and `AttrLogRecordException` tells its writer to begin again.
  /// Raises `EntityIdUnavailableException` if the entity cannot be published, or not
  /// `evenWithoutRoom`.
  virtual EntityId entityId(const Ptr<const NboAttrLog::Out>& output, bool evenWithoutRoom,
                            bool publish, bool weakly,
                            PtrInterface::NotifieeConst::Vek_BitSet flags) const;
  EntityId entityId(const Ptr<const NboAttrLog::Out>& output, bool evenWithoutRoom, bool publish,
                    bool weakly) const {
    return entityId(output, evenWithoutRoom, publish, weakly, 0);
  }

 protected:
  explicit Entity(Name name = {}) : name_(std::move(name)) {}
  ~Entity() override;

 private:
  friend class PtrInterface::NotifieeConst;
  friend class NboAttrLog::Completion;
  friend class NboAttrLog::Transfer;

  struct ParentLink final : PtrInterface::NotifieeConst {
    ParentLink() { isWeakReferenceIs(true); }
    using PtrInterface::NotifieeConst::bindTo;
  };

  Name name_;
  U32 version_ = 0;
  mutable U32 readCount_ = 0;
  AttributeId parentAttrId_ = AttributeIds::orphan;
  // What the streams bring of the entity's state: while the state arrives on some, the entity
  // counts them, and while one applies a record of it, the entity holds its attribute and a number
  // for each such record, or whether it makes a child whose state follows.
  struct Arrival {
    AttributeId passingAttribute = 0;
    U32 passingRecord = 0;
    U32 streams = 0;
    bool isPartialCopy = false;  // outlasts a stream that ends before the copy is whole
    bool makesChildWithState = false;
  };
  Arrival arrival_;
  ParentLink parentLink_;
  mutable ListRaw<NotifieeConst> notifiees_;
  // Everything that has this entity as its notifier, registered or not.
  mutable PtrInterface::NotifieeConst* firstBound_ = nullptr;
};

template <class E, class Callbacks>
class ObserverOf;

/// A notifiee that is linked into its notifier's observer list while it is registered. Only
/// `ObserverOf` derives from it, since an entity calls its observers as its own class's.
class Entity::NotifieeConst : public PtrInterface::NotifieeConst {
 public:
  void isRegisteredNotifieeIs(bool registered) const override;
  void notifierIs(const Ptr<const PtrInterface>& notifier) override;
  /// Unregisters and unbinds for good. Whoever owns the observer calls this on letting it go: a
  /// pass that is under way may still hold it.
  virtual void cutOff();

 protected:
  ~NotifieeConst() override;

 private:
  friend class ListRaw<NotifieeConst>;
  template <class E, class Callbacks>
  friend class ObserverOf;

  // Derive an observer from its entity's own NotifieeConst or Notifiee.
  NotifieeConst() = default;
  /// The object as an entity of the class that this observer watches, or null.
  virtual const Entity* watchable(const PtrInterface* object) const = 0;

  void link();
  void unlink();

  NotifieeConst* next_ = nullptr;
};

/// The base of `E::NotifieeConst`, which names itself as `Callbacks`. An entity calls its observers
/// as that class, so one that is derived from anything less would crash on the first change.
template <class E, class Callbacks = Entity::NotifieeConst>
class ObserverOf : public Entity::NotifieeConst {
  static_assert(!std::same_as<E, Entity> && std::same_as<Callbacks, typename E::NotifieeConst>,
                "derive an observer from its entity's own NotifieeConst or Notifiee; "
                "to hear of any entity's changes, give its wrapper a listener");

 public:
  Ptr<const E> notifier() const { return static_cast<const E*>(rawNotifier()); }

 private:
  const Entity* watchable(const PtrInterface* object) const final {
    return dynamic_cast<const E*>(object);
  }
};

/// The steps from which an entity class builds its accessors and setters.
struct Entity::Protocol {
  using Callback = void (NotifieeConst::*)();
  using KeyedCallback = void (*)(NotifieeConst& observer, const void* key);

  static void countRead(const Entity& entity) { ++entity.readCount_; }
  static void countChange(Entity& entity) { ++entity.version_; }

  static void notify(const Entity& entity, AttributeId id, Callback callback) {
    if (entity.notifiees_.size() != 0) {
      runPass(entity, id, callback);
    }
  }
  static void notify(const Entity& entity, AttributeId id, KeyedCallback callback, const void* key);

  /// Leaves every notifiee without its notifier, and calls no observer. A destructor does this
  /// before it releases members.
  static void dropNotifiees(Entity& entity);

 private:
  static void runPass(const Entity& entity, AttributeId id, Callback callback);
};

}  // namespace Vek

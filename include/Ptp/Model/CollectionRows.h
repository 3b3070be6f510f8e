// The kinds of entity attribute that hold plain values by key.
//
//     X(QUEUE, id, name, Name, type)          values by 32-bit index; directly after its WINDOW
//     X(WINDOW, id, name, Name, queue)        the queue's first and next index; has no name
//     X(MAP, id, name, Name, key, type)
//
// A collection has `name(key)`, `nameIs(key, value)`, `nameDel(key)`, `nameDel(iterator)`,
// `nameDelAll()`, `nameSize()` and `nameIterator()`; a queue also `nameEnq(value)` and `nameDeq()`,
// and a map `nameIteratorConst(key)`, which starts at the key or else after its place.
// An absent key reads as zero, and removing it does nothing. Each change advances the version and
// calls `onName(key)` on each observer. `newName(key, value)` links a member and tells no one;
// `nameNotify(key)` tells the observers and changes nothing.
#pragma once

#include <Ptp/Model/ScalarRows.h>
#include <Vek/LinkQueue.h>
#include <Vek/NboAttrLog/Out.h>

namespace Ptp::Model {

// The create functions call this before they link the new member, so a key that is taken leaves
// the collection, its version and its observers untouched.
[[noreturn]] void throwKeyInUse(std::string_view type, std::string_view attribute);

/// What queues, maps and child collections share.
template <class Row, class Owner, class KeyType, class MemberType, class StorageType>
struct CollectionRow {
  using Key = KeyType;
  using Member = MemberType;
  using Storage = StorageType;
  using Iterator = typename Storage::Iterator;
  using IteratorConst = typename Storage::IteratorConst;

  /// Counts no read.
  static const Storage& members(const Owner& entity) { return entity.*Row::member; }

  // `It` lets one function serve both the mutable and the const accessor. Walking a collection
  // this way counts no read, because it goes through `members()` and not `lookUp()`.
  template <class It = Iterator>
  static It iterator(const Owner& entity) {
    return It(members(entity), members(entity).first());
  }

  // Call this after the storage has changed, since observers may read the collection from inside
  // their callback. Without observers it returns before it copies the key.
  static void notify(const Owner& entity, const Key& key) {
    if (entity.notifiees().size() == 0) {
      return;
    }
    const Key held = key;  // the caller's may belong to a member that an observer removes
    // `tell` gets the key as an untyped pointer to this local, so the pointer means nothing once
    // this function has returned.
    Protocol::notify(entity, Row::id, &tell, &held);
  }

  // Each member goes through the row's own `delAt`, so observers get one call per key and not one
  // for the whole collection. An observer may drop the last outside reference to the entity, and
  // `hold` keeps the entity and the storage under `at` alive until the loop ends.
  static void delAll(Owner& entity) {
    const Vek::Ptr<Owner> hold(&entity);
    for (Iterator at = iterator(entity); at; ++at) {
      Row::delAt(entity, at);
    }
  }

 protected:
  // Counts a read whether or not the key is there, and returns null if it is not. The functions
  // that change a collection search through `members()` instead, so that their own search is not
  // counted.
  static Member* lookUp(const Owner& entity, const Key& key) {
    Protocol::countRead(entity);
    return members(entity).find(key);
  }

  // The version moves first, so an observer that looks at it already sees the new one. Storage
  // must be up to date before this call.
  static void changed(Owner& entity, const Key& key) {
    Protocol::countChange(entity);
    notify(entity, key);
  }

 private:
  // Restores the types that `notify` erased. Neither cast is checked: the observer must be one of
  // `Owner`'s and `key` must point to a `Key`, which holds because `notify` pairs this function
  // with its own row's id and key.
  static void tell(Vek::Entity::NotifieeConst& observer, const void* key) {
    (static_cast<typename Owner::NotifieeConst&>(observer).*
     Row::callback)(*static_cast<const Key*>(key));
  }
};

template <class T>
using Queue = Vek::LinkQueue<Vek::QueueMember<T>, U32, T>;

// The changing functions alter the storage first and then report through `changed()`. `create` is
// the exception: it only links, and `set` and `enq` do the reporting after it.
template <class Row, class Owner, class T>
struct QueueRow : CollectionRow<Row, Owner, U32, Vek::QueueMember<T>, Queue<T>> {
  static constexpr Kind kind = Kind::queue;
  using Value = T;
  using Member = Vek::QueueMember<T>;
  using IndexSpace = Vek::LinkQueueGeneric::IndexSpace;

  // An absent index and a stored `T()` look the same to the caller.
  static T get(const Owner& entity, U32 index) {
    const Member* member = QueueRow::lookUp(entity, index);
    return member ? member->value() : T();
  }

  static Vek::Ptr<Member> create(Owner& entity, U32 index, const T& value,
                                 IndexSpace indexSpace = IndexSpace::checked) {
    Vek::Ptr<Member> member = Vek::make<Member>(index, value);
    (entity.*Row::member).newMember(*member, indexSpace);
    return member;
  }

  /// An equal value is skipped only at an index below the queue's size.
  static void set(Owner& entity, U32 index, const T& value,
                  IndexSpace indexSpace = IndexSpace::checked) {
    // An index already present keeps its member object and only the value in it is replaced, so
    // references to the member stay good.
    if (Member* member = Row::members(entity).find(index)) {
      Protocol::countRead(entity);
      // The test compares an index with a count. With members at 0, 1 and 2 the size is 3, so
      // storing an equal value at 1 returns here. With members at 5, 6 and 7 the size is also 3,
      // so storing an equal value at 6 still advances the version and notifies.
      if (index < Row::members(entity).size() && member->value() == value) {
        return;
      }
      member->valueIs(value);
    } else {
      create(entity, index, value, indexSpace);
    }
    QueueRow::changed(entity, index);
  }

  // An index that is not there yields a null member, which `report` turns into `T()` without a
  // notification.
  static T del(Owner& entity, U32 index) {
    return report(entity, (entity.*Row::member).deleteMember(index));
  }

  // Removal goes by the index under the iterator and not by the member itself, so it needs no
  // `contains()` test such as the one in `MapRow::delAt`. An iterator at its end gives `T()`.
  static T delAt(Owner& entity, const typename Queue<T>::Iterator& at) {
    return at ? del(entity, at->vek_index()) : T();
  }

  static void enq(Owner& entity, const T& value) {
    // Taken before the member is linked, because the same index is needed again for the observers
    // once the queue has grown.
    const U32 index = Row::members(entity).appendIndex();
    create(entity, index, value);
    QueueRow::changed(entity, index);
  }

  // An empty queue returns `T()`, the same as a stored `T()`, so a caller that must tell them
  // apart has to look at the size first.
  static T deq(Owner& entity) { return report(entity, (entity.*Row::member).deleteFirst()); }

 private:
  // Shared end of `del` and `deq`. The member is already unlinked, so observers see the queue
  // without it, while the caller's reference keeps it alive for the value to be read after they
  // have run.
  static T report(Owner& entity, const Vek::Ptr<Member>& removed) {
    if (!removed) {
      return T();
    }
    QueueRow::changed(entity, removed->vek_index());
    return removed->value();
  }
};

/// The bounds of a queue. `Tag` gives each queue's window a type of its own.
template <class Tag>
class Window {
 public:
  constexpr Window() = default;
  constexpr Window(U32 firstIndex, U32 nextIndex) : first_(firstIndex), next_(nextIndex) {}
  // Members are initialised in the order of their declaration, not of this list. `first_` must
  // therefore stay declared before `next_`, or the two words would be read from the stream the
  // wrong way round.
  Window(Vek::NboAttrLog::In* in, Vek::StreamBogon /*tag*/)
      : first_(in->nextU32()), next_(in->nextU32()) {}

  constexpr U32 firstIndex() const { return first_; }
  constexpr U32 nextIndex() const { return next_; }
  constexpr bool operator==(const Window&) const = default;

  // Writes the two words in the order in which the stream constructor reads them; change both
  // together.
  friend Vek::NboAttrLog::Out& operator<<(Vek::NboAttrLog::Out& out, const Window& window) {
    return out << window.first_ << window.next_;
  }

 private:
  U32 first_ = 0;
  U32 next_ = 0;
};

// Has no storage of its own: `Row::member` is the queue's field, so the window and the queue are
// two attributes over the same data.
template <class Row, class Owner, class T>
struct WindowRow {
  static constexpr Kind kind = Kind::window;
  using Declared = T;
  using Value = T;

  // Both bounds come from one call, which counts as a single read.
  static T get(const Owner& entity) {
    Protocol::countRead(entity);
    return T((entity.*Row::member).firstIndex(), (entity.*Row::member).nextIndex());
  }

  /// Stores without any test, leaves the version, and always notifies.
  static void set(Owner& entity, const T& window) {
    (entity.*Row::member).windowIs(window.firstIndex(), window.nextIndex());
    // Runs even if the window equals the old one, so observers must not take the call as proof of
    // a difference.
    notifyChange<Row>(entity);
  }
};

template <class K, class T>
using Map = Vek::HashMap<Vek::MapMember<K, T>, K, T>;

// Differs from `QueueRow` in that an equal value is skipped at every key, and in that `create`
// itself refuses a key that is present.
template <class Row, class Owner, class K, class T>
struct MapRow : CollectionRow<Row, Owner, K, Vek::MapMember<K, T>, Map<K, T>> {
  static constexpr Kind kind = Kind::map;
  using Value = T;
  using Member = Vek::MapMember<K, T>;

  // As with queues, an absent key cannot be told from a stored `T()`.
  static T get(const Owner& entity, const K& key) {
    const Member* member = MapRow::lookUp(entity, key);
    return member ? member->value() : T();
  }

  /// Raises `Vek::NameInUseException` if the key is present.
  static Vek::Ptr<Member> create(Owner& entity, const K& key, T value) {
    if (Row::members(entity).find(key)) {
      throwKeyInUse(Owner::Attr::shortName, Row::name);
    }
    Vek::Ptr<Member> member = Vek::make<Member>(key, value);
    (entity.*Row::member).newMember(*member, key);
    return member;
  }

  // Storing the value already held returns early, with no version step and no notification. For a
  // new key `create` repeats the search, which finds nothing, so its exception does not arise
  // here.
  static void set(Owner& entity, const K& key, T value) {
    if (Member* member = Row::members(entity).find(key)) {
      if (member->value() == value) {
        return;
      }
      member->valueIs(value);
    } else {
      create(entity, key, value);
    }
    MapRow::changed(entity, key);
  }

  static T del(Owner& entity, const K& key) {
    Member* member = Row::members(entity).find(key);
    return member ? remove(entity, *member) : T();
  }

  // `contains()` covers an iterator whose member has been unlinked meanwhile, for instance by an
  // observer during `delAll()`. Such a position gives `T()` and reports nothing.
  static T delAt(Owner& entity, const typename Map<K, T>::Iterator& at) {
    return at && Row::members(entity).contains(*at) ? remove(entity, *at) : T();
  }

 private:
  static T remove(Owner& entity, Member& member) {
    // This reference keeps the member alive after it leaves the map; both the key for the
    // observers and the returned value are read from it.
    const Vek::Ptr<Member> removed = (entity.*Row::member).deleteMember(member);
    MapRow::changed(entity, removed->fwkKey());
    return removed->value();
  }
};

}  // namespace Ptp::Model

// clang-format off
#define PTP_COLLECTION_MEMBERS(attr, KeyType, ...)                                              \
 private:                                                                                       \
  __VA_ARGS__ attr##_;                                                                          \
 public:                                                                                        \
  U32 attr##Size() const { return attr##_.size(); }                                             \
  __VA_ARGS__::Iterator attr##Iterator() { return Attr::attr::iterator(*this); }                \
  __VA_ARGS__::IteratorConst attr##Iterator() const { return attr##IteratorConst(); }           \
  __VA_ARGS__::IteratorConst attr##IteratorConst() const {                                      \
    return Attr::attr::iterator<__VA_ARGS__::IteratorConst>(*this);                             \
  }                                                                                             \
  void attr##DelAll() { Attr::attr::delAll(*this); }                                            \
  void attr##Notify(Model::Passed<KeyType> key) { Attr::attr::notify(*this, key); }
// Spelling out the callback's type picks the `on##Name` that takes exactly this key, even if the
// name is overloaded. The observer class must declare it before this row is expanded.
#define PTP_KEYED_ROW(number, attr, Name, KeyType)                                              \
  PTP_STORED_ROW(number, attr)                                                                  \
  static constexpr void (NotifieeConst::*callback)(Model::Passed<KeyType>) =                    \
      &NotifieeConst::on##Name;

// The storage type comes last, as `...`, because a type such as `Model::Map<KeyType, Type>`
// contains a comma that the preprocessor takes for a separator; `__VA_ARGS__` puts the pieces
// together again. `Vek##Name` must already be defined, so the queue and map macros declare it
// first.
#define PTP_VALUE_COLLECTION_MEMBERS(attr, Name, KeyType, Type, ...)                            \
  PTP_COLLECTION_MEMBERS(attr, KeyType, __VA_ARGS__)                                            \
  Type attr(Model::Passed<KeyType> key) const { return Attr::attr::get(*this, key); }           \
  void attr##Is(Model::Passed<KeyType> key, Model::Passed<Type> value) {                        \
    Attr::attr::set(*this, key, value);                                                         \
  }                                                                                             \
  Vek::Ptr<Vek##Name> new##Name(Model::Passed<KeyType> key, Model::Passed<Type> value) {        \
    return Attr::attr::create(*this, key, value);                                               \
  }                                                                                             \
  Type attr##Del(Model::Passed<KeyType> key) { return Attr::attr::del(*this, key); }            \
  Type attr##Del(const __VA_ARGS__::Iterator& at) { return Attr::attr::delAt(*this, at); }

#define PTP_MEMBERS_QUEUE(number, attr, Name, Type)                                             \
 public:                                                                                        \
  using Vek##Name = Vek::QueueMember<Type>;                                                     \
  PTP_VALUE_COLLECTION_MEMBERS(attr, Name, U32, Type, Model::Queue<Type>)                       \
  void attr##Enq(const Type& value) { Attr::attr::enq(*this, value); }                          \
  Type attr##Deq() { return Attr::attr::deq(*this); }
// The row passes itself to its base, which finds `id`, `member` and `callback` through it. The
// base may use them only inside function bodies, since the row is still incomplete when the base
// is instantiated.
#define PTP_ROW_QUEUE(number, attr, Name, Type)                                                 \
  struct attr : Model::QueueRow<attr, Self, Type> { PTP_KEYED_ROW(number, attr, Name, U32) };

// Declares no field. The tag struct is named here and needs no definition, as it serves only to
// tell one window type from another.
#define PTP_MEMBERS_WINDOW(number, attr, Name, queue)                                           \
 public:                                                                                        \
  using Name = Model::Window<struct Name##Tag>;                                                 \
  Name attr() const { return Attr::attr::get(*this); }                                          \
  void attr##Is(const Name& window) { Attr::attr::set(*this, window); }
// `member` names the field of the queue given as the last argument, so that argument must match
// the queue row's attribute name exactly. The callback takes no key.
#define PTP_ROW_WINDOW(number, attr, Name, queue)                                               \
  struct attr : Model::WindowRow<attr, Self, Name> {                                            \
    PTP_ROW_IDENTITY(number, attr)                                                              \
    static constexpr auto member = &Self::queue##_;                                             \
    static constexpr auto callback = &NotifieeConst::on##Name;                                  \
  };

// Adds an `attr##IteratorConst` that takes a key, next to the one without arguments from the
// shared collection members.
#define PTP_MEMBERS_MAP(number, attr, Name, KeyType, Type)                                      \
 public:                                                                                        \
  using Vek##Name = Vek::MapMember<KeyType, Type>;                                              \
  PTP_VALUE_COLLECTION_MEMBERS(attr, Name, KeyType, Type, Model::Map<KeyType, Type>)            \
  Model::Map<KeyType, Type>::IteratorConst attr##IteratorConst(                                 \
      Model::Passed<KeyType> key) const {                                                       \
    return {attr##_, key};                                                                      \
  }
// The key type goes to the base and to the callback alike; `tell` hands the base's `Key` to that
// callback, so the two must agree.
#define PTP_ROW_MAP(number, attr, Name, KeyType, Type)                                          \
  struct attr : Model::MapRow<attr, Self, KeyType, Type> {                                      \
    PTP_KEYED_ROW(number, attr, Name, KeyType)                                                  \
  };
// clang-format on

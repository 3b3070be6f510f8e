#include "tests/soak/Editor.h"

#include <Vek/Exception.h>
#include <Vek/NboAttrLog/Completion.h>

#include "tests/soak/EntityTypes.h"
#include "tests/soak/Report.h"

namespace Soak {
namespace {

using Ptp::Model::forEachRow;
using Ptp::Model::RowList;

/// How often a row is chosen, against the others of its entity.
template <class Row>
constexpr U32 weightOf() {
  switch (Row::kind) {
    case Kind::value:
      return requires { Row::trigger; }
      ? 8 : 1;
    case Kind::reference:
    case Kind::child:
      return 3;
    case Kind::window:
      return 6;
    case Kind::map:
    case Kind::children:
      return 15;
    case Kind::queue:
      return 50;
    default:
      return 0;
  }
}

template <class... Row>
constexpr U32 totalWeight(RowList<Row...> /*rows*/) {
  return (weightOf<Row>() + ...);
}

/// Picks the weak pointer to the entity.
auto pointsTo(const Entity& entity) {
  return [&entity](const auto& weak) { return weak->ptr() == &entity; };
}

}  // namespace

void Editor::mayChange(Entity& entity) { changeable_.push_back(Vek::make<WeakPtr>(entity)); }

void Editor::mayReferTo(Entity& entity) { referable_.push_back(Vek::make<WeakPtr>(entity)); }

void Editor::forgetAll() {
  recent_ = nullptr;
  changeable_.clear();
  stopped_.clear();
  referable_.clear();
  held_.clear();
}

void Editor::adopt(Entity& created) {
  mayChange(created);
  mayReferTo(created);
}

bool Editor::isChangeable(const Entity& entity) const {
  return std::ranges::any_of(changeable_, pointsTo(entity));
}

bool Editor::mayHaveWritten(const Entity& entity) const {
  return isChangeable(entity) || std::ranges::any_of(stopped_, pointsTo(entity));
}

void Editor::stopChanging(Entity& entity) {
  std::erase_if(changeable_, pointsTo(entity));
  stopped_.push_back(Vek::make<WeakPtr>(entity));
  recent_ = nullptr;
}

template <class T>
T Editor::value() {
  if constexpr (Ptp::Model::EnumType<T>) {
    constexpr U32 unknownNumber = 1000;
    if (longerEnums_ && random_.oneIn(3)) {
      return static_cast<T>(unknownNumber + random_.below(3));
    }
  }
  if constexpr (Vek::isPtr<T>) {
    return random_.oneIn(10) ? nullptr : referent<std::remove_cvref_t<decltype(*T())>>();
  } else {
    return random_.value<T>();
  }
}

// Some come with a history, which only their first full synchronisation can tell the peer.
template <class E>
Ptr<E> Editor::newEntity() {
  const auto construct = [&]<class... Row>(RowList<Row...>) {
    return std::apply([](const auto&... arguments) { return Vek::make<E>(arguments...); },
                      std::tuple<typename Row::Value...>{value<typename Row::Value>()...});
  };
  Ptr<E> entity = construct(Ptp::Model::ArgumentRows<typename E::Attr::Rows>());
  adopt(*entity);
  for (U32 changes = random_.oneOf({0, 0, 3, 12}); changes > 0; --changes) {
    changeAnyRow(*entity);
  }
  return entity;
}

template <class E>
Ptr<E> Editor::referent() {
  std::vector<E*> known;
  for (const Ptr<WeakPtr>& weak : referable_) {
    if (auto* entity = dynamic_cast<E*>(weak->ptr())) {
      known.push_back(entity);
    }
  }
  return known.empty() || random_.oneIn(2) ? newEntity<E>() : Ptr<E>(random_.among(known));
}

// The status tree is the richest, and is chosen more often than the rest.
Ptr<Entity> Editor::newRoot(const Vek::Name& name) {
  Ptr<Entity> root;
  U32 skip = random_.below(EntityTypes::size * 3 / 2);
  forEachRow(EntityTypes(), [&]<class E>(std::type_identity<E>) {
    if (skip-- != 0) {
      return;
    }
    if constexpr (Ptp::Model::ArgumentRows<typename E::Attr::Rows>::size == 0 &&
                  std::is_constructible_v<E, Vek::Name>) {
      root = Vek::make<E>(name);
    } else {
      root = newEntity<E>();
    }
  });
  return root ? root : Ptr<Entity>(Ptp::statusFactory(name));
}

// Changes come in runs on one entity, or they would seldom meet its flow half way.
bool Editor::changeSomething() {
  std::erase_if(changeable_, [](const Ptr<WeakPtr>& weak) { return !weak->ptr(); });
  if (changeable_.empty()) {
    return false;
  }
  if (!recent_ || !recent_->ptr() || random_.oneIn(5)) {
    recent_ = random_.among(changeable_);
  }
  const Ptr<Entity> entity = recent_->ptr();
  if (random_.oneIn(30)) {
    hold(*entity);
  }
  change(*entity);
  return true;
}

void Editor::change(Entity& entity) {
  withOwnClass(entity, [this](auto& owner) { changeAnyRow(owner); });
}

template <class Row>
void Editor::changeKeyNaming(typename Row::Owner& owner, const Entity& named, bool& found) {
  for (auto at = Row::iterator(owner); at; ++at) {
    if (at->fwkKey().ptr() != &named) {
      continue;
    }
    const typename Row::Key key = at->fwkKey();
    trace("    %s: the released key", Row::name.data());
    found = true;
    if (const U32 lot = random_.below(4); lot == 0) {
      Row::set(owner, key, value<typename Row::Value>());
    } else if (lot == 3) {
      Row::delAll(owner);
    } else {
      Row::del(owner, key);
    }
    return;
  }
}

bool Editor::changeWhatNames(Entity& entity, const Entity& named) {
  bool found = false;
  const bool ownRows = isChangeable(entity);
  withOwnClass(entity, [&]<class E>(E& owner) {
    forEachRow(typename E::Attr::Rows(), [&]<class Row>(Row) {
      if constexpr (Row::kind == Kind::map) {
        if constexpr (Vek::isPtr<typename Row::Key>) {
          if (ownRows) {
            changeKeyNaming<Row>(owner, named, found);
          }
        }
      } else if constexpr (Row::kind == Kind::reference && requires { &Row::set; }) {
        if (ownRows && Row::get(owner).ptr() == &named) {
          trace("    %s: the released entity", Row::name.data());
          found = true;
          Row::set(owner, random_.oneIn(2) ? nullptr : value<typename Row::Value>());
        }
      } else if constexpr (Row::kind == Kind::children) {
        std::vector<Ptr<Entity>> children;
        for (auto at = Row::iterator(owner); at; ++at) {
          children.emplace_back(at.ptr());
        }
        for (const Ptr<Entity>& child : children) {
          // With a writer for each entity the child may be another host's to write, and two
          // writers of one entity are not arbitrated. Its parent may be another's too: a port
          // status that a host writes in its copy of the peer's tree, built from the host's port.
          // What the child's own rows name is the caller's, which walks every entity.
          if (isChangeable(*child) && isBuiltFrom(*child, named)) {
            found = true;
            change(*child);
          }
        }
      }
    });
  });
  return found;
}

void Editor::addChild(Entity& entity) {
  const Lorvan::IntfId key(Vek::format("New%llu", random_.bits()));
  withOwnClass(entity, [&]<class E>(E& owner) {
    forEachRow(typename E::Attr::Rows(), [&]<class Row>(Row) {
      if constexpr (Row::kind == Kind::children) {
        trace("  %s %p: add '%s'", E::Attr::shortName.data(), &owner, key.stringValue().c_str());
        if constexpr (Vek::isPtr<typename Row::Argument>) {
          const auto port = Ptp::portDSFactory(key, {});
          change(*port);
          Row::set(owner, port);
        } else {
          Row::set(owner, key);
        }
      }
    });
  });
}

namespace {

constexpr const char* bulkKeys = "Bulk";

template <class Row>
constexpr bool isKeyedByInterface() {
  if constexpr (Row::kind == Kind::map || Row::kind == Kind::children) {
    return std::is_same_v<typename Row::Key, Lorvan::IntfId>;
  } else {
    return false;
  }
}

/// False if the queue's window leaves no free index.
template <class Row>
bool enqueues(typename Row::Owner& owner, const typename Row::Value& value) {
  try {
    Row::enq(owner, value);
    return true;
  } catch (const Vek::RangeException&) {
    return false;
  }
}

}  // namespace

void Editor::fill(Entity& entity, U32 count) {
  withOwnClass(entity, [&]<class E>(E& owner) {
    trace("  %s %p: fill with %u", E::Attr::shortName.data(), &owner, count);
    forEachRow(typename E::Attr::Rows(), [&]<class Row>(Row) {
      for (U32 member = 0; member < count; ++member) {
        const Lorvan::IntfId key(Vek::format("%s%u", bulkKeys, member));
        if constexpr (Row::kind == Kind::queue) {
          if (!enqueues<Row>(owner, value<typename Row::Value>())) {
            break;
          }
        } else if constexpr (Row::kind == Kind::children && isKeyedByInterface<Row>()) {
          if constexpr (Vek::isPtr<typename Row::Argument>) {
            Row::set(owner, Ptp::portDSFactory(key, {}));
          } else {
            Row::set(owner, key);
          }
        } else if constexpr (isKeyedByInterface<Row>()) {
          Row::set(owner, key, value<typename Row::Value>());
        }
      }
    });
  });
}

bool Editor::overlongIs(Entity& entity, bool overlong) {
  constexpr std::size_t tooLong = 70000;  // a record carries at most 65,536 bytes
  bool found = false;
  withOwnClass(entity, [&]<class E>(E& owner) {
    forEachRow(typename E::Attr::Rows(), [&]<class Row>(Row) {
      if constexpr (Row::kind == Kind::child) {
        trace("  %s %p: %s %s", E::Attr::shortName.data(), &owner, Row::name.data(),
              overlong ? "too long" : "fits");
        Row::set(owner, overlong ? Vek::Name(std::string(tooLong, 'x')) : value<Vek::Name>());
        found = true;
      }
    });
  });
  return found;
}

void Editor::cutDown(Entity& entity, U32 longer) {
  constexpr U32 longest = 16;
  withOwnClass(entity, [&]<class E>(E& owner) {
    forEachRow(typename E::Attr::Rows(), [&]<class Row>(Row) {
      if constexpr (Row::kind == Kind::queue || isKeyedByInterface<Row>()) {
        if (Row::members(owner).size() <= longer) {
          return;
        }
      }
      if constexpr (Row::kind == Kind::queue) {
        trace("  %s %p: %s from %zu", E::Attr::shortName.data(), &owner, Row::name.data(),
              std::size_t{Row::members(owner).size()});
        for (U32 added = random_.oneOf({1, 20, 100}); added > 0; --added) {
          if (!enqueues<Row>(owner, value<typename Row::Value>())) {
            break;
          }
          while (Row::members(owner).size() > longest) {
            Row::deq(owner);
          }
        }
      } else if constexpr (isKeyedByInterface<Row>()) {
        std::vector<Lorvan::IntfId> keys;
        for (const auto& member : Row::iterator(owner)) {
          if (std::string_view(member.fwkKey().stringValue().c_str()).starts_with(bulkKeys)) {
            keys.push_back(member.fwkKey());
          }
        }
        if (!keys.empty()) {
          trace("  %s %p: remove %zu from %s", E::Attr::shortName.data(), &owner, keys.size(),
                Row::name.data());
        }
        for (const Lorvan::IntfId& key : keys) {
          Row::del(owner, key);
        }
      }
    });
  });
}

template <class E>
void Editor::changeAnyRow(E& entity) {
  using Rows = typename E::Attr::Rows;
  U32 lot = random_.below(totalWeight(Rows()));
  forEachRow(Rows(), [&]<class Row>(Row) {
    if constexpr (weightOf<Row>() != 0) {
      if (std::exchange(lot, lot - weightOf<Row>()) < weightOf<Row>()) {
        trace("  %s %p: %s", E::Attr::shortName.data(), &entity, Row::name.data());
        try {
          changeRow<Row>(entity);
        } catch (const Vek::RangeException&) {
          trace("    %s", "refused");  // out of its range, or a queue without a free index
        } catch (const Vek::ReadOnlyException&) {
          trace("    %s", "refused");  // a copy that the peer has made read-only
        }
      }
    }
  });
}

template <class Row>
void Editor::changeRow(typename Row::Owner& owner) {
  if constexpr (Row::kind == Kind::window) {
    changeWindow<Row>(owner);
  } else if constexpr (Row::kind == Kind::queue) {
    changeQueue<Row>(owner);
  } else if constexpr (Row::kind == Kind::map) {
    changeMap<Row>(owner);
  } else if constexpr (Row::kind == Kind::children) {
    changeChildren<Row>(owner);
  } else if constexpr (Row::kind == Kind::child) {
    changeChild<Row>(owner);
  } else if constexpr (requires { &Row::add; }) {
    Row::add(owner, value<typename Row::Value>());
    if (random_.oneIn(4)) {
      Row::set(owner, value<typename Row::Value>());
    }
  } else {
    Row::set(owner, value<typename Row::Value>());
  }
}

template <class Row>
typename Row::Iterator Editor::anyMember(const typename Row::Owner& owner) {
  typename Row::Iterator at = Row::iterator(owner);
  for (U32 skip = at ? random_.below(Row::members(owner).size()) : 0; skip > 0; --skip) {
    ++at;
  }
  return at;
}

// A window must not contradict the members: it may put an empty queue anywhere, and leave a gap
// after the last member that stops short of the first.
template <class Row>
void Editor::changeWindow(typename Row::Owner& owner) {
  const auto& queue = owner.*Row::member;
  const U32 anywhere = random_.oneOf({0U, 1000U}) - random_.below(6);
  const U32 first = queue.first() ? queue.first()->vek_index() : anywhere;
  const U32 gap = random_.below(3);
  const bool fits = first - queue.appendIndex() > gap;
  const U32 next = queue.first() ? queue.appendIndex() + (fits ? gap : 0) : anywhere;
  trace("    window %u..%u", first, next);
  Row::set(owner, {first, next});
}

template <class Row>
void Editor::changeQueue(typename Row::Owner& owner) {
  if (mayChurn(owner)) {
    churn<Row>(owner);
    return;
  }
  const auto& queue = Row::members(owner);
  const U32 near = random_.oneOf({queue.firstIndex(), queue.appendIndex()});
  const U32 index = (random_.oneIn(20) ? 0 : near) + random_.below(7) - 3;
  const U32 lot = random_.below(40);
  if (lot < 16) {
    trace("    enqueue %u", queue.appendIndex());
    Row::enq(owner, value<typename Row::Value>());
  } else if (lot < 24) {
    trace("    set %u", index);
    Row::set(owner, index, value<typename Row::Value>());
  } else if (lot < 31) {
    trace("    %s", "dequeue");
    Row::deq(owner);
  } else if (lot < 35) {
    trace("    remove %u", index);
    Row::del(owner, index);
  } else if (lot < 39) {
    const auto at = anyMember<Row>(owner);
    trace("    remove member %u", at ? at->vek_index() : 0);
    Row::delAt(owner, at);
  } else {
    trace("    %s", "clear");
    Row::delAll(owner);
  }
}

// An enumeration's key must have a name, unless the editor plays a watcher with longer tables.
template <class Row>
void Editor::changeMap(typename Row::Owner& owner) {
  using Key = typename Row::Key;
  if constexpr (isKeyedByInterface<Row>()) {
    if (mayChurn(owner)) {
      churn<Row>(owner);
      return;
    }
  }
  const auto at = anyMember<Row>(owner);
  const U32 lot = random_.below(20);
  if (lot < 11 || !at) {
    Key key;
    if constexpr (Ptp::Model::EnumType<Key>) {
      constexpr U32 unknownNumber = 1000;
      if (longerKeys_ && longerKeys_(owner) && random_.oneIn(3)) {
        key = static_cast<Key>(unknownNumber + random_.below(3));
      } else {
        key = static_cast<Key>(random_.among(Ptp::Model::EnumTable<Key>::enumerators).number);
      }
    } else {
      key = value<Key>();
    }
    Row::set(owner, key, value<typename Row::Value>());
  } else if (lot < 14) {
    Row::set(owner, at->fwkKey(), value<typename Row::Value>());
  } else if (lot < 19) {
    Row::del(owner, at->fwkKey());
  } else {
    Row::delAll(owner);
  }
}

// Not while the entity's state may still arrive. The stream then forgets which keys this side has
// set or removed, and a member that is still to arrive is the source's: a key that the churn has
// set and removed again would come back, as the source's value replaces any write that leaves what
// the arriving copy holds so far.
bool Editor::mayChurn(const Entity& entity) {
  return churns_ && random_.oneIn(2) && !Vek::NboAttrLog::Completion::awaitsRest(entity);
}

// More keys than a stream keeps count of, from the collection's peak on: most of them come and go
// again, so that the collection stays about as long as it was, but for some members that it had
// before, which go for good. A queue keeps its last 16 members.
template <class Row>
void Editor::churn(typename Row::Owner& owner) {
  constexpr U32 spare = 64;
  const U32 count =
      2 * static_cast<U32>(Row::members(owner).size()) + spare + random_.oneOf({10U, 100U});
  trace("    churn %u", count);
  if constexpr (Row::kind == Kind::queue) {
    constexpr U32 longest = 16;
    for (U32 added = 0; added < count && enqueues<Row>(owner, value<typename Row::Value>());
         ++added) {
      while (Row::members(owner).size() > longest) {
        Row::deq(owner);
      }
    }
  } else {
    std::vector<Lorvan::IntfId> pruned;  // members that were there before, as the peer has them
    for (const auto& member : Row::iterator(owner)) {
      if (random_.oneIn(4)) {
        pruned.push_back(member.fwkKey());
      }
    }
    for (const Lorvan::IntfId& key : pruned) {
      Row::del(owner, key);
    }
    const U64 salt = random_.bits();
    for (U32 member = 0; member < count; ++member) {
      const Lorvan::IntfId key(Vek::format("Churn%llu", (salt + member) % 100000));
      Row::set(owner, key, value<typename Row::Value>());
      if (!random_.oneIn(16)) {
        Row::del(owner, key);
      }
    }
  }
}

// A child that another host changes may be removed, but its key is not used again: the peer could
// take the new child for the old one, and both hosts would be changing it. A host that refuses the
// removal changes the child too, as it answers with its own child and that child's state; a relay
// on the way may take the new child, which comes before that answer is back, for that one.
template <class Row>
void Editor::changeChildren(typename Row::Owner& owner) {
  const auto remove = [&](const Lorvan::IntfId& key) {
    trace("    remove '%s'", key.stringValue().c_str());
    const auto removed = Row::del(owner, key);
    if (removed && !isChangeable(*removed)) {
      stopChanging(owner);
      return false;
    }
    return !removed || !isRefused_ || !isRefused_();
  };
  const auto argument = value<typename Row::Argument>();
  const Lorvan::IntfId key = Row::keyOf(argument);
  if (random_.oneIn(4)) {
    remove(key);
  } else if (remove(key)) {
    trace("    create '%s'", key.stringValue().c_str());
    mayChange(*Row::set(owner, argument));
  }
}

template <class Row>
void Editor::changeChild(typename Row::Owner& owner) {
  if (random_.oneIn(3)) {
    Row::del(owner);
  } else {
    Row::set(owner, value<Vek::Name>());
  }
}

}  // namespace Soak

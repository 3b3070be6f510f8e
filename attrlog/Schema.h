// What the adapter needs to know of an entity class, with the value types erased, so that each of
// its algorithms is compiled once. SchemaOf.h computes it from the attribute table.
#pragma once

#include <Ptp/AttrLog/Adapter.h>
#include <Vek/LinkQueue.h>

#include <span>

namespace Ptp::AttrLog {

using Vek::AttributeId;
using Vek::Entity;
using Vek::NboAttrLog::In;
using Vek::NboAttrLog::Out;
namespace Flag = Vek::Flag;

enum class Shape : U8 {
  unlogged,
  value,
  window,
  reference,
  queue,
  map,
  referenceMap,  // keyed by entities
  children,
  child,
};

/// Called for each member of a walk, until it returns false. It borrows the function that it wraps.
class Visitor {
 public:
  template <class Function>
  Visitor(const Function& function)
      : function_(&function),
        call_([](const void* held, const Place& place, Vek::PtrInterface& member) {
          return (*static_cast<const Function*>(held))(place, member);
        }) {}

  bool operator()(const Place& place, Vek::PtrInterface& member) const {
    return call_(function_, place, member);
  }

 private:
  const void* function_;
  bool (*call_)(const void*, const Place&, Vek::PtrInterface&);
};

/// The operations of an attribute with members. A single child is a collection of at most one,
/// whose key is empty. None of the walks and lookups counts a read.
struct Members {
  /// From the place, or the first one after it; without a place, from the start.
  void (*walk)(const Entity&, const Place* from, Visitor) = nullptr;
  Vek::PtrInterface* (*find)(const Entity&, const Key&) = nullptr;
  U32 (*size)(const Entity&) = nullptr;
  void (*remove)(Entity&, const Key&) = nullptr;
  Key (*keyAt)(const void*) = nullptr;
  Key (*readKey)(Adapter&, In&) = nullptr;
  /// Null where the key is an entity.
  void (*writeKey)(Out&, const Key&) = nullptr;

  // Queues and maps. Without an entity, `readValue` drops the value.
  void (*writeValue)(Out&, const Vek::PtrInterface& member) = nullptr;
  void (*readValue)(Adapter&, In&, Entity*, const Key&) = nullptr;
  const Vek::LinkQueueGeneric& (*queue)(const Entity&) = nullptr;

  // Children. An argument's text is the name or the interface, its entity the port data set.
  Key (*argumentOf)(const Entity& child) = nullptr;
  Key (*keyOf)(const Entity& child) = nullptr;
  Key (*readArgument)(Adapter&, In&) = nullptr;
  Vek::Ptr<Entity> (*create)(Entity&, const Key& argument) = nullptr;
  /// Null for a single child.
  const Schema& (*childSchema)() = nullptr;
  /// Null unless the argument is an entity. Counts no read.
  const Entity* (*argumentEntity)(const Entity& child) = nullptr;
};

/// The member under the key, or null. Found by walking, not by a lookup, which takes an entity that
/// is the key to be of the keys' class.
inline const Vek::PtrInterface* memberUnder(const Members& members, const Entity& entity,
                                            const Key& key) {
  const Vek::PtrInterface* found = nullptr;
  members.walk(entity, nullptr, [&](const Place& place, Vek::PtrInterface& member) {
    found = place.key == key ? &member : nullptr;
    return !found;
  });
  return found;
}

/// One row of the table.
struct Slot {
  AttributeId id = 0;
  Shape shape = Shape::unlogged;
  U8 bit = 0;         // of the dirty word
  U8 collection = 0;  // counts the attributes with members
  U8 width = 0;       // of a boolean or an integer, else 0
  bool isArgument = false;

  void (*write)(Out&, const Entity&) = nullptr;
  /// Without an entity, drops the value.
  void (*read)(Adapter&, In&, Entity*) = nullptr;
  /// Counts no read.
  const Entity* (*referenced)(const Entity&) = nullptr;
  const Members* members = nullptr;

  constexpr bool isLogged() const { return shape != Shape::unlogged; }
  constexpr bool ownsEntities() const { return shape == Shape::children || shape == Shape::child; }
  constexpr bool tracksKeys() const { return shape == Shape::map || shape == Shape::children; }
  constexpr bool isOwedWhole() const {
    return shape == Shape::queue || shape == Shape::referenceMap;
  }
  constexpr bool isKeyed() const { return tracksKeys() || isOwedWhole(); }
  constexpr U64 mask() const { return 1ULL << bit; }
};

struct Schema {
  std::string_view typeName;
  /// By identifier, from the first entity attribute.
  std::span<const Slot> slots;
  /// The constructor's arguments: an entity, whose read is not counted, or else whatever
  /// `writeArguments` writes.
  const Entity* (*argumentEntity)(const Entity&) = nullptr;
  void (*writeArguments)(Out&, const Entity&) = nullptr;
  /// Null unless the entity belongs to an interface.
  Lorvan::IntfId (*intf)(const Entity&) = nullptr;

  const Slot& operator[](AttributeId id) const {
    return slots[static_cast<std::size_t>(id - Vek::AttributeIds::firstEntityAttribute)];
  }

  /// The logged attribute with that identifier, or null.
  const Slot* find(AttributeId id) const {
    const U32 index = static_cast<U32>(id) - Vek::AttributeIds::firstEntityAttribute;
    return index < slots.size() && slots[index].isLogged() ? &slots[index] : nullptr;
  }

  /// The attribute that a record is about: for a removal, one with members.
  const Slot* findForRecord(AttributeId id) const {
    if (id >= 0) {
      return find(id);
    }
    const Slot* slot = find(static_cast<AttributeId>(0U - static_cast<U32>(id)));
    return slot && slot->members ? slot : nullptr;
  }

  /// The first logged attribute after `slot`, or with null the first of all; null if there is none.
  const Slot* nextLogged(const Slot* slot) const {
    for (slot = slot ? slot + 1 : slots.data(); slot != slots.data() + slots.size(); ++slot) {
      if (slot->isLogged()) {
        return slot;
      }
    }
    return nullptr;
  }

  /// A queue's window has the identifier just before it.
  const Slot& windowOf(const Slot& queue) const { return (*this)[queue.id - 1]; }
  const Slot& queueOf(const Slot& window) const { return (*this)[window.id + 1]; }
};

/// The creation or removal of a child that the peer has ordered, until it reaches the writer.
struct Adapter::ChildChange {
  const Slot& slot;
  Key key;
  /// For a creation: the input, at the identifier that the child's adapter is to take.
  In* in = nullptr;
  std::size_t identifierAt = 0;
  Follows follows = Follows::nothing;
  bool isNew = true;
  bool bound = false;
  /// The child that a new one replaces, and what this side still owes of it there.
  Vek::Ptr<const Entity> former = nullptr;
  Vek::Ptr<const Flow> owed = nullptr;
};

/// That of an attribute without keys.
inline constinit const Key noKey;

inline void countRead(const Entity& entity) { Entity::Protocol::countRead(entity); }

inline void channelModeIs(const Adapter& adapter, Vek::MsgChannel::Mode mode) {
  if (auto* entry = adapter.msgChannel()) {
    entry->modeIs(mode);
  }
}

}  // namespace Ptp::AttrLog

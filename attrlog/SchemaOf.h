// Computes an entity class's `Schema` from its attribute table: the only code of the attribute log
// that knows the attributes' types.
#pragma once

#include <Ptp/AttrLog.h>
#include <Ptp/Model/Descriptors.h>
#include <Ptp/Model/LogValue.h>
#include <Vek/Exception.h>
#include <Vek/NboAttrLog/Demuxer.h>

#include <algorithm>

#include "attrlog/Schema.h"

namespace Ptp::AttrLog {

using Model::Kind;

// The cast is unchecked, so the entity must be of the class that the row belongs to. That holds as
// long as a schema is used only with entities of its own class.
template <class Row>
auto& ownerOf(Entity& entity) {
  return static_cast<typename Row::Owner&>(entity);
}
template <class Row>
const auto& ownerOf(const Entity& entity) {
  return static_cast<const typename Row::Owner&>(entity);
}

/// A number that names no enumerator is counted and kept: the peer may know more of them.
template <class Declared>
Model::Stored<Declared> readItem(Adapter& adapter, In& in) {
  if constexpr (Model::EnumType<Declared>) {
    const U32 number = in.nextU32();
    // The demuxer is looked at only for a number without an enumerator. An adapter that has none
    // still gets the value, merely uncounted.
    if (!Model::Enumeration<Declared>::isEnumerator(number) && adapter.streamDemuxer()) {
      adapter.streamDemuxer()->unknownEnumsInc(1);
    }
    return static_cast<Declared>(number);
  } else {
    auto value = Model::readValue<Declared>(in);
    if constexpr (Vek::isPtr<Declared>) {
      channelModeIs(adapter, Vek::MsgChannel::Mode::linking);
    }
    return value;
  }
}

// Serves values and references alike, and `referenced` also serves a constructor argument that is
// an entity. `slotOf` takes only the functions that fit the row's kind.
template <class Row>
struct ValueOperations {
  static void write(Out& out, const Entity& entity) { out << Row::get(ownerOf<Row>(entity)); }

  static const Entity* referenced(const Entity& entity) {
    // Takes the pointer from the member itself and not through `Row::get`, to keep the rule that
    // this lookup counts no read.
    return (ownerOf<Row>(entity).*Row::member).ptr();
  }

  // Whatever else the sender's setter changed travels in records of its own.
  static void read(Adapter& adapter, In& in, Entity* entity) {
    // Read before the entity is tested, so that a dropped value is still consumed and the input
    // stands after it.
    const auto value = readItem<typename Row::Declared>(adapter, in);
    if (entity) {
      Row::assign(ownerOf<Row>(*entity), value);
    }
  }
};

template <class Row>
struct WindowOperations {
  using Window = typename Row::Value;

  // An insertion at the front of a wrapped queue can leave a window that does not show the wrap.
  static void write(Out& out, const Entity& entity) {
    const auto& owner = ownerOf<Row>(entity);
    // The first index comes from the window attribute, the next one from the queue itself.
    const Window window(Row::get(owner).firstIndex(), (owner.*Row::member).appendIndex());
    out << window;
    // A window from 7 to 2 shows the wrap by itself. One from 2 to 7 looks like that of a queue
    // that never wrapped, so a further byte says so. It is left out otherwise, and the reader
    // takes its absence for false.
    if ((owner.*Row::member).isWrapped() && window.firstIndex() <= window.nextIndex()) {
      out << true;
    }
  }

  // Members that arrive around a wrap of the indexes can land out of order; the window tells which
  // comes last.
  static void read(Adapter& adapter, In& in, Entity* entity) {
    Window window = readItem<Window>(adapter, in);
    if (!entity) {
      return;
    }
    auto& owner = ownerOf<Row>(*entity);
    auto& queue = owner.*Row::member;
    const bool isWrapped = in.remaining() != 0 && in.nextU8() == 1;
    // The window's identifier plus one is the queue's, as in `Schema::queueOf`.
    if (adapter.mixesMembers(Row::id + 1)) {
      queue.followWindowAroundMembers(window.firstIndex(), window.nextIndex(), isWrapped);
      // Taken back from the queue, since around mixed members it may settle on other bounds than
      // those the peer sent. The attribute stored below must agree with the queue.
      window = {queue.firstIndex(), queue.nextIndex()};
    } else {
      queue.followWindow(window.firstIndex(), window.nextIndex(), isWrapped);
    }
    Row::set(owner, window);
  }
};

template <class Row>
struct CollectionOperations {
  using RowKey = typename Row::Key;

  static const auto& storage(const Entity& entity) { return Row::members(ownerOf<Row>(entity)); }

  static void walk(const Entity& entity, const Place* from, Visitor visit) {
    const auto& members = storage(entity);
    for (typename Row::Iterator at(members, from ? resume(members, *from) : members.first()); at;
         ++at) {
      Place place{Key(at->fwkKey())};
      // A queue is resumed by position and member, which `resume` needs both; the other
      // collections are resumed by key alone.
      if constexpr (Row::kind == Kind::queue) {
        place.position = at->position();
        place.member = at.ptr();
      }
      if (!visit(place, *at)) {
        return;
      }
    }
  }

  static Vek::PtrInterface* find(const Entity& entity, const Key& key) {
    return storage(entity).find(key.as<RowKey>());
  }

  static U32 size(const Entity& entity) { return storage(entity).size(); }

  static void remove(Entity& entity, const Key& key) {
    if constexpr (Row::kind == Kind::queue) {
      // Comes before the deletion, because the deletion is what moves the window.
      forgetHistory(entity);
    }
    Row::del(ownerOf<Row>(entity), key.as<RowKey>());
  }

  // The pointer has lost its type on the way through `doNotification`, so the notifier must have
  // passed the address of exactly this row's key type.
  static Key keyAt(const void* key) { return Key(*static_cast<const RowKey*>(key)); }

  // Unlike a value, a key that names no enumerator, or no entity here, is refused: no member here
  // can have it.
  static Key readKey(Adapter& adapter, In& in) {
    if constexpr (Model::EnumType<RowKey>) {
      using Keys = Model::Enumeration<RowKey>;
      // Read as a bare number and not by `readItem`, which would count an unknown enumerator and
      // let it pass.
      const U32 number = in.nextU32();
      if (!Keys::isEnumerator(number)) [[unlikely]] {
        Vek::throwRangeException(Vek::format("%s::%s: key %u names no %s",
                                             Row::Owner::Attr::shortName.data(), Row::name.data(),
                                             number, Keys::shortName.data()));
      }
      return Key(static_cast<RowKey>(number));
    } else if constexpr (Vek::isPtr<RowKey>) {
      // The identifier is read once ahead and the input set back, because `readItem` gives null
      // both for an identifier that names nothing and for one that is unknown here. Only the
      // second is an error; a reserved identifier yields a null key.
      const std::size_t at = in.position();
      const bool namesOne = !in.nextEntityId().isReserved();
      in.positionIs(at);
      const RowKey key = readItem<RowKey>(adapter, in);
      if (!key && namesOne) [[unlikely]] {
        throw Vek::AttrLogEntityException(Vek::format("%s::%s: key names no known entity",
                                                      Row::Owner::Attr::shortName.data(),
                                                      Row::name.data()));
      }
      return Key(key);
    } else {
      return Key(readItem<RowKey>(adapter, in));
    }
  }

  static void writeKey(Out& out, const Key& key) { out << key.as<RowKey>(); }

  static void writeValue(Out& out, const Vek::PtrInterface& member) {
    // The member must come from this row's own collection, as the cast to its member type is
    // unchecked.
    out << static_cast<const typename Row::Member&>(member).value();
  }

  // The sender holds the member, so there is room for its index, whatever the copy's window says.
  static void readValue(Adapter& adapter, In& in, Entity* entity, const Key& key) {
    const auto value = readItem<typename Row::Value>(adapter, in);
    if (!entity) {
      return;
    }
    if constexpr (Row::kind == Kind::queue) {
      forgetHistory(*entity);
      Row::set(ownerOf<Row>(*entity), key.number, value, Row::IndexSpace::unchecked);
    } else {
      Row::set(ownerOf<Row>(*entity), key.as<RowKey>(), value);
    }
  }

  static const Vek::LinkQueueGeneric& queue(const Entity& entity) { return storage(entity); }

 private:
  // A peer that has only ever seen this queue's window and members sends no window with a change.
  // The change must move the window here as it did there, whatever this queue has been through.
  static void forgetHistory(Entity& entity) {
    // The bounds handed over are the queue's own, so the call asks for no other window, only for
    // one that has not wrapped. A queue without a wrap in its past is left alone.
    if (auto& members = ownerOf<Row>(entity).*Row::member; members.hasEverWrapped()) {
      members.followWindow(members.firstIndex(), members.appendIndex(), false);
    }
  }

  static auto* resume(const typename Row::Storage& members, const Place& place) {
    if constexpr (Row::kind == Kind::queue) {
      return members.from(place.position,
                          static_cast<const typename Row::Member*>(place.member.ptr()));
    } else {
      return members.from(place.key.as<RowKey>());
    }
  }
};

// With at most one child there is nothing for a key to choose, so each operation ignores it.
template <class Row>
struct SingleChildOperations {
  static Vek::PtrInterface* find(const Entity& entity, const Key& /*key*/) {
    return (ownerOf<Row>(entity).*Row::member).ptr();
  }
  static void walk(const Entity& entity, const Place* /*from*/, Visitor visit) {
    // The pointer holds the child during the visit, so a visitor may remove it from the entity
    // without destroying it under its own feet. The starting place is ignored: a resumed walk
    // visits the child again.
    if (const Vek::Ptr<Vek::PtrInterface> child = find(entity, {})) {
      visit({}, *child);
    }
  }
  static void remove(Entity& entity, const Key& /*key*/) { Row::del(ownerOf<Row>(entity)); }
  // Consumes nothing, to match `writeKey`, which writes nothing: the removal of a single child is
  // told by the negative identifier in the header alone.
  static Key readKey(Adapter& /*adapter*/, In& /*in*/) { return {}; }
  static void writeKey(Out& /*out*/, const Key& /*key*/) {}
};

template <class Row>
struct ChildOperations {
  using Argument = typename Row::Argument;

  static Key argumentOf(const Entity& child) {
    if constexpr (Row::kind == Kind::child) {
      return Key(child.name());
    } else {
      using ArgumentRow = Model::FirstRow<typename Row::Target::Attr::Rows>;
      // The first row of the child's own table stands for its constructor argument.
      return Key(ArgumentRow::get(ownerOf<ArgumentRow>(child)));
    }
  }

  static Key keyOf(const Entity& child) {
    if constexpr (Row::kind == Kind::child) {
      return {};
    } else {
      return Key(static_cast<const typename Row::Target&>(child).fwkKey());
    }
  }

  static Key readArgument(Adapter& adapter, In& in) {
    const Argument argument = readItem<Argument>(adapter, in);
    Key read(argument);
    if constexpr (Vek::isPtr<Argument>) {
      // A child cannot be made from an entity that is not known here, so a null argument ends the
      // reading of the record.
      if (!argument) {
        throw Vek::AttrLogEntityException("instantiation record names no known entity");
      }
      // The key then carries both: the entity to construct the child from, and as text the key
      // that the child will have under its parent.
      read.text = Row::keyOf(argument).stringValue();
    }
    return read;
  }

  static Vek::Ptr<Entity> create(Entity& entity, const Key& argument) {
    return Row::set(ownerOf<Row>(entity), argument.as<Argument>());
  }
};

// Declared ahead because `membersOf` takes its address. Members hold this function and not a
// schema, so classes whose children lead back to themselves can still be computed as constants.
template <class E>
const Schema& schemaOf();

template <class Row>
constexpr Members membersOf() {
  Members members;
  using Common = std::conditional_t<Row::kind == Kind::child, SingleChildOperations<Row>,
                                    CollectionOperations<Row>>;
  members.walk = &Common::walk;
  members.find = &Common::find;
  members.remove = &Common::remove;
  members.readKey = &Common::readKey;
  // A single child has neither `size` nor `keyAt`, which stay null; callers must look at the shape
  // before they use them.
  if constexpr (Row::kind == Kind::child) {
    members.writeKey = &Common::writeKey;
  } else {
    members.size = &Common::size;
    members.keyAt = &Common::keyAt;
    // A null `writeKey` is a signal: `Adapter::writeMember` then writes the entity's identifier,
    // which needs the adapter.
    if constexpr (!Vek::isPtr<typename Row::Key>) {
      members.writeKey = &Common::writeKey;
    }
  }
  if constexpr (OwnsEntities<Row>) {
    members.argumentOf = &ChildOperations<Row>::argumentOf;
    members.keyOf = &ChildOperations<Row>::keyOf;
    members.readArgument = &ChildOperations<Row>::readArgument;
    members.create = &ChildOperations<Row>::create;
    if constexpr (Vek::isPtr<typename Row::Argument>) {
      members.argumentEntity =
          &ValueOperations<Model::FirstRow<typename Row::Target::Attr::Rows>>::referenced;
    }
  } else {
    members.writeValue = &Common::writeValue;
    members.readValue = &Common::readValue;
  }
  if constexpr (Row::kind == Kind::children) {
    members.childSchema = &schemaOf<typename Row::Target>;
  } else if constexpr (Row::kind == Kind::queue) {
    members.queue = &Common::queue;
  }
  return members;
}

// One constant for each row, with static storage, so that the pointer kept in the slot stays
// valid.
template <class Row>
inline constexpr Members membersOfRow = membersOf<Row>();

template <class Row>
constexpr Shape shapeOf() {
  switch (Row::kind) {
    case Kind::value:
      return Shape::value;
    case Kind::window:
      return Shape::window;
    case Kind::reference:
      return Shape::reference;
    case Kind::queue:
      return Shape::queue;
    case Kind::map:
      // Both are maps in the table; the shape decides whether changes are owed key by key or the
      // collection is owed whole.
      return TracksKeys<Row> ? Shape::map : Shape::referenceMap;
    case Kind::children:
      return Shape::children;
    case Kind::child:
      return Shape::child;
    default:
      return Shape::unlogged;
  }
}

template <class Row>
constexpr Slot slotOf() {
  Slot slot{.id = Row::id, .shape = shapeOf<Row>()};
  if constexpr (Row::kind == Kind::value) {
    // A U32 gives 4 and a boolean 1. An enumeration is not integral and gives 0, which makes
    // `Adapter::writeValue` send a record of variable width.
    slot.width = std::is_integral_v<typename Row::Value> ? sizeof(typename Row::Value) : 0;
    slot.isArgument = Row::isArgument;
    slot.write = &ValueOperations<Row>::write;
    slot.read = &ValueOperations<Row>::read;
  } else if constexpr (Row::kind == Kind::reference) {
    // `write` stays null for a reference, since `Adapter::writeValue` sends the identifier of the
    // entity found here.
    slot.referenced = &ValueOperations<Row>::referenced;
    slot.read = &ValueOperations<Row>::read;
  } else if constexpr (Row::kind == Kind::window) {
    slot.write = &WindowOperations<Row>::write;
    slot.read = &WindowOperations<Row>::read;
  } else if constexpr (OwnsEntities<Row> || HoldsValues<Row>) {
    slot.members = &membersOfRow<Row>;
  }
  return slot;
}

/// Dirty bits and collection numbers are dense, in table order.
template <class... Row>
constexpr auto slotsOf(Model::RowList<Row...> /*rows*/) {
  // The rows must stand in the order of their identifiers without gaps, because `Schema` finds a
  // slot by subtracting the first identifier.
  std::array slots = {slotOf<Row>()...};
  U8 bit = 0;
  U8 collection = 0;
  for (Slot& slot : slots) {
    // Bits start at 1, so 0 means unlogged: logged, unlogged, logged gives 1, 0, 2.
    slot.bit = slot.isLogged() ? ++bit : 0;
    // Relies on the order of `Shape`, where every shape with members stands at `queue` or after
    // it. Numbers start at 0, which attributes without members have too, so test `members` before
    // using the number.
    slot.collection = slot.shape >= Shape::queue ? collection++ : 0;
  }
  return slots;
}

template <class E>
struct SchemaOf {
  using Rows = typename E::Attr::Rows;
  using First = Model::FirstRow<Rows>;

  static constexpr auto slots = slotsOf(Rows());
  // Bits 1 to 63 leave room for 63 logged attributes; `Slot::mask` would be undefined for a shift
  // by 64.
  static_assert(std::all_of(slots.begin(), slots.end(), [](Slot slot) { return slot.bit < 64; }),
                "the dirty word is full");
  static_assert(std::all_of(slots.begin(), slots.end(),
                            [](Slot slot) { return slot.collection < maxCollections; }),
                "raise maxCollections");

  static void writeArguments(Out& out, const Entity& entity) {
    // Writes the arguments in table order, the order in which the peer has to read them.
    Model::forEachRow(Model::ArgumentsOf<E>(),
                      [&]<class Row>(Row) { out << Row::get(static_cast<const E&>(entity)); });
  }

  static constexpr Schema compute() {
    Schema schema{.typeName = E::Attr::fullName, .slots = slots};
    // Exactly one of the two is set, so a null `argumentEntity` tells that `writeArguments` is to
    // be used.
    if constexpr (First::kind == Kind::argument && Vek::isPtr<typename First::Value>) {
      schema.argumentEntity = &ValueOperations<First>::referenced;
    } else {
      schema.writeArguments = &writeArguments;
    }
    if constexpr (requires { &E::intf; }) {
      schema.intf = [](const Entity& entity) { return static_cast<const E&>(entity).intf(); };
    }
    return schema;
  }
};

template <class E>
const Schema& schemaOf() {
  // Computed at compile time and kept once for each class, so the reference and the span of slots
  // in it stay valid for the whole program.
  static constexpr Schema schema = SchemaOf<E>::compute();
  return schema;
}

}  // namespace Ptp::AttrLog

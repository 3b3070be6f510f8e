// Naming other entities in records: as a reference, as a map's key, or as a child's argument.
#include <Vek/Exception.h>
#include <Vek/NboAttrLog/Demuxer.h>

#include "attrlog/Schema.h"

namespace Ptp::AttrLog {

// Asked before the record begins, so that the entity's orphan record can go first. An entity that
// is published for this adapter's sake is sent, and protected, in the same way.
U64 Adapter::identifierOf(const Entity* referenced, Room room) {
  constexpr int maxAttempts = 3;
  constexpr U32 inherited = Flag::readOnlyProxy | Flag::flowOutOnly;
  constexpr bool publish = true;
  constexpr bool weakly = true;
  if (!referenced) {
    return 0;
  }
  if (const Vek::EntityId former = formerIdOf(*referenced, Naming::held);
      former != Vek::EntityId()) {
    return former.value();  // the peer's copy, which the peer is naming anew
  }
  for (int attempt = 0; attempt < maxAttempts; ++attempt) {
    try {
      const Vek::Expect scope(Vek::Exception::Id::attrLogRecord);
      const auto known = adapterOf(*referenced);
      const bool isNew = !known || !known->isAnnounced();
      const Vek::EntityId id = referenced->entityId(nboAttrLogOut(), room == Room::notNeeded,
                                                    publish, weakly, vek_bitSet() & inherited);
      if (auto* adapter = isNew ? dynamic_cast<Adapter*>(adapterOf(*referenced).ptr()) : nullptr) {
        adapter->sendOwedValues();
      }
      willName(id);
      return id.value();
    } catch (const Vek::AttrLogRecordException&) {
      nboAttrLogOut()->abandonRecord();
    }
  }
  throw Vek::EntityIdUnavailableException("a record had to be begun again too often");
}

// They go ahead of the first reference, whatever the room. The entity may die before its flow has a
// turn, and the peer would be left referring to one that has never had its values.
void Adapter::sendOwedValues() {
  if (!flow() || !isSending() || hasAnyFlag(Flag::readOnly)) {
    return;
  }
  for (const Slot& slot : schema_.slots) {
    if (slot.shape == Shape::value && flow()->bit(slot)) {
      writeValue(slot);
      flow()->settle(slot, noKey);
    }
  }
}

Adapter::Author Adapter::authorOf(const Slot& slot) const {
  return handlingFlowInFor(slot.id) ? Author::peer : Author::host;
}

void Adapter::noteReference(const Entity* referenced, Author author) {
  if (referenced && streamDemuxer()) {
    streamDemuxer()->exposure().noteReference(*this, *referenced, author);
  }
}

Vek::EntityId Adapter::formerIdOf(const Entity& other, Naming naming) {
  return streamDemuxer() ? streamDemuxer()->exposure().formerIdOf(*this, other, naming)
                         : Vek::EntityId();
}

bool Adapter::namesFormerId() const { return streamDemuxer() && streamDemuxer()->namesFormerId(); }

bool Adapter::withholds(const Entity* other) {
  return other && streamDemuxer() && streamDemuxer()->exposure().withholds(*this, *other);
}

void Adapter::forEachRelated(const RelatedVisitor& visit) {
  if (rawNotifier()) {
    visitRelated(schema_, entity(), visit);
  }
}

// A child that has yet to be announced is passed over for what it refers to.
void Adapter::visitRelated(const Schema& schema, const Entity& from, const RelatedVisitor& visit) {
  const auto reach = [&](const Entity* other) {
    const Vek::Ptr<StreamAdapter> adapter = other ? adapterOf(*other) : nullptr;
    if (adapter) {
      visit(*adapter);
    }
    return static_cast<bool>(adapter);
  };
  reach(schema.argumentEntity ? schema.argumentEntity(from) : nullptr);
  for (const Slot& slot : schema.slots) {
    if (slot.shape == Shape::reference) {
      reach(slot.referenced(from));
    } else if (slot.ownsEntities() || slot.shape == Shape::referenceMap) {
      slot.members->walk(from, nullptr, [&](const Place& place, Vek::PtrInterface& member) {
        const Entity* other =
            slot.ownsEntities() ? static_cast<Entity*>(&member) : place.key.entity.ptr();
        if (!reach(other) && slot.shape == Shape::children && !withholds(other)) {
          visitRelated(slot.members->childSchema(), *other, visit);
        }
        return true;
      });
    }
  }
}

template <class Visit>
void Adapter::forEachReferenceTo(const Entity& other, const Visit& visit) {
  if (!rawNotifier()) {
    return;
  }
  const Key named{Vek::Ptr<const Entity>(&other)};
  for (const Slot& slot : schema_.slots) {
    if ((slot.shape == Shape::reference && slot.referenced(entity()) == &other) ||
        (slot.shape == Shape::referenceMap && memberUnder(*slot.members, entity(), named))) {
      visit(slot, named, nullptr);
    } else if (slot.ownsEntities() && slot.members->argumentEntity) {
      // The children's arguments are all of one class, so the first shows whether to look on.
      slot.members->walk(entity(), nullptr, [&](const Place& place, Vek::PtrInterface& child) {
        const Entity* argument = slot.members->argumentEntity(static_cast<Entity&>(child));
        if (argument == &other) {
          visit(slot, place.key, static_cast<Entity*>(&child));
        }
        return !argument || argument->fwkType() == other.fwkType();
      });
    }
  }
}

// A child whose records crossed the release is announced anew, since the peer has skipped them;
// else it comes again under its identifier, naming its argument anew, with its state, and the
// peer's records for it still reach it. A map keyed by entities of this side's tree whose record
// crossed goes whole, and its end marker sweeps a key that the peer still holds; so does a removed
// reference give way to whatever the reference holds now, and a removed child was never named.
// What is sent again is no change of this side's, and gives way to what the peer writes meanwhile;
// unless it restores a write of this side's, to a copy or to a tree of its own, that no state of
// this side's held, which an arriving state must leave alone as it leaves alone the write, since
// that state does not hold it: a reference, a key, or a child, which the state would otherwise
// remove, and which goes late, with its state.
void Adapter::resendReferencesTo(const Entity& released, bool hasCrossed, bool restoresWrite) {
  forEachReferenceTo(released, [&](const Slot& slot, const Key& key, Entity* child) {
    if (child && hasCrossed) {
      childAdapterDel(child);
    }
    defer(slot, key, restoresWrite ? Origin::change : Origin::answer);
  });
  if (hasCrossed && Vek::NboAttrLog::Exposure::isInOwnTree(*this)) {
    for (const Slot& slot : schema_.slots) {
      if (slot.shape == Shape::referenceMap) {
        defer(slot, noKey, Origin::answer);
      }
    }
  }
}

bool Adapter::refersTo(const Entity& other) {
  bool found = false;
  forEachReferenceTo(
      other, [&](const Slot& /*slot*/, const Key& /*key*/, Entity* /*child*/) { found = true; });
  return found;
}

bool Adapter::isMadeFrom(const Entity& other) {
  return rawNotifier() && schema_.argumentEntity && schema_.argumentEntity(entity()) == &other;
}

}  // namespace Ptp::AttrLog

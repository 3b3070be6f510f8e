// Naming other entities in records: as a reference, as a map's key, or as a child's argument.
#include <Vek/Exception.h>

#include "attrlog/Schema.h"

namespace Ptp::AttrLog {
namespace {

// Not by a lookup, which takes the entity to be of the keys' class.
bool hasKey(const Members& members, const Entity& entity, const Key& key) {
  bool found = false;
  members.walk(entity, nullptr, [&](const Place& place, Vek::PtrInterface& /*member*/) {
    found = place.key == key;
    return !found;
  });
  return found;
}

}  // namespace

// Asked before the record begins, so that the entity's orphan record can go first. An entity that
// is published for this adapter's sake is sent, and protected, in the same way.
U64 Adapter::identifierOf(const Entity* referenced, bool evenWithoutRoom) {
  constexpr int maxAttempts = 3;
  constexpr U32 inherited = Flag::readOnlyProxy | Flag::flowOutOnly;
  if (!referenced) {
    return 0;
  }
  for (int attempt = 0; attempt < maxAttempts; ++attempt) {
    try {
      const Vek::Expect scope(Vek::Exception::Id::attrLogRecord);
      const Vek::EntityId id = referenced->entityId(nboAttrLogOut(), evenWithoutRoom, true, true,
                                                    vek_bitSet() & inherited);
      willName(id);
      return id.value();
    } catch (const Vek::AttrLogRecordException&) {
      nboAttrLogOut()->abandonRecord();
    }
  }
  throw Vek::EntityIdUnavailableException("a record had to be begun again too often");
}

// A child that is owed is sent whole, as it must be: the peer has skipped its records too.
void Adapter::resendReferencesTo(const Entity& released) {
  if (!rawNotifier()) {
    return;
  }
  const Key named{Vek::Ptr<const Entity>(&released)};
  for (const Slot& slot : schema_.slots) {
    if ((slot.shape == Shape::reference && slot.referenced(entity()) == &released) ||
        (slot.shape == Shape::referenceMap && hasKey(*slot.members, entity(), named))) {
      defer(slot, named, Origin::change);
    } else if (slot.ownsEntities() && slot.members->argumentIsEntity) {
      slot.members->walk(entity(), nullptr, [&](const Place& place, Vek::PtrInterface& child) {
        if (slot.members->argumentOf(static_cast<Entity&>(child)) == named) {
          defer(slot, place.key, Origin::change);
        }
        return true;
      });
    }
  }
}

}  // namespace Ptp::AttrLog

// While an entity's state arrives, what its host changes stays owed, and the reader leaves that
// alone. A child that is there before the peer announces it, because the root was taken over or the
// host has made it, is expected: it has an adapter that notes its changes in the same way.
#include "attrlog/Schema.h"

namespace Ptp::AttrLog {
namespace {

template <class Visit>
void forEachKeyedChild(const Schema& schema, const Entity* parent, const Visit& visit) {
  for (const Slot& slot : schema.slots) {
    if (parent && slot.shape == Shape::children) {
      slot.members->walk(*parent, nullptr, [&](const Place& place, Vek::PtrInterface& child) {
        visit(slot, place.key, static_cast<Entity&>(child));
        return true;
      });
    }
  }
}

}  // namespace

// The children that a flow owes already have changes that no one has noted.
void Adapter::handleArrivalBegins() {
  if (flow()) {
    flow()->beginKeeping();
  } else {
    forEachKeyedChild(schema_, rawNotifier(),
                      [this](const Slot&, const Key&, Entity& child) { expectChild(child); });
  }
}

// A child that is still expected is this side's own, and its parent's flow will announce it.
void Adapter::handleArrivalEnds() {
  const Vek::Ptr<const Entity> parent = rawNotifier();
  forEachKeyedChild(schema_, parent.ptr(), [this](const Slot& slot, const Key& key, Entity& child) {
    if (const auto adapter = adapterOf(child); adapter && !adapter->isAnnounced()) {
      adapter->doRemountSelf(nullptr);
    } else if (adapter && flow()) {
      flow()->settle(slot, key);
    }
  });
  if (flow()) {
    flow()->endKeeping();
  }
}

bool Adapter::mixesMembers(AttributeId id) const {
  return transfer().isArriving() && flow() && flow()->owesAnything(schema_[id]);
}

void Adapter::expectChild(Entity& child) {
  if (streamDemuxer() && !adapterOf(child) && !withholds(&child)) {
    mountChild(child)->transfer().introduce(Follows::state);
  }
}

// A host that asks for a child does not know whether it will make one. So the arriving child is the
// same one, unless the host has removed one first, or has built its own from another argument.
bool Adapter::keepsOwnChild(const Slot& slot, const Key& key, const Key& argument) {
  if (!keepsOwn(slot, key)) {
    return false;
  }
  const auto* child = static_cast<Entity*>(slot.members->find(entity(), key));
  const auto adapter = child ? adapterOf(*child) : nullptr;
  const Flow::Mark* mark = flow()->markOf(slot, key);
  const bool isSame = adapter && (adapter->isAnnounced() || (mark && !mark->wasRemoved)) &&
                      slot.members->argumentOf(*child).entity == argument.entity;
  return !isSame && refusesRemoval(slot, key);
}

// An unpublished child is not the peer's to remove. One that is kept from it is from then on this
// side's alone, and will be announced anew.
bool Adapter::refusesRemoval(const Slot& slot, const Key& key) {
  Vek::PtrInterface* member = slot.members->find(entity(), key);
  auto* child = slot.ownsEntities() ? static_cast<Entity*>(member) : nullptr;
  if (!keepsOwn(slot, key)) {
    return withholds(child);
  }
  if (member) {
    markedIs(slot, *member, false);
  }
  if (const auto adapter = child ? adapterOf(*child) : nullptr; adapter && adapter->isAnnounced()) {
    adapter->doRemountSelf(nullptr);
  }
  return true;
}

}  // namespace Ptp::AttrLog

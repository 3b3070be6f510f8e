// How an adapter comes onto a stream and leaves it.
#include <Vek/Exception.h>
#include <Vek/NboAttrLog/Demuxer.h>

#include "attrlog/Schema.h"

namespace Ptp::AttrLog {

// The schema is only referred to here, so it has to outlive the adapter.
Adapter::Adapter(const Schema& schema, Vek_BitSet flags, const Vek::Ptr<Out>& output,
                 Vek::PtrInterface* owner)
    : VekNboAttrLogSa(flags, output, owner), schema_(schema) {}

void Adapter::attach(const Entity& entity, Vek::Ptr<Entity::NotifieeConst> observer) {
  VekNboAttrLogSa::attach(entity, std::move(observer));
  transactAllCollections();
}

void Adapter::doSerializeOrphan() {
  const Vek::Ptr<const Entity> source = rawNotifier();
  if (!streamDemuxer() || !source) {
    throw Vek::AttrLogEntityException("an orphan record needs an entity and an open stream");
  }
  U64 argument = 0;
  if (schema_.argumentEntity) {
    countRead(*source);
    argument = identifierOf(schema_.argumentEntity(*source), Room::notNeeded);
  }

  Vek::NboAttrLog::Exposure& exposure = streamDemuxer()->exposure();
  // Asked before the record is written, because the answer decides both whether the record ends
  // with a former identifier and whether the entity is noted as introduced anew below. A default
  // EntityId stands for none.
  const Vek::EntityId former = exposure.nameGivenUp(*source);
  Out& out = *nboAttrLogOut();
  writeRecord(out, {.entityId = Vek::EntityId::stream(), .attrId = Vek::AttributeIds::orphan}, [&] {
    out.currentPayloadSectionIs(Out::PayloadSection::type);
    out << Vek::TypeId{Vek::String8(schema_.typeName)};
    out.currentPayloadSectionIs(Out::PayloadSection::arguments);
    if (schema_.argumentEntity) {
      out << argument;
    } else {
      schema_.writeArguments(out, *source);
    }
    out.currentPayloadSectionIs(Out::PayloadSection::identifier);
    // An entity that is only referred to is told whole as well: a relay's copy may be partial, or
    // arrive anew, and only the relay's word tells when it is whole.
    out << entityId() << static_cast<U8>(Vek::NboAttrLog::Transfer::Follows::stateAndWhole);
    if (former != Vek::EntityId()) {
      out << former;
    }
  });
  if (former != Vek::EntityId()) {
    exposure.noteIntroducedAnew(*source, out.recordCount());
  }
  didSerializeOrphan();
}

void Adapter::vekInstantiateSerialize() {
  StreamAdapter::vekInstantiateSerialize();
  // A keyed collection of children is synchronised, while a single child is sent as a change.
  // Slots of other shapes are passed over here.
  for (const Slot& slot : schema_.slots) {
    if (slot.shape == Shape::children) {
      synchronise(slot);
    } else if (slot.shape == Shape::child) {
      sendAttribute(slot, Origin::change);
    }
  }
}

void Adapter::doRemountSelf(const Vek::Ptr<Out>& output) {
  const Vek::Ptr<Adapter> hold(this);
  // Taken before the base call changes the output: unmountChildren compares each child adapter's
  // output with this one, and would miss those on the old stream if it were given the new one.
  const Vek::Ptr<Out> old = nboAttrLogOut();
  StreamAdapter::doRemountSelf(output);
  unmountChildren(old);
}

// With the type name Port and an intf whose string is eth0, this gives Port 'eth0'. Without an
// intf function, or once the entity is gone, the base class's label is used.
Vek::String8 Adapter::label() const {
  if (!schema_.intf || !rawNotifier()) {
    return VekNboAttrLogSa::label();
  }
  return Vek::String8(schema_.typeName) + " '" + schema_.intf(*rawNotifier()).stringValue() + "'";
}

void Adapter::freeResyncState(const Vek::Ptr<Vek::NboAttrLog::FlowOut>& flow) {
  auto* own = dynamic_cast<Flow*>(flow.ptr());
  const Slot* slot = own ? schema_.find(own->attrId()) : nullptr;
  // Only the bookmark is dropped, so the keys that are marked stay owed. A flow of another class,
  // or an attribute that the schema does not have, leaves nothing to do.
  if (slot && slot->isKeyed() && own->owesAnything(*slot)) {
    own->progress(*slot).bookmark.reset();
  }
}

}  // namespace Ptp::AttrLog

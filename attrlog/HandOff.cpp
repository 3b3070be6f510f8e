// A type descriptor hands a child over to its parent's adapter, which announces it.
#include <Ptp/AttrLog.h>
#include <Ptp/Model/Descriptors.h>
#include <Vek/Exception.h>
#include <Vek/VekAttr.h>

#include "registry/TypeTable.h"

namespace Ptp {
namespace {

using Vek::Ptr;
using Vek::NboAttrLog::Out;

// Goes from the child to its parent and on to the parent's adapter on this stream, and throws
// before anything is announced if a link in that chain is missing.
void handOff(Vek::AttributeId id, const Vek::VekType& parentType,
             const Ptr<Vek::PtrInterface>& object, const Ptr<Out>& out) {
  constexpr U32 notInherited = 0x400 | Vek::Flag::sendSuspended;  // a hold on the parent alone
  const auto child = Vek::dynamicCast<Vek::Entity>(object);
  const Ptr<Vek::Entity> parent = child ? child->parent() : nullptr;
  // Descriptors are compared by address, so a parent described by another one ends in the same
  // exception as no parent at all.
  const auto adapter = parent && parent->fwkType() == &parentType
                           ? Vek::dynamicCast<AttrLog::Adapter>(parent->vekNboAttrLogSa(out))
                           : nullptr;
  if (!adapter) {
    throw Vek::AttrLogEntityException("a child needs its parent's adapter on the stream");
  }
  const U32 flags =
      adapter->vek_bitSet() & AttrLog::Adapter::Vek_BitSet::notificationBitMask() & ~notInherited;
  adapter->childAdapterIs(id, flags, child.ptr(), 1, adapter->msgChannel());
}

}  // namespace

template <class E>
void Model::EntityDescriptor<E>::childAttrLogIs(const Ptr<const Vek::VekAttr>& attribute,
                                                const Ptr<PtrInterface>& child,
                                                const Ptr<Out>& out) const {
  Vek::AttributeId id = 0;
  forEachRow(typename E::Attr::Rows(), [&]<class Row>(Row) {
    // An attribute that bears the name of a row owning no entities leaves id at 0.
    if constexpr (AttrLog::OwnsEntities<Row>) {
      // A row that does not match must keep the id found so far, since later rows are still
      // visited.
      id = attribute && attribute->name().view() == Row::name ? Row::id : id;
    }
  });
  // Zero stands for no match, a null attribute included, and passes the child on to Entity's own
  // descriptor.
  if (id != 0) {
    handOff(id, *this, child, out);
  } else {
    Entity::_fwkType()->childAttrLogIs(attribute, child, out);
  }
}

// The template's body is in a source file, so other sources can link only to the instantiations
// made here.
#define PTP_INSTANTIATE(Type)                                  \
  template void Model::EntityDescriptor<Type>::childAttrLogIs( \
      const Ptr<const Vek::VekAttr>&, const Ptr<PtrInterface>&, const Ptr<Out>&) const;
PTP_ENTITIES(PTP_INSTANTIATE)
#undef PTP_INSTANTIATE

}  // namespace Ptp

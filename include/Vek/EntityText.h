// The text form of a reference to an entity.
//
// Null is `None`. An entity that is filed under `Dir::root()`, directly or in further directories,
// is its quoted path, as `'/ptp/config'`, which ends in a slash if it has no name; a directory
// refuses a name that holds one. Any other entity prints as its type and address, which cannot be
// read back: no text is ever taken for an address.
#pragma once

#include <Vek/Entity.h>
#include <Vek/Text.h>
#include <Vek/VekType.h>

namespace Vek {

String8 valueToStrepOfPtr(const Entity* entity);

/// Raises `RangeException` if no entity has that path.
Ptr<Entity> sequenceToValueOfPtr(String8::IteratorConst& position,
                                 const String8::IteratorConst& end);

/// Raises `RangeException`: the text names an entity, but not one of that type.
[[noreturn]] void cannotConvert(String8::IteratorConst begin, String8::IteratorConst end,
                                const VekType& type);

template <std::derived_from<Entity> E>
Ptr<E> sequenceToValue(String8::IteratorConst& position, const String8::IteratorConst& end,
                       Ptr<E>* /*tag*/) {
  const String8::IteratorConst begin = position;
  const Ptr<Entity> entity = sequenceToValueOfPtr(position, end);
  Ptr<E> typed = dynamicCast<E>(entity);
  if (entity && !typed) {
    cannotConvert(begin, position, *E::_fwkType());
  }
  return typed;
}

}  // namespace Vek

/*
 * Translates enumerators between number and name by searching the table the caller passes, and
 * puts the type's name into the text for a failed lookup.
 */
#include <Ptp/Enums.h>
#include <Vek/Exception.h>

namespace Ptp::Model {

void throwNoEnumerator(std::string_view type) { Vek::throwRangeException(Vek::String8(type)); }

Vek::U32 enumeratorNumber(std::string_view type, std::span<const Enumerator> enumerators,
                          const Vek::String8& name) {
  for (const Enumerator& enumerator : enumerators) {
    if (enumerator.name == name.view()) {
      return enumerator.number;
    }
  }
  // Raises, so no number is ever returned for an unknown name.
  throwNoEnumerator(type);
}

Vek::String8 enumeratorName(std::string_view type, std::span<const Enumerator> enumerators,
                            Vek::U32 number) {
  if (const Enumerator* enumerator = findEnumerator(enumerators, number)) {
    return Vek::String8(enumerator->name);
  }
  // An unknown number still prints, in signed form: 7 of type "T" gives "T(7)".
  return Vek::String8(type) + Vek::format("(%d)", static_cast<Vek::S32>(number));
}

}  // namespace Ptp::Model

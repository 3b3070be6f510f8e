// The errors that the kinds of attribute raise, kept out of line so that the setters stay small.
#include <Ptp/Model/EntityTable.h>
#include <Vek/Exception.h>
#include <Vek/Text.h>

namespace Ptp::Model {
namespace {

using Vek::String8;

// Gives the "Type::attribute" prefix that the range and key errors share.
String8 qualified(std::string_view type, std::string_view attribute) {
  return String8(type) + "::" + String8(attribute);
}

}  // namespace

// The violation lands in mid-sentence, so it must read well there: "T", "a" and "300" give "T::a
// 300 not allowed".
void throwOutOfRange(std::string_view type, std::string_view attribute,
                     std::string_view violation) {
  Vek::throwRangeException(qualified(type, attribute) + " " + String8(violation) + " not allowed");
}

// The message names the collection but not the key, which this function is not given.
void throwKeyInUse(std::string_view type, std::string_view attribute) {
  Vek::throwNameInUseException(qualified(type, attribute) + " already has a member with that key");
}

// For a child that exists under the requested name but was built with another constructor
// argument. `given` is the newly requested value and `held` the current one; both are printed as
// the same `type`.
void throwArgumentDiffers(const Vek::Entity& child, std::string_view argument,
                          std::string_view type, const Vek::Entity* given,
                          const Vek::Entity* held) {
  Vek::throwNameInUseException(
      "Reinstantiating the entity with name " + Vek::valueToStrep(child.name()) +
      " where constructor parameter attribute _" + String8(argument) +
      " has a different value of " + Vek::valueToStrepOfRawPtr(given, type) +
      " than the current value of " + Vek::valueToStrepOfRawPtr(held, type) + " not allowed");
}

}  // namespace Ptp::Model

// Everything that a host can reach from its roots, as text that is the same on hosts in the same
// state. It is read through the model alone, and owes nothing to the attribute log.
//
// An entity goes by all the paths that lead to it, so a shared entity differs from two equal ones.
#pragma once

#include <Vek/Entity.h>
#include <Vek/Text.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace Soak {

struct Description {
  Vek::Entity* entity = nullptr;
  std::size_t root = 0;  ///< the first from which it is reached
  std::string paths;
  std::string state;  ///< a line for each attribute
};

using Snapshot = std::vector<Description>;

Snapshot snapshotOf(const std::vector<Vek::Ptr<Vek::Entity>>& roots);

/// The first difference; empty if there is none.
std::string difference(const Snapshot& left, const Snapshot& right);

/// One value of an entity: an attribute's identifier, and in a collection the key.
using Place = std::pair<Vek::AttributeId, std::string>;
/// What one entity holds. Other entities go by their addresses, so only one host can compare these.
using Facts = std::map<Place, std::string>;

/// Without a queue's window, which follows its members.
Facts factsOf(Vek::Entity& entity);

template <class T>
std::string textOf(const T& value) {
  if constexpr (std::is_same_v<T, double>) {
    // Adding zero makes the two zeros one, as they are to a setter.
    return std::isnan(value) ? "NaN" : Vek::format("%.17g", value + 0.0).c_str();
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    return std::to_string(+value);
  } else if constexpr (Vek::isPtr<T>) {
    return Vek::format("@%p", static_cast<const void*>(value.ptr())).c_str();
  } else {
    return valueToStrep(value).c_str();
  }
}

}  // namespace Soak

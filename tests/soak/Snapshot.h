// Everything that a host can reach from its roots, as text that is the same on hosts in the same
// state. It is read through the model alone, and owes nothing to the attribute log.
//
// An entity goes by all the paths that lead to it, so a shared entity differs from two equal ones.
#pragma once

#include <Vek/Entity.h>
#include <Vek/Text.h>

#include <algorithm>
#include <array>
#include <charconv>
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
/// The entities of `snapshotOf`, in its order, with a state only where paths alone do not decide
/// that order: for what only needs to know which entities there are.
Snapshot entitiesOf(const std::vector<Vek::Ptr<Vek::Entity>>& roots);

/// The first difference; empty if there is none.
std::string difference(const Snapshot& left, const Snapshot& right);

/// One value of an entity: an attribute's identifier, and in a collection the key.
using Place = std::pair<Vek::AttributeId, std::string>;
/// What one entity holds. Other entities go by their addresses, so only one host can compare these.
using Facts = std::map<Place, std::string>;

/// Without a queue's window, which follows its members.
Facts factsOf(Vek::Entity& entity);

template <class T>
void appendText(std::string& text, const T& value) {
  std::array<char, 32> digits{};
  char* end = digits.data();
  if constexpr (std::is_same_v<T, double>) {
    // Adding zero makes the two zeros one, as they are to a setter.
    end = std::isnan(value)
              ? std::copy_n("NaN", 3, end)
              : std::to_chars(end, digits.end(), value + 0.0, std::chars_format::general, 17).ptr;
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    end = std::to_chars(end, digits.end(), +value).ptr;
  } else if constexpr (Vek::isPtr<T>) {
    // As "%p" writes it.
    const auto address = reinterpret_cast<std::uintptr_t>(value.ptr());
    end = address == 0 ? std::copy_n("@(nil)", 6, end)
                       : std::to_chars(std::copy_n("@0x", 3, end), digits.end(), address, 16).ptr;
  } else {
    text += valueToStrep(value).c_str();
  }
  text.append(digits.data(), end);
}

template <class T>
std::string textOf(const T& value) {
  std::string text;
  appendText(text, value);
  return text;
}

/// A place's key: empty outside collections.
template <class Key>
std::string keyText(const Key& key) {
  if constexpr (std::is_null_pointer_v<Key>) {
    return {};
  } else {
    return textOf(key);
  }
}

}  // namespace Soak

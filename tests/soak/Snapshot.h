// Everything that a host can reach from its roots, as text that is the same on hosts in the same
// state. It is read through the model alone, and owes nothing to the attribute log.
//
// An entity goes by all the paths that lead to it, so a shared entity differs from two equal ones.
#pragma once

#include <Vek/Entity.h>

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

}  // namespace Soak

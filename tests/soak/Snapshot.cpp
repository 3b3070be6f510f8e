/*
 * Turns the entity graph below some roots into a sorted list of paths and states, which two hosts
 * can compare as text. One walk visits each entity once, gathers the paths by which it is met and,
 * if asked to, writes its attributes line by line. Sorting then takes the place of visiting order,
 * so that equal graphs give equal lists and a comparison can go index by index. The cheaper
 * listing walks without states and works them out afterwards, just where several entities share
 * the same paths.
 */
#include "tests/soak/Snapshot.h"

#include <algorithm>
#include <sstream>
#include <unordered_map>

#include "tests/soak/EntityTypes.h"

namespace Soak {
namespace {

/// Without states it only finds the entities and their paths.
class Walk {
 public:
  explicit Walk(bool describes) : describes_(describes) {}

  // A second arrival adds its path and goes no further, which also ends cycles. What lies below
  // therefore keeps the prefix of the first arrival: if root0/a and root1/b are one entity, its
  // child c goes by root0/a/c alone.
  void reach(const Entity* entity, const std::string& path, std::size_t root) {
    if (!entity) {
      return;
    }
    auto [at, isNew] = visits_.try_emplace(entity);
    at->second.paths.push_back(path);
    if (!isNew) {
      return;
    }
    auto& target = const_cast<Entity&>(*entity);
    // The recursion below adds to `visits_` and may rehash it. That invalidates `at`, but not a
    // reference to an element.
    Description& description = at->second.description;
    description = {.entity = &target, .root = root, .paths = {}, .state = {}};
    if (describes_) {
      description.state = "name ";
      appendText(description.state, entity->name());
      description.state += '\n';
    }
    withOwnClass(target, [&]<class E>(const E& owner) {
      Ptp::Model::forEachRow(typename E::Attr::Rows(), [&]<class Row>(Row) {
        if (describes_) {
          description.state.append(Row::name).append(" ");
        }
        describe<Row>(owner, path, root, description.state);
        if (describes_) {
          description.state += '\n';
        }
      });
    });
  }

  // Moves the descriptions out, so a walk can give its result once.
  Snapshot result() {
    Snapshot snapshot;
    snapshot.reserve(visits_.size());
    for (auto& [entity, visit] : visits_) {
      std::sort(visit.paths.begin(), visit.paths.end());
      for (const std::string& path : visit.paths) {
        visit.description.paths.append(path).append(" ");
      }
      snapshot.push_back(std::move(visit.description));
    }
    // Only foreign masters can be described alike, and their addresses are the same in a replay.
    std::sort(snapshot.begin(), snapshot.end(), [](const auto& left, const auto& right) {
      return std::tie(left.paths, left.state, left.entity) <
             std::tie(right.paths, right.state, right.entity);
    });
    return snapshot;
  }

  /// The state does not depend on the path.
  static std::string stateOf(Entity& entity) {
    // This walks all that the entity reaches, not just the entity, and then keeps one state of it.
    Walk walk(true);
    walk.reach(&entity, {}, 0);
    return std::move(walk.visits_[&entity].description.state);
  }

 private:
  struct Visit {
    std::vector<std::string> paths;
    Description description;
  };

  template <class Row, class E>
  void describe(const E& owner, const std::string& path, std::size_t root, std::string& text) {
    constexpr Kind kind = Row::kind;
    if constexpr (kind == Kind::queue || kind == Kind::map || kind == Kind::children) {
      describeMembers<Row>(owner, path, root, text);
    } else if constexpr (Vek::isPtr<typename Row::Value> && kind != Kind::window &&
                         kind != Kind::constant && kind != Kind::function) {
      const auto& value = Row::get(owner);
      if (value) {
        reach(value.ptr(), path + "/" + std::string(Row::name), root);
      }
      // The state tells only whether there is a pointer, since an address would differ between
      // hosts. Which entity it leads to shows in that entity's paths.
      if (describes_) {
        text += value ? "set" : "null";
      }
    } else if (!describes_) {
    } else if constexpr (kind == Kind::window) {
      // A window from 3 with append index 7 reads "3..7".
      appendText(text, Row::get(owner).firstIndex());
      text += "..";
      appendText(text, (owner.*Row::member).appendIndex());
    } else if constexpr (kind != Kind::constant && kind != Kind::function) {
      appendText(text, Row::get(owner));
    }
  }

  template <class Row, class E>
  void describeMembers(const E& owner, const std::string& owners, std::size_t root,
                       std::string& text) {
    const std::string path = owners + "/" + std::string(Row::name);
    std::vector<std::string> members;
    for (const auto& member : Row::iterator(owner)) {
      if constexpr (Row::kind == Kind::children) {
        std::string key = textOf(member.fwkKey());
        reach(&member, path + "/" + key, root);
        members.push_back(std::move(key));
      } else if constexpr (Vek::isPtr<typename Row::Key>) {
        // A key that is an entity has no text that hosts share, so its value names it. Two keys
        // with value 5 both get a path ending in "=5", and `result` has to order them by state.
        const std::string value = textOf(member.value());
        reach(member.fwkKey().ptr(), path + "=" + value, root);
        members.push_back((member.fwkKey() ? "entity=" : "null=") + value);
      } else if (describes_) {
        std::string pair = textOf(member.fwkKey());
        pair += '=';
        appendText(pair, member.value());
        members.push_back(std::move(pair));
      }
    }
    if (describes_) {
      // Iteration may follow the addresses of keys, which must not show in the text.
      std::sort(members.begin(), members.end());
      text += "size ";
      appendText(text, Row::members(owner).size());
      for (const std::string& member : members) {
        text.append(" ").append(member);
      }
    }
  }

  bool describes_;
  std::unordered_map<const Entity*, Visit> visits_;
};

std::string firstDifferentLines(const std::string& left, const std::string& right) {
  std::istringstream leftLines(left);
  std::istringstream rightLines(right);
  std::string leftLine;
  std::string rightLine;
  while (std::getline(leftLines, leftLine) && std::getline(rightLines, rightLine) &&
         leftLine == rightLine) {
  }
  return "[" + leftLine + "] against [" + rightLine + "]";
}

Snapshot walk(const std::vector<Ptr<Entity>>& roots, bool describes) {
  Walk walk(describes);
  for (std::size_t root = 0; root < roots.size(); ++root) {
    // The index is part of the path, so lists compare only if their roots come in the same order.
    // A null root adds nothing but still uses up its number.
    walk.reach(roots[root].ptr(), "root" + std::to_string(root), root);
  }
  return walk.result();
}

}  // namespace

Snapshot snapshotOf(const std::vector<Ptr<Entity>>& roots) { return walk(roots, true); }

Snapshot entitiesOf(const std::vector<Ptr<Entity>>& roots) {
  Snapshot listing = walk(roots, false);
  const auto samePaths = [](const Description& left, const Description& right) {
    return left.paths == right.paths;
  };
  // Without states, entities with equal paths stand in order of address. Each such run gets its
  // states and is sorted again by state first, as `snapshotOf` would have it.
  for (auto at = listing.begin();
       (at = std::adjacent_find(at, listing.end(), samePaths)) != listing.end();) {
    const auto alike = std::find_if_not(
        at, listing.end(), [&](const Description& item) { return item.paths == at->paths; });
    for (auto item = at; item != alike; ++item) {
      item->state = Walk::stateOf(*item->entity);
    }
    std::sort(at, alike, [](const auto& left, const auto& right) {
      return std::tie(left.state, left.entity) < std::tie(right.state, right.entity);
    });
    // The run still has equal neighbours, so the search must go on behind it or it would find the
    // same run for ever.
    at = alike;
  }
  return listing;
}

std::string difference(const Snapshot& left, const Snapshot& right) {
  for (std::size_t at = 0; at < std::max(left.size(), right.size()); ++at) {
    const std::string leftPaths = at < left.size() ? left[at].paths : "nothing ";
    const std::string rightPaths = at < right.size() ? right[at].paths : "nothing ";
    // Real paths begin with "root" and never equal "nothing ", so a list that ends early returns
    // here, before the states are indexed beyond its end.
    if (leftPaths != rightPaths) {
      return leftPaths + "against " + rightPaths;
    }
    if (left[at].state != right[at].state) {
      return leftPaths + firstDifferentLines(left[at].state, right[at].state);
    }
  }
  return {};
}

Facts factsOf(Entity& entity) {
  Facts facts;
  forEachValue(entity, [&](Vek::AttributeId id, const auto& key, const auto& value) {
    // Keys are ordered as text within an attribute, so 10 comes before 9.
    facts[{id, keyText(key)}] = textOf(value);
  });
  return facts;
}

}  // namespace Soak

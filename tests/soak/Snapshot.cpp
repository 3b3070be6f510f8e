#include "tests/soak/Snapshot.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "tests/soak/EntityTypes.h"

namespace Soak {
namespace {

class Walk {
 public:
  void reach(const Entity* entity, const std::string& path, std::size_t root) {
    if (!entity) {
      return;
    }
    Visit& visit = visits_[entity];
    visit.paths.insert(path);
    if (visit.paths.size() > 1) {
      return;
    }
    auto& target = const_cast<Entity&>(*entity);
    visit.description = {&target, root, {}, "name " + textOf(entity->name()) + "\n"};
    withOwnClass(target, [&]<class E>(const E& owner) {
      Ptp::Model::forEachRow(typename E::Attr::Rows(), [&]<class Row>(Row) {
        const std::string value = describe<Row>(owner, path, root);
        visit.description.state.append(Row::name).append(" ").append(value).append("\n");
      });
    });
  }

  Snapshot result() {
    Snapshot snapshot;
    for (auto& [entity, visit] : visits_) {
      for (const std::string& path : visit.paths) {
        visit.description.paths += path + " ";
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

 private:
  struct Visit {
    std::multiset<std::string> paths;
    Description description;
  };

  template <class Row, class E>
  std::string describe(const E& owner, const std::string& path, std::size_t root) {
    constexpr Kind kind = Row::kind;
    if constexpr (kind == Kind::queue || kind == Kind::map || kind == Kind::children) {
      return describeMembers<Row>(owner, path + "/" + std::string(Row::name), root);
    } else if constexpr (kind == Kind::window) {
      return textOf(Row::get(owner).firstIndex()) + ".." +
             textOf((owner.*Row::member).appendIndex());
    } else if constexpr (kind == Kind::constant || kind == Kind::function) {
      return {};
    } else if constexpr (Vek::isPtr<typename Row::Value>) {
      reach(Row::get(owner).ptr(), path + "/" + std::string(Row::name), root);
      return Row::get(owner) ? "set" : "null";
    } else {
      return textOf(Row::get(owner));
    }
  }

  template <class Row, class E>
  std::string describeMembers(const E& owner, const std::string& path, std::size_t root) {
    std::multiset<std::string> members;
    for (const auto& member : Row::iterator(owner)) {
      if constexpr (Row::kind == Kind::children) {
        reach(&member, path + "/" + textOf(member.fwkKey()), root);
        members.insert(textOf(member.fwkKey()));
      } else if constexpr (Vek::isPtr<typename Row::Key>) {
        reach(member.fwkKey().ptr(), path + "=" + textOf(member.value()), root);
        members.insert((member.fwkKey() ? "entity=" : "null=") + textOf(member.value()));
      } else {
        members.insert(textOf(member.fwkKey()) + "=" + textOf(member.value()));
      }
    }
    std::string text = "size " + textOf(Row::members(owner).size());
    for (const std::string& member : members) {
      text += " " + member;
    }
    return text;
  }

  std::map<const Entity*, Visit> visits_;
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

}  // namespace

Snapshot snapshotOf(const std::vector<Ptr<Entity>>& roots) {
  Walk walk;
  for (std::size_t root = 0; root < roots.size(); ++root) {
    walk.reach(roots[root].ptr(), "root" + std::to_string(root), root);
  }
  return walk.result();
}

std::string difference(const Snapshot& left, const Snapshot& right) {
  for (std::size_t at = 0; at < std::max(left.size(), right.size()); ++at) {
    const std::string leftPaths = at < left.size() ? left[at].paths : "nothing ";
    const std::string rightPaths = at < right.size() ? right[at].paths : "nothing ";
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
  withOwnClass(entity, [&]<class E>(const E& owner) {
    Ptp::Model::forEachRow(typename E::Attr::Rows(), [&]<class Row>(Row) {
      constexpr Kind kind = Row::kind;
      if constexpr (kind == Kind::children) {
        for (auto at = Row::iterator(owner); at; ++at) {
          facts[{Row::id, textOf(at->fwkKey())}] = textOf(at.ptr());
        }
      } else if constexpr (kind == Kind::queue || kind == Kind::map) {
        for (const auto& member : Row::iterator(owner)) {
          facts[{Row::id, textOf(member.fwkKey())}] = textOf(member.value());
        }
      } else if constexpr (kind == Kind::value || kind == Kind::reference || kind == Kind::child) {
        facts[{Row::id, {}}] = textOf(Row::get(owner));
      }
    });
  });
  return facts;
}

}  // namespace Soak

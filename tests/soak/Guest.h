// A host that writes to its copies from the moment it is handed them, in the entity handler or in a
// parent's callback, and that notes what it has written.
#pragma once

#include <functional>
#include <set>

#include "tests/soak/Editor.h"
#include "tests/soak/Snapshot.h"

namespace Soak {

class Guest {
 public:
  /// `sparesParents`: it leaves the roots that can have children to their source. `cutsDown`: it
  /// removes the source's bulk of members from each copy that it meets. `putsBack`: when a child
  /// that was built from an entity leaves, it may make the child again from that entity, as a
  /// daemon does that holds on to its ports while a take-over replaces them.
  Guest(Random& random, Editor& editor, bool sparesParents, bool cutsDown = false,
        bool putsBack = false)
      : random_(random),
        editor_(editor),
        sparesParents_(sparesParents),
        cutsDown_(cutsDown),
        putsBack_(putsBack) {}

  /// Writes to the entity, to its children, and to those that it gets later.
  void meet(Vek::Entity& entity);
  void changeSomething();
  void change(Vek::Entity& entity);
  /// Makes a change of the caller's choosing, as this guest's own.
  void write(const std::function<void()>& edit);

  /// Until this call a take-over further up may still overwrite what is written. A take-over of a
  /// status makes its port statuses anew on every host behind it: until `childrenLast` is also
  /// true, the children that the guest makes or removes may go with the old ones.
  void expectWritesToLast(bool childrenLast = true) {
    writesLast_ = true;
    childrenLast_ = childrenLast_ || childrenLast;
  }
  /// From this call on it writes nothing, as a daemon does that has begun to finish its stream,
  /// which need not send what is written later.
  void stop() { hasStopped_ = true; }
  /// Notes what the source holds, which from now on only this guest changes, in place of what it
  /// noted before.
  void rememberSource(const Snapshot& source);

  /// Raises `Failure` unless each entity of the snapshot holds what was last written to it.
  void requireWritesKept(const Snapshot& own) const;
  /// Raises `Failure` if a value has changed at the source in a place that was never written.
  void requireRestKept(const Snapshot& source) const;

 private:
  template <class E>
  class Watcher;
  struct Met {
    Vek::Ptr<Vek::Entity::NotifieeConst> watcher;
    Facts written;
    bool isEarly = false;  // a child that was made before the take-over, which may overwrite it
  };
  /// A place in any entity of a class.
  using Spot = std::pair<const Vek::VekType*, Place>;

  static Spot spotOf(const Vek::Entity& entity, const Place& place);
  void hear(Vek::Entity& entity, const Place& place);
  void meetChildren(Vek::Entity& entity);
  void putBack(Vek::Entity& entity, const Place& place);
  bool wasReplaced(const Vek::Entity& child) const;

  Random& random_;
  Editor& editor_;
  bool sparesParents_;
  bool cutsDown_;
  bool putsBack_;
  bool writesLast_ = false;
  bool childrenLast_ = false;
  bool writing_ = false;
  bool hasStopped_ = false;
  std::map<const Vek::Entity*, Met> met_;
  std::set<Spot> touched_;
  // By parent and place, held weakly: what each child that was built from an entity came from.
  std::map<std::pair<const Vek::Entity*, Place>, Vek::Ptr<Vek::Entity::NotifieeConst>> arguments_;
  std::vector<std::pair<Vek::Ptr<Vek::Entity::NotifieeConst>, Facts>> source_;
};

}  // namespace Soak

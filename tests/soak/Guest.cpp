/*
 * Plays a host that writes into copies: it attaches a watcher to an entity, edits it through the
 * editor, and books what the watchers report while its own edit runs. Control goes from meet to
 * the watcher, from its callbacks to hear, and from there back to meet for new children. The
 * writing_ flag alone tells the guest's changes from arriving ones, so edits must go through
 * write. Two checks compare the books with later snapshots; without an earlier rememberSource,
 * requireRestKept has nothing to compare.
 */
#include "tests/soak/Guest.h"

#include <Vek/ScopeExit.h>

#include "tests/soak/EntityTypes.h"
#include "tests/soak/Report.h"

namespace Soak {
namespace {

// An absent place gets a text of its own, so that a removal can be noted and checked like a value.
std::string valueAt(const Facts& facts, const Place& place) {
  const auto found = facts.find(place);
  return found == facts.end() ? "nothing" : found->second;
}

void requireValue(const char* fault, const Description& item, const Place& place,
                  const std::string& held, const std::string& expected) {
  if (held != expected) {
    throw Failure(fault + (": " + item.paths) + std::to_string(place.first) + " " + place.second +
                  " holds " + held + ", not " + expected);
  }
}

bool isOfKind(Entity& entity, Vek::AttributeId id, Kind kind) {
  bool found = false;
  withOwnClass(entity, [&]<class E>(E& /*owner*/) {
    Ptp::Model::forEachRow(typename E::Attr::Rows(), [&]<class Row>(Row) {
      found = found || (Row::kind == kind && Row::id == id);
    });
  });
  return found;
}

// Where a copy's own members and arriving ones contend for an index, only the two queues' being
// equal is promised, and that is checked beside this.
bool isQueue(Entity& entity, Vek::AttributeId id) { return isOfKind(entity, id, Kind::queue); }
bool isChildren(Entity& entity, Vek::AttributeId id) {
  return isOfKind(entity, id, Kind::children);
}

}  // namespace

/// Holds its entity weakly. Without a guest it does nothing else.
template <class E>
class Guest::Watcher : public E::Notifiee {
 public:
  explicit Watcher(Guest* guest) : guest_(guest) {}

  // With a null guest it is never registered, so no callback reaches guest_. What remains is a
  // weak pointer, whose rawNotifier may be null.
  static Ptr<Entity::NotifieeConst> of(E& entity, Guest* guest) {
    const auto watcher = Vek::make<typename E::template Callbacks<Watcher>>(guest);
    watcher->isWeakReferenceIs(true);
    watcher->notifierIs(&entity);
    watcher->isRegisteredNotifieeIs(guest != nullptr);
    return watcher;
  }

  void changed(Vek::AttributeId id) { guest_->hear(*this->notifier(), {id, {}}); }
  void changed(Vek::AttributeId id, const auto& key) {
    guest_->hear(*this->notifier(), {id, textOf(key)});
  }
  void onZeroReferences() override { this->isRegisteredNotifieeIs(false); }
  void onNotificationException(Vek::AttributeId /*id*/) override { throw; }

 private:
  Guest* guest_;
};

// An entity that is a key has another address on each host.
Guest::Spot Guest::spotOf(const Entity& entity, const Place& place) {
  // A spot is coarser than a place: it names the class, not the entity, and drops keys that start
  // with an at sign. A write to {7, "@a"} of one entity also covers {7, "@b"} of another in that
  // class.
  return {entity.fwkType(), {place.first, place.second.starts_with('@') ? "" : place.second}};
}

// Calls must not nest, since the inner one would lower the flag while the outer edit still runs;
// meet and hear therefore start no edit while writing_ is set. The flag also falls when the edit
// throws.
void Guest::write(const std::function<void()>& edit) {
  if (hasStopped_) {
    return;
  }
  writing_ = true;
  const Vek::ScopeExit done([this] { writing_ = false; });
  edit();
}

void Guest::meet(Entity& entity) {
  Met& met = met_[&entity];
  // Notifications lead here again for known children, which are left alone. A record whose entity
  // has died may stem from an earlier entity at the same address, and is made anew.
  if (met.watcher && met.watcher->rawNotifier()) {
    return;
  }
  met = {.watcher = {}, .written = {}, .isEarly = writing_ && !childrenLast_};
  withOwnClass(entity, [&]<class E>(E& owner) { met.watcher = Watcher<E>::of(owner, this); });
  if (!sparesParents_ || entity.name().empty()) {
    editor_.mayChange(entity);
    if (!entity.parent()) {
      editor_.mayReferTo(entity);
    }
    for (U32 changes = writing_ ? 0 : random_.oneOf({0, 1, 1, 4}); changes > 0; --changes) {
      trace("the guest greets %p", &entity);
      write([&] { editor_.change(entity); });
    }
    if (cutsDown_ && !writing_) {
      write([&] { editor_.cutDown(entity); });
    }
  }
  meetChildren(entity);
}

void Guest::meetChildren(Entity& entity) {
  withOwnClass(entity, [&]<class E>(E& owner) {
    Ptp::Model::forEachRow(typename E::Attr::Rows(), [&]<class Row>(Row) {
      if constexpr (Row::kind == Kind::children) {
        for (auto& child : Row::iterator(owner)) {
          if constexpr (Vek::isPtr<typename Row::Argument>) {
            using Built = Ptp::Model::FirstRow<typename Row::Target::Attr::Rows>;
            using From = std::remove_cvref_t<decltype(*Built::get(child))>;
            const auto from = Built::get(child);
            // Noted while the child exists, since after its removal only the parent and the key
            // are left to find its source by.
            if (putsBack_ && from) {
              arguments_[{&entity, {Row::id, textOf(child.fwkKey())}}] =
                  Watcher<From>::of(const_cast<From&>(*from), nullptr);
            }
          }
          meet(child);
        }
      }
    });
  });
}

// The child is made again from the entity that it was last seen with, while the key stays free.
void Guest::putBack(Entity& entity, const Place& place) {
  const auto argument = arguments_.find({&entity, place});
  if (argument == arguments_.end() || !editor_.isChangeable(entity) || !random_.oneIn(2)) {
    return;
  }
  withOwnClass(entity, [&]<class E>(E& owner) {
    Ptp::Model::forEachRow(typename E::Attr::Rows(), [&]<class Row>(Row) {
      if constexpr (Row::kind == Kind::children) {
        if constexpr (Vek::isPtr<typename Row::Argument>) {
          using Built = std::remove_cvref_t<decltype(*typename Row::Argument())>;
          const typename Row::Argument from(
              dynamic_cast<const Built*>(argument->second->rawNotifier()));
          // Arrivals lead here as well as removals, so an occupied key means that there is nothing
          // to put back. The pointer is null if the source entity has died or is not of the class
          // that this row takes.
          if (Row::id != place.first || !from || Row::get(owner, Row::keyOf(from))) {
            return;
          }
          trace("the guest puts back %s %s", Row::name.data(), place.second.c_str());
          try {
            write([&] { Row::set(owner, from); });
          } catch (const Vek::ReadOnlyException&) {
            trace("  %s", "refused");  // a copy that the peer has made read-only
          }
        }
      }
    });
  });
}

void Guest::changeSomething() {
  write([&] { editor_.changeSomething(); });
}

void Guest::change(Entity& entity) {
  if (editor_.isChangeable(entity)) {
    write([&] { editor_.change(entity); });
  }
}

// A copy that arrives with more members than a stream keeps count of is cut down as they come.
void Guest::hear(Entity& entity, const Place& place) {
  constexpr U32 counted = 64;
  if (cutsDown_ && !writing_ && random_.oneIn(8)) {
    write([&] { editor_.cutDown(entity, counted); });
  }
  if (putsBack_ && !writing_) {
    putBack(entity, place);
  }
  // The edits above have booked their own changes in nested calls, so an arriving change still
  // finds the flag down and is not booked. If it overwrites a value of the guest's, the old entry
  // stays and requireWritesKept reports the difference.
  if (writing_) {
    touched_.insert(spotOf(entity, place));
    if (Met& met = met_[&entity]; writesLast_ && !met.isEarly && !isQueue(entity, place.first) &&
                                  (childrenLast_ || !isChildren(entity, place.first))) {
      // Read back after the change, so the last write to a place wins.
      met.written[place] = valueAt(factsOf(entity), place);
    }
  }
  meetChildren(entity);
}

void Guest::rememberSource(const Snapshot& source) {
  source_.clear();
  for (const Description& item : source) {
    withOwnClass(*item.entity, [&]<class E>(E& owner) {
      source_.emplace_back(Watcher<E>::of(owner, nullptr), factsOf(owner));
    });
  }
}

void Guest::requireWritesKept(const Snapshot& own) const {
  for (const Description& item : own) {
    const auto met = met_.find(item.entity);
    // A dead watcher marks the record of an entity that is gone, whose address this one may have
    // been given since, so its writes prove nothing here.
    if (met == met_.end() || !met->second.watcher || !met->second.watcher->rawNotifier()) {
      continue;
    }
    const Facts facts = factsOf(*item.entity);
    for (const auto& [place, value] : met->second.written) {
      requireValue("a write is lost", item, place, valueAt(facts, place), value);
    }
  }
}

// The source may keep its child for one that the guest has made in its place.
bool Guest::wasReplaced(const Entity& child) const {
  const Ptr<const Entity> parent = child.parent();
  if (!parent) {
    return false;
  }
  bool replaced = false;
  forEachValue(const_cast<Entity&>(*parent),
               [&](Vek::AttributeId id, const auto& key, const auto& value) {
                 // By address, as the facts write it.
                 if constexpr (Vek::isPtr<std::decay_t<decltype(value)>>) {
                   // If the guest wrote where the parent holds this child, the child's values may
                   // come from the guest's own, so requireRestKept leaves the whole child out.
                   replaced = replaced || (static_cast<const void*>(value.ptr()) == &child &&
                                           touched_.contains(spotOf(*parent, {id, keyText(key)})));
                 }
               });
  return replaced;
}

void Guest::requireRestKept(const Snapshot& source) const {
  for (const auto& [watcher, before] : source_) {
    const auto item = std::find_if(source.begin(), source.end(), [&](const Description& held) {
      return held.entity == watcher->rawNotifier();
    });
    if (item == source.end() || wasReplaced(*item->entity)) {
      continue;
    }
    const Facts after = factsOf(*item->entity);
    // Both are walked, as either may have places that the other lacks: one that is new in after
    // with value 5 fails as holding 5, not nothing.
    for (const Facts* facts : {&before, &after}) {
      for (const auto& [place, value] : *facts) {
        const bool isAdded = place.second.starts_with("'New");  // by the source itself
        if (!isAdded && !touched_.contains(spotOf(*item->entity, place))) {
          requireValue("the source has lost a value", *item, place, valueAt(after, place),
                       valueAt(before, place));
        }
      }
    }
  }
}

}  // namespace Soak

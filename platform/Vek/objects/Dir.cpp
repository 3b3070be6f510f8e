/*
 * Files entities by name in a map and becomes their parent, making every check before either is
 * changed.
 */
#include <Vek/Dir.h>
#include <Vek/Exception.h>
#include <Vek/Text.h>

namespace Vek {
namespace {

// An entity counts as within itself, so entryIs also refuses to file a directory in itself.
bool isWithin(const Entity* inner, const Entity& outer) {
  while (inner && inner != &outer) {
    inner = inner->parent().ptr();
  }
  return inner != nullptr;
}

}  // namespace

// The entries lose their parent first, so that their observers cannot reach a half-emptied map.
Dir::~Dir() { Protocol::dropNotifiees(*this); }

Ptr<Dir> Dir::root() {
  static Dir* const root = [] {
    const auto created = make<Dir>();
    // The leaked reference keeps the root alive after `created` goes, so the static raw pointer
    // stays valid.
    created->referencesLeak();
    return created.ptr();
  }();
  return root;
}

Ptr<Dir::Entry> Dir::entry(const Name& name) const {
  const auto found = entries_.find(name);
  return found == entries_.end() ? nullptr : found->second;
}

Ptr<Dir::Entry> Dir::entryIs(const ValidPtr<Entity>& entity) {
  const Name name = entity->name();
  if (name.view().find('/') != std::string_view::npos) {
    throwRangeException("cannot file an entity under the name " + valueToStrep(name) +
                        ": a name in a directory holds no '/'");
  }
  Ptr<Entry> filed = entry(name);
  // Filing the same entity again is harmless and returns its existing entry.
  if (filed && filed->entity() == entity) {
    return filed;
  }
  // Filing an entity that stands above this directory would close a cycle of parents, on which
  // walks such as isWithin would not end.
  if (filed || entity->parent() || isWithin(this, *entity)) {
    throwNameInUseException("name in use: " + entity->fullName());
  }
  filed = entries_[entity->name()] = make<Entry>(entity);
  entity->parentIs(this);
  return filed;
}

void Dir::noteSynchronised(Entity& entity) {
  const auto directory = dynamicCast<Dir>(entity.parent());
  const Ptr<Entry> filed = directory ? directory->entry(entity.name()) : nullptr;
  if (filed && filed->entity() == &entity) {
    filed->stateIs(Entry::State::synchronised);
  }
}

}  // namespace Vek

/*
 * Turns entity pointers into text and back. An entity reachable from Dir::root() is written as its
 * quoted full name, any other as its type and raw address, and null as None. Reading accepts None
 * or a quoted path, which is walked down from the root one name at a time.
 */
#include <Vek/Dir.h>
#include <Vek/EntityText.h>

namespace Vek {
namespace {

Ptr<Entity> entityAt(std::string_view path) {
  Ptr<Entity> at = Dir::root();
  while (!path.empty()) {
    const Ptr<Dir> directory = dynamicCast<Dir>(at);
    if (!directory || !path.starts_with('/')) {
      return nullptr;
    }
    // For "/a/b" the name is "a", and "/b" is left for the next turn. At the last part find gives
    // npos, and npos - 1 as a length is clipped to the rest of the path.
    const std::string_view name = path.substr(1, path.find('/', 1) - 1);
    const Ptr<Dir::Entry> entry = directory->entry(Name(name));
    at = entry ? entry->entity() : nullptr;
    path.remove_prefix(1 + name.size());
  }
  return at;
}

const Entity* topOf(const Entity* entity) {
  while (const Ptr<const Entity> above = entity->parent()) {
    entity = above.ptr();
  }
  return entity;
}

}  // namespace

String8 valueToStrepOfPtr(const Entity* entity) {
  if (!entity) {
    return "None";
  }
  const String8 path = entity->fullName();
  // The full name of an entity that is not filed may be the path of another thread's entity.
  return topOf(entity) == Dir::root().ptr() && entityAt(path.view()) == entity
             ? valueToStrep(path)
             : valueToStrepOfRawPtr(entity, entity->fwkType()->fullName().view());
}

Ptr<Entity> sequenceToValueOfPtr(String8::IteratorConst& position,
                                 const String8::IteratorConst& end) {
  if (acceptWord(position, end, "None")) {
    return nullptr;
  }
  const String8 path = sequenceToValue(position, end, static_cast<String8*>(nullptr));
  Ptr<Entity> entity = entityAt(path.view());
  if (!entity) {
    throwRangeException("no entity at " + valueToStrep(path));
  }
  return entity;
}

void cannotConvert(String8::IteratorConst begin, String8::IteratorConst end, const VekType& type) {
  throwRangeException("cannot convert " + String8(std::string_view(begin, end)) + " to " +
                      type.fullName());
}

}  // namespace Vek

// A directory of root entities by name. It owns its entries and is their parent.
#pragma once

#include <Vek/Entity.h>

#include <map>

namespace Vek {

class Dir : public Entity {
 public:
  class Entry : public PtrInterface {
   public:
    enum class State : U32 { local = 0, synchronised = 3 };

    explicit Entry(Ptr<Entity> entity) : entity_(std::move(entity)) {}

    const Ptr<Entity>& entity() const { return entity_; }
    /// Becomes `synchronised` when a peer reports that it has sent the entity's whole state.
    State state() const { return state_; }
    void stateIs(State state) { state_ = state; }

   private:
    Ptr<Entity> entity_;
    State state_ = State::local;
  };

  explicit Dir(Name name = {}) : Entity(std::move(name)) {}
  ~Dir() override;

  /// The directory in which the paths of `<Vek/EntityText.h>` start. It is permanent, and any
  /// thread may look into it while none files in it, observes it or wraps it. A directory below it
  /// belongs, with its entries, to one thread at a time.
  static Ptr<Dir> root();

  /// The entry of that name, or null.
  Ptr<Entry> entry(const Name& name) const;
  /// Files an entity under its name, which may be empty. Raises `RangeException` if the name holds
  /// a slash, which no path could tell from two steps, and `NameInUseException` if another entity
  /// has that name, or if this one has another parent or would come to lie below itself.
  Ptr<Entry> entryIs(const ValidPtr<Entity>& entity);
  /// Marks the entity's entry as synchronised, if a directory has one.
  static void noteSynchronised(Entity& entity);

 private:
  std::map<String8, Ptr<Entry>> entries_;
};

}  // namespace Vek

// Why each of this side's entities is on a stream, and what must leave when that reason does.
//
// An entity is there because the host has published it, as the child of one that is there, or on
// demand: because a tree refers to it. A reference counts if it stands in one of this side's trees,
// or if the host has put it in a copy. One that the peer has put in its own tree neither keeps an
// entity on the stream nor brings it back. When such an entity leaves, its release says so, and the
// peer names its copy anew as an entity of its own. Until then a record of those copies names the
// entity as it was, and the peer takes that name for its copy: it is the same key or reference in
// the peer's tree, whatever the host has done with it meanwhile. Once a record of either side has
// named the entity as it is in such a copy, both mean the entity there; else the new name puts the
// peer's copy in its place, even if it is back on the stream. The host names it so in no record
// that it writes after reading the new name; so once a count of the host's covers the peer's record
// that brought the new name, or a record of the host's names the copy by it, the name given up
// names nothing.
#pragma once

#include <Vek/Entity.h>

#include <map>

namespace Vek::NboAttrLog {

class Demuxer;

class Exposure {
 public:
  /// What is known of an entity while it is on the stream.
  struct Reason {
    EntityId sponsor;  ///< the tree for whose sake it is there on demand
    bool isOnDemand = false;
    bool isReferenced = false;  ///< by some tree, at some time
    bool isSponsor = false;
  };
  enum class Author { host, peer };

  explicit Exposure(Demuxer& demuxer);
  ~Exposure();

  /// True if the adapter's entity stands in one of this side's trees, not in a copy.
  static bool isInOwnTree(StreamAdapter& adapter);
  /// A record of the referrer is about to name the other's entity.
  void noteNaming(StreamAdapter& referrer, StreamAdapter& named);
  /// A record of the peer's, addressed to the referrer if any, names this side's entity as it is.
  void noteNamedAsIs(StreamAdapter* referrer, StreamAdapter& named);
  /// A change has made the referrer's entity refer to that one.
  void noteReference(StreamAdapter& referrer, const Entity& referenced, Author author);

  /// True if the referrer must not bring the entity onto the stream.
  bool withholds(StreamAdapter& referrer, const Entity& entity) const;
  /// What a record names: what this side holds, or the peer's key, which a removal names.
  enum class Naming { held, peersKey };
  /// The identifier by which the referrer names the entity that has left the stream while the peer
  /// names its own copy anew; none if the referrer names it as any other.
  EntityId formerIdOf(StreamAdapter& referrer, const Entity& entity, Naming naming) const;
  /// The entity leaves the stream under that identifier. True if a copy of the peer's still refers
  /// to it, which then names it by that identifier until the peer names its own copy anew.
  bool noteLeaving(const Entity& entity, EntityId id);
  /// The peer has released its entity of that identifier, and this side names its copy anew.
  void noteNamedAnew(const Entity& copy, EntityId id);
  /// This side's copy of the peer's entity of that identifier, which the peer has released and
  /// this side names anew; null if there is none, or if the peer has read the new name.
  Ptr<Entity> namedAnew(EntityId id) const;
  /// The identifier by which the peer knew the entity before it released it, if this side names
  /// its copy anew and the peer has yet to read the new name; none otherwise. Its orphan record
  /// carries it.
  EntityId nameGivenUp(const Entity& entity) const;
  /// This side's record of that number has introduced the copy so.
  void noteIntroducedAnew(const Entity& copy, U64 record);
  /// The peer has read that many of this side's records.
  void notePeerHasRead(U64 records);
  /// The peer names anew, as that copy here, what this side's entity of that identifier was to it.
  /// The copies of the peer's trees that still name the entity so name the copy instead.
  void noteKeyedAnew(EntityId leftAs, const Entity& copy);
  /// The flags that the entity has whichever tree brings it onto the stream.
  U32 flagsOf(const Entity& entity) const;

  /// The host publishes the entity with those flags.
  void notePublished(const Entity& entity, U32 flags);
  /// The child's parent leaves the stream, and will bring all its children when it returns.
  void noteParentLeaves(const Entity& child);
  void unpublish(StreamAdapter& adapter);
  /// Takes off the stream what is there for that tree alone.
  void dropSponsoredBy(EntityId tree);

 private:
  class Note;
  /// An adapter in a copy whose reference to an entity is the peer's; and, once the entity has left
  /// the stream, the identifier by which the peer knows its copy there until it names it anew.
  struct Borrower {
    EntityId holder;
    EntityId leftAs;
  };

  Note* find(const Entity& entity) const;
  /// The peer has read the new name of the copy that the note is of.
  void forgetNameGivenUp(Note& note);
  /// A record of the referrer has named the note's entity as it is.
  void endLeftAs(Note& note, StreamAdapter& referrer);
  Note& noteOf(const Entity& entity);
  Borrower* borrowerOf(const Entity& entity, StreamAdapter& referrer) const;

  Demuxer& demuxer_;
  std::map<const Entity*, Ptr<Note>> notes_;
  std::map<U64, const Entity*> namedAnew_;  // by the peer's identifier; each has a note
};

}  // namespace Vek::NboAttrLog

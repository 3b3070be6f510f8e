// Why each of this side's entities is on a stream, and what must leave when that reason does.
//
// An entity is there because the host has published it, as the child of one that is there, or on
// demand: because a tree refers to it. A reference counts if it stands in one of this side's trees,
// or if the host has put it in a copy. One that the peer has put in its own tree neither keeps an
// entity on the stream nor brings it back.
#pragma once

#include <Vek/Entity.h>

#include <map>

namespace Vek::NboAttrLog {

class Demuxer;

class Exposure {
 public:
  /// What is known of one adapter's entity.
  struct Reason {
    EntityId sponsor;  ///< the tree for whose sake it is there on demand
    bool isOnDemand = false;
    bool isLent = false;  ///< the host has put it in a copy
    bool isNamed = false;
    bool isNamedByPeer = false;
    bool isSponsor = false;
  };

  explicit Exposure(Demuxer& demuxer) : demuxer_(demuxer) {}

  /// A record of the referrer is about to name the other's entity.
  static void noteNaming(StreamAdapter& referrer, StreamAdapter& named);
  /// The host has made the referrer's entity refer to that one.
  void noteHostsReference(StreamAdapter& referrer, const Entity& referenced);

  /// True if the referrer must not bring the entity onto the stream.
  bool withholds(StreamAdapter& referrer, const Entity& entity) const;
  void allow(const Entity& entity) { withheld_.erase(&entity); }

  void unpublish(StreamAdapter& adapter);
  /// Takes off the stream what is there for that tree alone.
  void dropSponsoredBy(EntityId tree);

 private:
  class Withheld;

  void withhold(const Entity& entity);
  static void claimReferenced(StreamAdapter& adapter, EntityId tree);

  Demuxer& demuxer_;
  std::map<const Entity*, Ptr<PtrInterface>> withheld_;  // each until its entity dies
};

}  // namespace Vek::NboAttrLog

// Two to five hosts in a line, which keep the same roots in step; each one between two is a relay.
// Link n joins host n to host n + 1.
//
// Each root has a source: the host whose state wins when a link is made. From there it is published
// outwards, and mostly takes over what the next host already has. Each host must be told once that
// its copy is whole, and the copy must then equal a source that has been at rest since.
#pragma once

#include "tests/soak/Endpoint.h"

namespace Soak {

class Network {
 public:
  using Roots = std::vector<Vek::Ptr<Vek::Entity>>;

  /// The variant goes to every end.
  Network(Random& random, std::size_t hosts, std::size_t roots, Variant variant = Variant::plain);

  std::size_t hostCount() const { return roots_.size(); }
  std::size_t linkCount() const { return links_.size(); }
  std::size_t rootCount() const { return sources_.size(); }
  /// Null where a copy has yet to arrive.
  Roots& roots(std::size_t host) { return roots_[host]; }
  std::size_t source(std::size_t root) const { return sources_[root]; }
  void sourceIs(std::size_t root, std::size_t host) { sources_[root] = host; }

  bool isUp(std::size_t link) const { return static_cast<bool>(links_[link].ends[0]); }
  /// The end of a link that is up, at host `link + side`.
  Endpoint& end(std::size_t link, std::size_t side) { return *links_[link].ends[side]; }
  /// The side of the link on which the root's source lies.
  std::size_t sourceSide(std::size_t link, std::size_t root) const {
    return sources_[root] > link ? 1 : 0;
  }

  /// Runs last in every entity handler.
  std::function<void(std::size_t host, Vek::Entity& copy)> onCopy;
  /// Whether the end of the link on that side may ask the peer again for a value of the entity.
  std::function<bool(std::size_t link, std::size_t side, Vek::Entity& entity)> mayAsk;
  /// Whether the link is up, and every root has come over it: as a new copy, or whole into a root
  /// that was taken over, which its entity handler does not meet again.
  bool hasHandedOver(std::size_t link) const;
  bool isWhole(std::size_t link, std::size_t root) const {
    return links_[link].offers[root].isWhole;
  }
  /// A host has changed something. What is under way may no longer equal its source.
  void noteChange(bool bySource);

  void connect(std::size_t link);
  /// Whatever is on its way is lost.
  void cut(std::size_t link);
  /// Whether an end of the link publishes read-only a root that the host must now take from the
  /// source: the copy would then have two sources, and the first would refuse the second's state.
  bool refusesTowards(std::size_t link, std::size_t source) const;
  /// Whether the source's side has introduced the root over the link.
  bool isOfferedBySource(std::size_t link, std::size_t root) const;
  /// Whether the side away from the source has introduced the root over the link: its source has
  /// moved since, and it still flows the other way.
  bool isOfferedAgainstSource(std::size_t link, std::size_t root) const;
  bool isPublished(std::size_t link, std::size_t root) const {
    return !links_[link].offers[root].isWithdrawn;
  }
  void publishedIs(std::size_t link, std::size_t root, bool published);
  /// Moves bytes over the links that are up until every end is idle. Raises `Failure` if that
  /// takes too long.
  void drain();
  /// Unpublishes the copies that a new connection has replaced instead of taking them over.
  void dropReplacedRoots();
  /// Raises `Failure` if a stream has reported an error that it has no excuse for: a record from
  /// the peer that it must refuse, or a write to a copy that the peer has made read-only.
  void requireNoErrors();
  /// While set, an end may report a change that no record can carry, and that a finish ends
  /// owing it.
  void expectsTooLongIs(bool expects) { expectsTooLong_ = expects; }
  /// Whether an end of the link has so reported.
  bool hasOwed(std::size_t link) const {
    return isUp(link) && links_[link].ends[0]->excused() + links_[link].ends[1]->excused() != 0;
  }
  /// By host: whether it has refused a watcher's write since the last call.
  std::vector<bool> takeRefusals();
  /// Whether a host has refused a watcher's write since the last drain, and so writes itself.
  bool answersRefusal() const { return answersRefusal_; }
  /// After a drain with everything published. Raises `Failure` if a host still waits to be told.
  void requireAllWhole();

  const Vek::Entity* senderOf(std::size_t link, std::size_t side, Vek::Entity& copy);

 private:
  /// One root on one link.
  struct Offer {
    Vek::Ptr<Vek::Entity> entity;
    Vek::EntityId id;
    std::size_t side = 0;
    bool isWithdrawn = false;
    bool isHandedOver = false;
    bool isWhole = false;
    // On the stream already before it was published, for another's sake: its state may have gone
    // before the latest change, and publishing it sends none anew. The sender says whole once more
    // after that change; but the copy that the peer's entity handler met holds only what had come
    // then, and a relay that publishes it onward calls it whole at once, as its own copy is.
    bool wasOnStream = false;
    bool isCurrent = false;  // it has the source's state, or will have when it is whole
  };
  struct Link {
    std::array<Vek::Ptr<Endpoint>, 2> ends;
    std::vector<Offer> offers;
    /// By side, since the ends were made or last drained: whether it has refused a write of the
    /// peer's, and whether it has been told that the peer refused one of its own.
    std::array<bool, 2> hasRefused{};
    std::array<bool, 2> isToldRefused{};
  };

  void handleCopy(std::size_t link, std::size_t side, const Vek::Ptr<Vek::Entity>& copy);
  void handleWhole(std::size_t link, std::size_t side, const Vek::Ptr<Vek::Entity>& copy);
  void requireGone(std::size_t link, const Offer& withdrawn);
  void publishOver(std::size_t link, std::size_t root);
  void requireRefusalsTold();

  Random& random_;
  Variant variant_;
  std::vector<Roots> roots_;
  std::vector<std::size_t> sources_;
  std::vector<std::vector<bool>> isCurrent_;  // by host and root, as for an offer
  bool onlySourcesWrite_ = true;
  std::vector<bool> refusals_;
  bool answersRefusal_ = false;
  bool expectsTooLong_ = false;
  Roots replaced_;
  std::vector<Link> links_;
};

}  // namespace Soak

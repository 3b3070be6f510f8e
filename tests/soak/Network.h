// Two or three hosts in a line, which keep the same roots in step; the middle one of three is a
// relay. Link n joins host n to host n + 1.
//
// Each root has a source: the host whose state wins when a link is made. From there it is published
// outwards, and takes over what the next host already has.
#pragma once

#include "tests/soak/Endpoint.h"

namespace Soak {

class Network {
 public:
  using Roots = std::vector<Vek::Ptr<Vek::Entity>>;

  Network(Random& random, std::size_t hosts, std::size_t roots);

  std::size_t hostCount() const { return roots_.size(); }
  std::size_t linkCount() const { return links_.size(); }
  /// Null where a copy has yet to arrive.
  Roots& roots(std::size_t host) { return roots_[host]; }
  std::size_t source(std::size_t root) const { return sources_[root]; }
  void sourceIs(std::size_t root, std::size_t host) { sources_[root] = host; }

  bool isUp(std::size_t link) const { return static_cast<bool>(links_[link][0]); }
  /// The end of a link that is up, at host `link + side`.
  Endpoint& end(std::size_t link, std::size_t side) { return *links_[link][side]; }
  /// The side of the link on which the root's source lies.
  std::size_t sourceSide(std::size_t link, std::size_t root) const {
    return sources_[root] > link ? 1 : 0;
  }

  void connect(std::size_t link);
  /// Whatever is on its way is lost.
  void cut(std::size_t link);
  /// Moves bytes until every end is idle. Raises `Failure` if that takes too long.
  void drain();
  /// Unpublishes the copies that a new connection has replaced instead of taking them over.
  void dropReplacedRoots();
  /// Raises `Failure` if a stream has reported an error.
  void requireNoErrors();

 private:
  using Link = std::array<Vek::Ptr<Endpoint>, 2>;

  void handleCopy(std::size_t link, std::size_t side, const Vek::Ptr<Vek::Entity>& copy);
  void publishOver(std::size_t link, std::size_t root);

  Random& random_;
  std::vector<Roots> roots_;
  std::vector<std::size_t> sources_;
  Roots replaced_;
  std::vector<Link> links_;
};

}  // namespace Soak

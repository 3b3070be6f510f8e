#include "tests/soak/Network.h"

#include "tests/soak/Report.h"

namespace Soak {

using Vek::Entity;
using Vek::Ptr;

Network::Network(Random& random, std::size_t hosts, std::size_t roots)
    : random_(random), roots_(hosts, Roots(roots)), sources_(roots), links_(hosts - 1) {}

void Network::connect(std::size_t link) {
  for (const std::size_t side : {0, 1}) {
    links_[link][side] =
        Vek::make<Endpoint>(random_, Vek::format("%zu>%zu", link + side, link + 1 - side));
    end(link, side).entityHandlerIs([this, link, side](const Ptr<Entity>& copy) {
      handleCopy(link, side, copy);
    });
  }
  for (std::size_t root = 0; root < sources_.size(); ++root) {
    const std::size_t receiver = 1 - sourceSide(link, root);
    if (const Ptr<Entity>& old = roots_[link + receiver][root]; old && !old->name().empty()) {
      end(link, receiver).takeOver(old);
    }
    publishOver(link, root);
  }
}

void Network::publishOver(std::size_t link, std::size_t root) {
  const std::size_t side = sourceSide(link, root);
  if (const Ptr<Entity>& entity = roots_[link + side][root]; entity && isUp(link)) {
    end(link, side).publish(entity);
  }
}

// A data set has no name, so a root is told from other copies by its identifier.
void Network::handleCopy(std::size_t link, std::size_t side, const Ptr<Entity>& copy) {
  const std::size_t host = link + side;
  const Vek::EntityId id = copy->vekNboAttrLogSa(end(link, side).out())->entityId();
  const Vek::StreamAdapter* sender =
      end(link, 1 - side).reactor(Vek::EntityId::fromPeer(id.value()));
  const Roots& peerRoots = roots_[link + 1 - side];
  for (std::size_t root = 0; sender && root < peerRoots.size(); ++root) {
    if (peerRoots[root] != sender->vekNotifierEntity() || roots_[host][root] == copy) {
      continue;
    }
    if (Ptr<Entity> old = std::exchange(roots_[host][root], copy)) {
      replaced_.push_back(std::move(old));
    }
    if (const std::size_t onward = side == 1 ? link + 1 : link - 1; onward < linkCount()) {
      publishOver(onward, root);
    }
  }
}

void Network::cut(std::size_t link) {
  trace("link %zu is cut", link);
  requireNoErrors();
  for (const Ptr<Endpoint>& endpoint : std::exchange(links_[link], {})) {
    if (random_.oneIn(2)) {
      endpoint->receiveEnd();
    }
  }
}

void Network::drain() {
  // Several times what the largest run needs when it sends one record at a time.
  constexpr int maxSteps = 50000;
  const auto isDrained = [](const Link& link) {
    return link[0]->isDrained() && link[1]->isDrained();
  };
  for (int step = 0; !std::all_of(links_.begin(), links_.end(), isDrained); ++step) {
    requireNoErrors();
    if (step == maxSteps) {
      throw Failure("the streams do not fall idle");
    }
    for (const Link& link : links_) {
      for (const std::size_t side : {0, 1}) {
        link[side]->send(Endpoint::everything);
        link[side]->deliver(*link[1 - side], Endpoint::everything);
      }
    }
  }
  requireNoErrors();
}

void Network::dropReplacedRoots() {
  for (const Ptr<Entity>& root : std::exchange(replaced_, {})) {
    for (const Link& link : links_) {
      link[0]->unpublish(root);
      link[1]->unpublish(root);
    }
  }
}

void Network::requireNoErrors() {
  for (const Link& link : links_) {
    for (const Ptr<Endpoint>& endpoint : link) {
      if (endpoint && endpoint->errors() != 0) {
        throw Failure(
            (endpoint->options().peerName + " reports: " + endpoint->lastError()).c_str());
      }
    }
  }
}

}  // namespace Soak

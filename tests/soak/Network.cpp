#include "tests/soak/Network.h"

#include <Vek/ScopeExit.h>

#include "tests/soak/Report.h"
#include "tests/soak/Snapshot.h"

namespace Soak {

using Vek::Entity;
using Vek::Ptr;

Network::Network(Random& random, std::size_t hosts, std::size_t roots, Variant variant)
    : random_(random),
      variant_(variant),
      roots_(hosts, Roots(roots)),
      sources_(roots),
      isCurrent_(hosts, std::vector<bool>(roots)),
      refusals_(hosts),
      links_(hosts - 1, {{}, std::vector<Offer>(roots)}) {}

void Network::connect(std::size_t link) {
  trace("link %zu is made", link);
  links_[link].hasRefused = links_[link].isToldRefused = {};
  for (const std::size_t side : {0, 1}) {
    links_[link].ends[side] = Vek::make<Endpoint>(
        random_, Vek::format("%zu>%zu", link + side, link + 1 - side), variant_, side == 0);
    end(link, side).entityHandlerIs([this, link, side](const Ptr<Entity>& copy) {
      handleCopy(link, side, copy);
      if (onCopy) {
        onCopy(link + side, *copy);
      }
    });
    end(link, side).wholeHandlerIs([this, link, side](const Ptr<Entity>& copy) {
      handleWhole(link, side, copy);
    });
    end(link, side).mayAskIs([this, link, side](Entity& entity) {
      return !mayAsk || mayAsk(link, side, entity);
    });
    // An end that publishes read-only reports a watcher's write, and answers it with the host's
    // own values: a change that the source has not made. A cut end reports only its end.
    Endpoint* const endpoint = &end(link, side);
    endpoint->errorHandlerIs([this, link, side, endpoint](const std::exception& error) {
      trace("%s reports: %s", endpoint->options().peerName.c_str(), error.what());
      const std::string_view text = error.what();
      if (expectsTooLong_ && (text.starts_with("attribute-log record too long") ||
                              text == "the stream ends with changes that could not be sent")) {
        endpoint->excuse();
      }
      const bool isReadOnly = (endpoint->options().publishFlags & Vek::Flag::readOnlyProxy) != 0;
      if (links_[link].ends[side] != endpoint) {
        return;
      }
      if (isReadOnly) {
        refusals_[link + side] = true;
        answersRefusal_ = true;
        noteChange(false);
      }
      links_[link].hasRefused[side] =
          links_[link].hasRefused[side] || text.find("from readonly proxy") != text.npos;
      links_[link].isToldRefused[side] =
          links_[link].isToldRefused[side] || text.find("has refused a change") != text.npos;
    });
  }
  for (std::size_t root = 0; root < rootCount(); ++root) {
    const std::size_t receiver = 1 - sourceSide(link, root);
    const Ptr<Entity>& old = roots_[link + receiver][root];
    if (old && !old->name().empty() && !random_.oneIn(5)) {
      end(link, receiver).takeOver(old);
    }
    publishOver(link, root);
  }
}

void Network::publishOver(std::size_t link, std::size_t root) {
  const std::size_t side = sourceSide(link, root);
  const std::size_t host = link + side;
  if (const Ptr<Entity>& entity = roots_[host][root];
      entity && isUp(link) && end(link, side).isOpen() && isPublished(link, root)) {
    const bool isCurrent = onlySourcesWrite_ && (host == source(root) || isCurrent_[host][root]);
    const bool wasOnStream = entity->vekNboAttrLogSa(end(link, side).out()) != nullptr;
    end(link, side).publish(entity);
    // A data set that has stayed for the sake of a status is no new copy, and whole only once. A
    // stream that is finishing takes on no publication.
    const auto adapter = entity->vekNboAttrLogSa(end(link, side).out());
    const Vek::EntityId id = adapter ? adapter->entityId() : Vek::EntityId();
    if (Offer& offer = links_[link].offers[root];
        adapter && (offer.id != id || offer.side != side)) {
      offer = {.entity = entity,
               .id = id,
               .side = side,
               .wasOnStream = wasOnStream,
               .isCurrent = isCurrent};
    }
  }
}

// A data set has no name, so a root is told from other copies by its identifier.
// A copy that an observer has removed as it came is on the stream no longer.
const Entity* Network::senderOf(std::size_t link, std::size_t side, Entity& copy) {
  const auto adapter = copy.vekNboAttrLogSa(end(link, side).out());
  if (!adapter) {
    return nullptr;
  }
  const Vek::EntityId id = adapter->entityId();
  const Vek::StreamAdapter* sender =
      end(link, 1 - side).reactor(Vek::EntityId::fromPeer(id.value()));
  return sender ? sender->vekNotifierEntity() : nullptr;
}

void Network::handleCopy(std::size_t link, std::size_t side, const Ptr<Entity>& copy) {
  const std::size_t host = link + side;
  const Entity* sender = senderOf(link, side, *copy);
  for (std::size_t root = 0; sender && root < rootCount(); ++root) {
    if (roots_[link + 1 - side][root] != sender || sourceSide(link, root) == side) {
      continue;
    }
    Offer& offer = links_[link].offers[root];
    offer.isHandedOver = true;
    isCurrent_[host][root] = offer.isCurrent && !offer.wasOnStream;
    if (roots_[host][root] == copy) {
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

void Network::handleWhole(std::size_t link, std::size_t side, const Ptr<Entity>& copy) {
  const Entity* sender = senderOf(link, side, *copy);
  for (std::size_t root = 0; sender && root < rootCount(); ++root) {
    Offer& offer = links_[link].offers[root];
    if (offer.entity != sender || offer.side == side) {
      continue;
    }
    trace("root %zu is whole on host %zu", root, link + side);
    if (std::exchange(offer.isWhole, true)) {
      throw Failure("a host is told twice that a copy is whole");
    }
    const std::string text =
        offer.isCurrent ? difference(snapshotOf({roots_[source(root)][root]}), snapshotOf({copy}))
                        : "";
    if (!text.empty()) {
      requireNoErrors();  // which would tell the peer's host why
      throw Failure("a copy that is called whole differs: " + text);
    }
  }
}

bool Network::hasHandedOver(std::size_t link) const {
  const std::vector<Offer>& offers = links_[link].offers;
  return std::ranges::all_of(
      offers, [](const Offer& offer) { return offer.isHandedOver || offer.isWhole; });
}

void Network::noteChange(bool bySource) {
  onlySourcesWrite_ = onlySourcesWrite_ && bySource;
  isCurrent_.assign(hostCount(), std::vector<bool>(rootCount()));
  for (Link& link : links_) {
    for (Offer& offer : link.offers) {
      offer.isCurrent = false;
    }
  }
}

// A host that has published a root over the link against its source holds the root as its own, and
// the source's side passes its state into it, with new copies of what it refers to. A cut may leave
// such a copy short, and the host then calls its root whole with what it holds; so do the hosts
// beyond, which are then not current.
void Network::cut(std::size_t link) {
  trace("link %zu is cut", link);
  requireNoErrors();
  for (std::size_t root = 0; root < rootCount(); ++root) {
    if (!isOfferedAgainstSource(link, root)) {
      continue;
    }
    const bool isBeyondHigher = links_[link].offers[root].side == 1;
    for (std::size_t host = 0; host < hostCount(); ++host) {
      if (isBeyondHigher == (host > link)) {
        isCurrent_[host][root] = false;
      }
    }
    for (std::size_t other = 0; other < linkCount(); ++other) {
      if (other != link && isBeyondHigher == (other > link)) {
        links_[other].offers[root].isCurrent = false;
      }
    }
  }
  links_[link].offers.assign(rootCount(), {});
  for (const Ptr<Endpoint>& endpoint : std::exchange(links_[link].ends, {})) {
    if (random_.oneIn(2)) {
      endpoint->receiveEnd();
    }
  }
}

bool Network::refusesTowards(std::size_t link, std::size_t source) const {
  const std::size_t sourceSide = source > link ? 1 : 0;
  return isUp(link) && std::ranges::any_of(links_[link].offers, [&](const Offer& offer) {
           return offer.entity && offer.side != sourceSide &&
                  (links_[link].ends[offer.side]->options().publishFlags &
                   Vek::Flag::readOnlyProxy) != 0;
         });
}

bool Network::isOfferedBySource(std::size_t link, std::size_t root) const {
  const Offer& offer = links_[link].offers[root];
  return offer.entity && offer.side == sourceSide(link, root);
}

bool Network::isOfferedAgainstSource(std::size_t link, std::size_t root) const {
  const Offer& offer = links_[link].offers[root];
  return offer.entity && offer.side != sourceSide(link, root);
}

void Network::publishedIs(std::size_t link, std::size_t root, bool published) {
  trace("root %zu is %s on link %zu", root, published ? "published" : "unpublished", link);
  Offer& offer = links_[link].offers[root];
  offer.isWithdrawn = !published;
  offer.isCurrent = false;
  if (published) {
    publishOver(link, root);
  } else {
    end(link, offer.side).unpublish(offer.entity);
    requireGone(link, offer);
  }
}

// What the host has itself made a copy of the peer's refer to stays for that copy's sake, also
// while the peer's unpublication of that copy is on its way.
void Network::requireGone(std::size_t link, const Offer& withdrawn) {
  Roots others = replaced_;
  for (std::size_t root = 0; root < rootCount(); ++root) {
    const Offer& offer = links_[link].offers[root];
    others.push_back(offer.isWithdrawn ? nullptr : offer.entity);
    if (offer.entity && offer.side != withdrawn.side) {
      others.push_back(roots_[link + withdrawn.side][root]);
    }
  }
  const Snapshot kept = entitiesOf(others);
  for (const Description& item : entitiesOf({withdrawn.entity})) {
    const auto adapter = item.entity->vekNboAttrLogSa(end(link, withdrawn.side).out());
    if (adapter && !adapter->hasUnifiedEntityId() &&
        std::ranges::count(kept, item.entity, &Description::entity) == 0) {
      throw Failure("an entity stays for the sake of an unpublished root: " + item.paths);
    }
  }
}

void Network::drain() {
  // Several times what the largest run needs when it sends one record at a time.
  constexpr int maxSteps = 50000;
  const auto isDrained = [](const Link& link) {
    return !link.ends[0] || (link.ends[0]->isDrained() && link.ends[1]->isDrained());
  };
  const auto forgeriesAre = [this](bool forge) {
    for (const Link& link : links_) {
      for (const Ptr<Endpoint>& endpoint : link.ends) {
        if (endpoint) {
          endpoint->forgesIs(forge);
        }
      }
    }
  };
  forgeriesAre(false);
  const Vek::ScopeExit done([&] { forgeriesAre(true); });
  for (int step = 0; !std::all_of(links_.begin(), links_.end(), isDrained); ++step) {
    requireNoErrors();
    if (step == maxSteps) {
      throw Failure("the streams do not fall idle");
    }
    for (const Link& link : links_) {
      for (const std::size_t side : {0, 1}) {
        if (!link.ends[side]) {
          continue;
        }
        link.ends[side]->send(Endpoint::everything);
        link.ends[side]->deliver(*link.ends[1 - side], Endpoint::everything);
      }
    }
  }
  requireNoErrors();
  requireRefusalsTold();
  answersRefusal_ = false;
}

// However full its output when it refuses, the host tells the watcher, once the link has drained.
void Network::requireRefusalsTold() {
  for (std::size_t link = 0; link < links_.size(); ++link) {
    for (const std::size_t side : {0, 1}) {
      if (links_[link].hasRefused[side] && !links_[link].isToldRefused[1 - side]) {
        throw Failure(Vek::format("host %zu refused a write of host %zu's, which was never told",
                                  link + side, link + 1 - side)
                          .c_str());
      }
    }
    links_[link].hasRefused = links_[link].isToldRefused = {};
  }
}

// Some have been taken over since. Once the others are released, no stream may wait to do so.
void Network::dropReplacedRoots() {
  for (int pass = 0; pass < 2; ++pass) {
    for (const Ptr<Entity>& root : replaced_) {
      const auto holdsIt = [&](const Roots& held) { return std::ranges::count(held, root) != 0; };
      for (const Link& link : links_) {
        for (const Ptr<Endpoint>& endpoint : link.ends) {
          const auto adapter = root->vekNboAttrLogSa(endpoint->out());
          if (!(adapter && adapter->isCopy()) && std::ranges::none_of(roots_, holdsIt)) {
            endpoint->unpublish(root);
          }
        }
      }
    }
    drain();
  }
  replaced_.clear();
  drain();
}

void Network::requireNoErrors() {
  for (const Link& link : links_) {
    const auto isReadOnly = [&](std::size_t side) {
      return (link.ends[side]->options().publishFlags & Vek::Flag::readOnlyProxy) != 0;
    };
    for (const std::size_t side : {0, 1}) {
      const Ptr<Endpoint>& endpoint = link.ends[side];
      const bool isExcused = endpoint && (isReadOnly(0) || isReadOnly(1) ||
                                          endpoint->errors() <= link.ends[1 - side]->forgeries() +
                                                                    endpoint->excused());
      if (endpoint && endpoint->errors() != 0 && !isExcused) {
        throw Failure(
            (endpoint->options().peerName + " reports: " + endpoint->lastError()).c_str());
      }
    }
  }
}

std::vector<bool> Network::takeRefusals() {
  return std::exchange(refusals_, std::vector<bool>(hostCount()));
}

void Network::requireAllWhole() {
  for (const Link& link : links_) {
    if (!std::all_of(link.offers.begin(), link.offers.end(), std::mem_fn(&Offer::isWhole))) {
      throw Failure("a host is never told that a copy is whole");
    }
  }
  onlySourcesWrite_ = true;
  isCurrent_.assign(hostCount(), std::vector<bool>(rootCount(), true));
}

}  // namespace Soak

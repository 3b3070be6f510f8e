// A hostile peer on a stream that has all fifteen entities mounted in each direction. The input is
// a script of raw bytes, forged records, local changes and partial drains. Whatever arrives, a
// stalled output must not grow, the stream must come to a clean end, and a host to which the
// entities are relayed must end up with equal copies.
#include <Vek/Reflection.h>

#include "fuzz/Forger.h"
#include "fuzz/Trees.h"
#include "tests/soak/Snapshot.h"

namespace Fuzz {
namespace {

/// Without a receiver the bytes are lost.
void transfer(Stream& from, Stream* to, std::size_t limit = SIZE_MAX) {
  const auto pending = from.pending();
  // Copied before `consume`, since the pending bytes belong to the sending stream.
  const Bytes bytes(pending.begin(), pending.begin() + std::min(limit, pending.size()));
  from.consume(bytes.size());
  if (to) {
    to->receive(bytes);
  }
}

void drain(Stream& from, Stream* to) {
  for (int step = 0; from.wantsToSend(); ++step) {
    // Each round takes whatever is pending, so a stream that still has more after 100000 rounds is
    // taken to be producing output without end.
    require(step < 100000, "the stream falls idle");
    transfer(from, to);
  }
}

// Three streams share two sets of trees. `victim_` publishes `own_`, takes over `stale_` and
// receives the forged input. `relay_` publishes both sets to `beyond_`, so what the input does to
// them has to travel on, and the copies there are compared with the originals at the end.
class Scene {
 public:
  explicit Scene(Choices& choices)
      : choices_(choices),
        victim_(Vek::make<Stream>(guarded(options()))),
        relay_(Vek::make<Stream>(options())) {
    victim_->entityHandlerIs([this](const Ptr<Vek::Entity>& copy) {
      watch(copy);
      // Remembered for `crossRelease`, which needs a master that came from the peer. It stays null
      // until one arrives.
      if (const auto master = Vek::dynamicCast<ForeignMasterDS>(copy)) {
        lastMaster_ = master;
      }
    });
    victim_->errorHandlerIs([this](const std::exception&) { react(); });
    victim_->wholeHandlerIs([this](const Ptr<Vek::Entity>&) { react(); });
    // Comes before `receiveOpening`, so that these trees are already in place when the peer's
    // first records are read.
    victim_->takeOver(stale_.config);
    victim_->takeOver(stale_.status);
    receiveOpening();
    own_.publishOn(*victim_);
    // Otherwise the output starts with a backlog, which may already exceed the buffer limit.
    if (choices_.oneIn(2)) {
      drain(*victim_, nullptr);
    }
    own_.publishOn(*relay_);
    stale_.publishOn(*relay_);
    if (choices_.oneIn(2)) {
      drain(*relay_, beyond_.ptr());
    }
    watch(own_.config);
    watch(own_.status);
    watch(own_.status->intfStatus("Et1"));
    watch(own_.port);
  }

  void play() {
    while (choices_.hasMore() && victim_->isOpen()) {
      step();
    }
    // From here on listeners must not change, close or throw, or the orderly end checked below
    // would be disturbed.
    reacts_ = false;
    drain(*victim_, nullptr);
    victim_->receive(forgeFinish(0));
    drain(*victim_, nullptr);
    victim_->receive(forgeReady(victim_->out()->recordCount()));  // it has read the last record
    require(!victim_->isOpen() || hasRawBytes_, "the stream ends");
    require(victim_->lastError() != "the stream ends with changes that could not be sent",
            "nothing stays owed");
    victim_->receiveEnd();
    checkRelay();
  }

 private:
  StreamOptions options() {
    // With a limit of 1 practically any pending output is over it, which is the state that `flood`
    // is about.
    return {.bufferLimit = choices_.oneIn(2) ? 1U : 4096U,
            .sendMode = choices_.oneIn(2) ? SendMode::scheduled : SendMode::immediate};
  }

  StreamOptions guarded(StreamOptions options) {
    options.publishFlags = choices_.oneIn(8) ? Vek::Flag::readOnlyProxy : 0;
    options.receiveFlags = choices_.oneIn(8) ? Vek::Flag::readOnly : 0;
    return options;
  }

  // Up to the end of some record, so that the copies may still be arriving.
  void receiveOpening() {
    const std::span<const U8> opening = honestOpening();
    const std::size_t wanted = choices_.oneIn(2) ? choices_.below(opening.size()) : opening.size();
    std::size_t size = 0;
    // With records of 30 and 40 bytes and 50 wanted, the size goes from 0 to 30 to 70, and 70
    // bytes are passed on. `size` is at the start of a record whenever a length is read.
    while (size < wanted) {
      size += lengthSize + loadNumber<U32>(&opening[size]);
    }
    victim_->receive(opening.first(size));
  }

  // A listener hears of every attribute, and now and then reacts.
  void watch(const Ptr<Vek::Entity>& entity) {
    watchers_.push_back(Vek::wrap(entity));
    watchers_.back()->listenerIs([this](auto&&...) { react(); });
  }

  void react() {
    // Clears the flag before doing anything, so one arming in `act` gives one reaction. Records
    // received or changes made below cannot set off another, which rules out recursion.
    if (!std::exchange(reacts_, false)) {
      return;
    }
    switch (choices_.below(8)) {
      case 5:
        victim_->receive(forgeRecord(choices_));
        break;
      case 6:
        victim_->close();
        break;
      case 7:
        Vek::throwRangeException("from a listener");
      default:
        change();
    }
  }

  void step() {
    try {
      act();
    } catch (const Vek::Exception&) {
      // A listener has thrown, or has made a local change impossible.
    }
  }

  void act() {
    switch (choices_.below(16)) {
      case 0:
        victim_->receive(choices_.ConsumeBytes<U8>(choices_.below(64)));
        hasRawBytes_ = true;
        break;
      case 1:
        transfer(*victim_, nullptr, choices_.below(256));
        break;
      case 2:
        // The limits cut at any byte, so either side may get a record in pieces.
        transfer(*relay_, beyond_.ptr(), choices_.below(256));
        transfer(*beyond_, relay_.ptr(), choices_.below(256));
        break;
      case 3:
        change();
        break;
      case 4:
        reacts_ = true;
        break;
      case 5:
        flood();
        break;
      case 6:
        crossRelease();
        break;
      case 7:
        signal();
        break;
      default:
        victim_->receive(forgeRecord(choices_));
    }
  }

  void signal() {
    if (const auto adapters = victim_->adapters(); !adapters.empty() && !choices_.oneIn(8)) {
      // `fromPeer` translates the identifier into the view of the other side, as the forged record
      // must be written the way the peer would write it.
      const Vek::EntityId id =
          Vek::EntityId::fromPeer(choices_.among(adapters)->entityId().value());
      victim_->receive(forgeSignal(id, static_cast<U8>(choices_.below(7))));
    } else if (choices_.oneIn(2)) {
      victim_->receive(forgeReady(choices_.below(1024)));
    } else {
      victim_->finish();
    }
  }

  // The first few may each have a new effect; the rest must cost a full output nothing.
  void flood() {
    const Bytes record = forgeRecord(choices_);
    const auto sizeAfterMore = [&] {
      for (int i = 0; i < 3; ++i) {
        victim_->receive(record);
      }
      return victim_->out()->pending().size();
    };
    // A reaction in the middle could add output of its own, and the sizes would not be comparable.
    reacts_ = false;
    const std::size_t size = sizeAfterMore();
    // The second batch is sent only if the buffer is already full. If 5000 bytes are pending after
    // the first three records, there may be no more than 5000 after the next three.
    require(victim_->out()->hasSufficientBuffer() || sizeAfterMore() <= size, "a bounded output");
  }

  // This side names the peer's entities in each of the three ways, and the peer releases one.
  void crossRelease() {
    // These are held here because the changes below take them out of the trees, and one of them is
    // still to be released.
    const auto clock = stale_.status->currentDS();
    const auto child = stale_.status->intfStatus("Et1");
    const auto port = child ? child->portDS() : own_.port;
    const auto master = lastMaster_;
    const Trees& trees = choices_.oneIn(2) ? own_ : stale_;
    // Empties the output first, so that what is pending afterwards comes from the changes below.
    drain(*victim_, nullptr);
    // Set to null first, so that naming the clock is a change even where it was already in place.
    trees.status->currentDSIs(nullptr);
    trees.status->currentDSIs(clock);
    trees.status->intfStatusDel("Et1");
    trees.status->intfStatusIs(port)->foreignMasterDSIs(master, true);
    const std::array<Ptr<const Vek::Entity>, 3> named = {clock, port, master};
    const Ptr<const Vek::Entity> entity = choices_.among(named);
    // Without an entity, or without an adapter for it on this output, there is no identifier to
    // release.
    if (const auto adapter = entity ? entity->vekNboAttrLogSa(victim_->out()) : nullptr) {
      victim_->receive(
          forgeRelease(Vek::EntityId::fromPeer(adapter->entityId().value()), choices_));
    }
  }

  void change() {
    const Trees& trees = choices_.oneIn(2) ? own_ : stale_;
    const auto roots = trees.roots();
    const char* name = choices_.among(names);
    switch (choices_.below(12)) {
      case 0:
        trees.config->intfConfigIs(name)->enabledIs(true);
        break;
      case 1:
        trees.config->intfConfigDel(name);
        break;
      case 2:
        trees.status->intfStatusDel(name);
        trees.status->intfStatusIs(portDSFactory(name, {}));
        break;
      case 3:
        trees.status->defaultDSIs(choices_.oneIn(2) ? stale_.status->defaultDS() : nullptr);
        break;
      case 4:
        trees.config->serviceAclTypeVrfMapIs(name);
        break;
      case 5:
        trees.port->peerPathDelayDeq();
        break;
      case 6:
        trees.port->peerPathDelayEnq(1);
        break;
      case 7:
        victim_->unpublish(choices_.among(roots));
        break;
      case 8:
        victim_->publish(choices_.among(roots), choices_.oneIn(2) ? Vek::Flag::readOnlyProxy : 0);
        break;
      case 9:
        // The child is published as a root of its own, though its parent may be published as well.
        victim_->publish(trees.config->intfConfigIs(name));
        break;
      case 10:
        trees.port->peerPathDelayMetadataIs({nearZero(), nearZero()});
        for (unsigned count = choices_.below(6); count > 0; --count) {
          trees.port->peerPathDelayEnq(count);
        }
        break;
      default:
        // One watcher goes and one comes, so the count never falls below the four from the
        // constructor and there is always one to pop.
        watchers_.pop_back();  // its entity may die
        watch(trees.time);
    }
  }

  // On either side of it, where a queue's indexes wrap.
  U32 nearZero() { return choices_.below(8) - 4; }

  void checkRelay() {
    // Either side's input may give it something to answer, so both are drained until neither has
    // anything left.
    while (relay_->wantsToSend() || beyond_->wantsToSend()) {
      drain(*relay_, beyond_.ptr());
      drain(*beyond_, relay_.ptr());
    }
    require(relay_->isIdle() && relay_->errors() == 0, "the relay", relay_->lastError().c_str());
    require(beyond_->errors() == 0, "beyond the relay", beyond_->lastError().c_str());
    std::vector<Ptr<Vek::Entity>> sources = own_.roots();
    std::ranges::copy(stale_.roots(), std::back_inserter(sources));
    std::vector<Ptr<Vek::Entity>> copies;
    for (const Ptr<Vek::Entity>& source : sources) {
      // The identifier a source has on the relay, seen from the other side, finds its copy there.
      // The copies are gathered in the order of the sources, which the comparison relies on.
      const Vek::EntityId id = source->vekNboAttrLogSa(relay_->out())->entityId();
      copies.emplace_back(
          beyond_->reactor(Vek::EntityId::fromPeer(id.value()))->vekNotifierEntity());
    }
    const std::string difference =
        Soak::difference(Soak::snapshotOf(sources), Soak::snapshotOf(copies));
    require(difference.empty(), "equal copies beyond the relay:", difference.c_str());
  }

  // Comes first because members are initialized in this order, and `options` draws from it while
  // the streams are being made.
  Choices& choices_;
  bool reacts_ = false;
  bool hasRawBytes_ = false;  // which may begin a record that swallows the rest
  // The trees are declared before the watchers and the streams, so they are destroyed after both.
  Trees own_;
  Trees stale_;
  Ptr<ForeignMasterDS> lastMaster_;
  std::vector<Ptr<Vek::GenericIf>> watchers_;
  Ptr<Stream> victim_;
  Ptr<Stream> relay_;
  Ptr<Stream> beyond_ = Vek::make<Stream>();
};

}  // namespace
}  // namespace Fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fuzz::Choices choices(data, size);
  // The scene is a temporary and is gone by the end of this statement, before the choices it
  // refers to.
  Fuzz::Scene(choices).play();
  return 0;
}

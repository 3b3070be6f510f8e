#include "tests/soak/Simulation.h"

#include <Ptp/PortDS.h>
#include <Ptp/Status.h>
#include <Vek/Clock.h>

#include "tests/soak/EntityTypes.h"
#include "tests/soak/Guest.h"
#include "tests/soak/Report.h"

namespace Soak {
namespace {

using Vek::Entity;
using Vek::Ptr;

Network randomNetwork(Random& random, Variant variant) {
  const std::size_t hosts = (variant == Variant::longLine ? 4 : 2) + random.below(2);
  const std::size_t fixed = variant == Variant::lendingBoth ? 3
                            : variant == Variant::lending   ? 2
                                                            : 1;
  return {random, hosts, fixed + random.below(4), variant};
}

/// Such roots can have data sets in common, and so count as one tree.
bool sharesDataSets(const Entity& root) {
  return root.name().empty() || dynamic_cast<const Ptp::Status*>(&root);
}

/// The errors that the link's ends have been excused, which tell whether a difference was silent.
void requireEqual(Network& network, const Snapshot& left, const Snapshot& right, std::size_t link,
                  const char* when) {
  if (const std::string text = difference(left, right); !text.empty()) {
    const auto errors = [&](std::size_t side) {
      return network.isUp(link) ? network.end(link, side).errors() : 0;
    };
    throw Failure(Vek::format("hosts %zu and %zu differ%s (with %llu and %llu errors): ", link,
                              link + 1, when, errors(0), errors(1))
                      .c_str() +
                  text);
  }
}

void suspendedIs(Vek::StreamAdapter& adapter, bool suspended) {
  trace("%s %p", suspended ? "suspend" : "resume", adapter.rawNotifier());
  const U32 others = adapter.vek_bitSet() & ~Vek::Flag::sendSuspended;
  adapter.notificationFlagsIs(others | (suspended ? Vek::Flag::sendSuspended : 0));
}

}  // namespace

// Hears of the keys that a copy of a port status gains on the lender, and keeps the record that
// the lender has put back in place of one until the round ends.
class Simulation::Reclaimer : public Ptp::IntfStatus::Notifiee {
 public:
  Reclaimer(Simulation& simulation, std::size_t host) : host(host), simulation_(simulation) {}

  void onForeignMasterDS(const Ptr<Ptp::ForeignMasterDS>& key) override {
    if (key && notifier() && !simulation_.isFinishing_) {
      simulation_.reclaim(*this, key);
    }
  }

  const std::size_t host;
  Ptr<Ptp::ForeignMasterDS> kept;  // put back, and to be a key still once the round has drained

 private:
  Simulation& simulation_;
};

Simulation::Simulation(Random& random, Variant variant)
    : random_(random),
      reactions_(random.branch(0x5265616374696f6e)),
      variant_(variant),
      network_(randomNetwork(random_, variant)),
      editors_(network_.hostCount(),
               Editor(random_, variant == Variant::unknownEnums, variant == Variant::churning)),
      hasWritten_(network_.hostCount()) {
  network_.mayAsk = [this](std::size_t link, std::size_t side, Entity& entity) {
    return mayAsk(link, side, entity);
  };
  if (variant == Variant::lending || variant == Variant::lendingBoth) {
    network_.onCopy = [this](std::size_t host, Entity& copy) { watchCopy(host, copy); };
  }
  for (std::size_t host = 0; variant == Variant::writingWatcher && host < editors_.size(); ++host) {
    editors_[host].longerKeysIs(
        [this, host](const Entity& entity) { return meetsOnlyARefusal(host, entity); });
    editors_[host].isRefusedIs([this, host] { return isWatcher(host); });
  }
}

void Simulation::run() {
  Vek::nowIs(0);
  createRoots();
  playRound(true);
  for (U32 rounds = 1 + random_.below(6); rounds > 0 && !hasFrozen_ && !hasOwnInOthers_; --rounds) {
    if (!lent_ && random_.oneIn(3)) {  // a guest round would give all roots one source
      playGuestRound();
      continue;
    }
    const bool byTree = !random_.oneIn(3);
    chooseSources();
    shareOutEntities(byTree);
    playRound(byTree);
  }
}

// All start on one host, unless they can share nothing. No link is up yet. In the variants that
// lend, the first is a status, and the last a port or a foreign master record of another host's,
// or the last two a port and a record of one other host's, which the status's source may put in
// its tree.
void Simulation::createRoots() {
  const std::size_t home = random_.below(network_.hostCount());
  const std::size_t roots = network_.rootCount();
  std::size_t lender = home;
  if (variant_ == Variant::lending || variant_ == Variant::lendingBoth) {
    lent_ = roots - (variant_ == Variant::lendingBoth ? 2 : 1);
    lender = (home + 1 + random_.below(network_.hostCount() - 1)) % network_.hostCount();
    trace("host %zu lends root %zu", lender, *lent_);
  }
  for (std::size_t root = 0; root < roots; ++root) {
    const Vek::Name name = Vek::format("root%zu", root);
    Ptr<Entity> entity;
    if (lent_ && root == 0) {
      entity = Ptp::statusFactory(name);
    } else if (isLent(root)) {
      const bool isRecord = variant_ == Variant::lendingBoth ? root != *lent_ : random_.oneIn(2);
      entity = isRecord ? Ptr<Entity>(Ptp::foreignMasterDSFactory())
                        : Ptp::portDSFactory(Lorvan::IntfId("Lent"), {});
      editors_[lender].change(*entity);
    } else {
      entity = editors_[home].newRoot(name);
    }
    const std::size_t host = isLent(root)              ? lender
                             : sharesDataSets(*entity) ? home
                                                       : random_.below(network_.hostCount());
    network_.roots(host)[root] = entity;
    network_.sourceIs(root, host);
    editors_[host].mayChange(*entity);
  }
  if (variant_ == Variant::bulkRemovals || variant_ == Variant::resends) {
    for (std::size_t host = 0; host < network_.hostCount(); ++host) {
      fillCollections(host);
    }
  }
}

// Beyond every bound that a stream keeps of a collection: the members that an arriving copy may
// remove, and those of a queue that a request is answered with in full.
void Simulation::fillCollections(std::size_t host) {
  for (const Description& item : entitiesOf(network_.roots(host))) {
    if (!item.entity->parent() || dynamic_cast<const Ptp::PortDS*>(item.entity)) {
      editors_[host].fill(*item.entity, random_.oneOf({65, 100, 200}));
    }
  }
}

// Where a host lends a record, the sources stay: each root is then still introduced by its own
// source, since no link is cut in those rounds, and the lender may unpublish the record.
void Simulation::chooseSources() {
  if (lent_) {
    return;
  }
  const std::size_t common = random_.below(network_.hostCount());
  const bool allAtOne = random_.oneIn(2);
  for (std::size_t root = 0; root < network_.roots(0).size(); ++root) {
    const bool isCommon = allAtOne || sharesDataSets(*network_.roots(0)[root]);
    network_.sourceIs(root, isCommon ? common : random_.below(network_.hostCount()));
  }
}

// The writer of an entity in a round with a writer for each tree. What another's status has made
// from a lent record, or keyed by it, the lender writes, in its copy of that tree.
std::size_t Simulation::sourceOf(std::size_t host, const Description& item) {
  for (std::size_t root = lent_.value_or(network_.rootCount()); root < network_.rootCount();
       ++root) {
    const Entity* const lent = network_.roots(host)[root].ptr();
    if (lent && (item.entity == lent || names(*item.entity, *lent))) {
      return network_.source(root);
    }
  }
  return network_.source(item.root);
}

// A writer follows from the description, because entities that are described alike cannot be paired
// between hosts.
void Simulation::shareOutEntities(bool byTree) {
  const U64 salt = random_.bits();
  const bool allHeld = random_.oneIn(3);
  for (std::size_t host = 0; host < network_.hostCount(); ++host) {
    for (const Description& item : snapshots_[host]) {
      const auto lot = [&] {
        return Vek::vekHashU32(salt + Vek::String8(item.paths + item.state).hash());
      };
      if (host == (byTree ? sourceOf(host, item) : lot() % network_.hostCount())) {
        editors_[host].mayChange(*item.entity);
      }
      if (allHeld) {
        editors_[host].hold(*item.entity);
      }
      if (!item.entity->parent()) {
        editors_[host].mayReferTo(*item.entity);
      }
    }
  }
}

void Simulation::playRound(bool byTree) {
  trace("round with a writer for each %s", byTree ? "tree" : "entity");
  round_ = byTree ? Round::byTree : Round::byEntity;
  const U32 changeOdds = random_.oneOf({2, 2, 4, 12});
  // A lender writes to its copy of another's tree, and a new link or a resumed adapter would
  // bring the source's state.
  const U32 cutOdds = byTree && !lent_ ? random_.oneOf({0, 0, 30, 150}) : 0;
  const U32 suspendOdds = byTree && !lent_ ? random_.oneOf({0, 0, 15, 80}) : 0;
  const U32 unpublishOdds = lent_ ? random_.oneOf({15, 80}) : random_.oneOf({0, 0, 15, 80});
  U32 stalledEnds = 0;
  for (U32 steps = random_.oneOf({10, 60, 300, 600}); steps > 0; --steps) {
    const std::size_t link = random_.below(network_.linkCount());
    const std::size_t side = random_.below(2);
    if (random_.oneIn(60)) {
      stalledEnds = random_.oneIn(2) ? 0 : random_.below(16);
    }
    if (lent_ && random_.oneIn(40)) {
      borrowLent();
    } else if (random_.oneIn(changeOdds)) {
      change(byTree && !lent_);
    } else if (random_.oneIn(network_.isUp(link) ? cutOdds : 8)) {
      cutOrConnect(link);
    } else if (network_.isUp(link) && random_.oneIn(suspendOdds)) {
      suspendOrResume(link);
    } else if (network_.isUp(link) && random_.oneIn(unpublishOdds)) {
      unpublishOrPublish(link);
    } else if (network_.isUp(link) && (stalledEnds >> (2 * link + side) & 1) == 0) {
      moveBytes(link, side);
    }
  }
  // Rounds with lent records may end in a finish too, the records' releases crossing what names
  // them; the lender's observers keep still meanwhile, since what it writes after the finish need
  // not be sent.
  if ((variant_ == Variant::finishing || lent_) && random_.oneIn(2) && !flowsAgainstASource()) {
    finishLinks(byTree);
  }
  settle();
  requireReclaimsKept();
  requireEqualState();
  requireNoEchoes();
}

bool Simulation::isLent(std::size_t root) const { return lent_ && root >= *lent_; }

// One of the lent roots; with one, no number is drawn.
std::size_t Simulation::anyLent() {
  const std::size_t count = network_.rootCount() - *lent_;
  return *lent_ + (count > 1 ? random_.below(count) : 0);
}

// The status's source puts its copy of the lent record in its tree, in what it may change: a port
// status made from the port, or a port status's foreign masters keyed by the record. Its lender
// writes that port status from the next round on.
void Simulation::borrowLent() {
  const std::size_t host = network_.source(0);
  Editor& editor = editors_[host];
  const std::size_t root = anyLent();
  const Ptr<Entity> lent = network_.roots(host)[root];
  const auto status = Vek::dynamicCast<Ptp::Status>(network_.roots(host)[0]);
  if (host == network_.source(root) || !lent || !status || !editor.isChangeable(*status)) {
    return;
  }
  if (const auto port = Vek::dynamicCast<const Ptp::PortDS>(lent)) {
    if (status->intfStatus(port->intf())) {
      return;
    }
    trace("host %zu makes a port status from the lent port", host);
    editor.mayChange(*status->intfStatusIs(port));
  } else if (const auto master = Vek::dynamicCast<Ptp::ForeignMasterDS>(lent)) {
    std::vector<Ptr<Ptp::IntfStatus>> ports;
    for (auto at = status->intfStatusIterator(); at; ++at) {
      if (editor.isChangeable(*at)) {
        ports.emplace_back(at.ptr());
      }
    }
    if (ports.empty()) {
      return;
    }
    const Ptr<Ptp::IntfStatus>& port = random_.among(ports);
    trace("host %zu keys the port status %p by the lent record", host, port.ptr());
    port->foreignMasterDSIs(master, random_.oneIn(2));
  }
  hasWritten_[host] = true;
  network_.noteChange(false);
}

// The lender watches about half of its copies of port statuses, if it lends a record that can key
// them. Its choices come from a source of their own, so that a run's other choices stay as they
// would be without them, until it first writes.
void Simulation::watchCopy(std::size_t host, Entity& copy) {
  const auto status = dynamic_cast<Ptp::IntfStatus*>(&copy);
  bool lendsRecord = false;
  for (std::size_t root = *lent_; root < network_.rootCount(); ++root) {
    lendsRecord = lendsRecord ||
                  (network_.source(root) == host &&
                   dynamic_cast<const Ptp::ForeignMasterDS*>(network_.roots(host)[root].ptr()));
  }
  if (!status || !lendsRecord || !reactions_.oneIn(2)) {
    return;
  }
  std::erase_if(reclaimers_, [](const Ptr<Entity::NotifieeConst>& reclaimer) {
    return !reclaimer->rawNotifier();
  });
  const auto reclaimer = Vek::make<Reclaimer>(*this, host);
  reclaimer->isWeakReferenceIs(true);
  reclaimer->notifierIs(status);
  reclaimer->isRegisteredNotifieeIs(true);
  reclaimers_.emplace_back(reclaimer);
}

// A key that the lender's copy of a port status gains while the lender writes that port status, and
// that is not its record, such as the peer's copy named anew in the record's place: now and then
// the lender puts its record back with the key's value, at once, or first removes the record if it
// is there and puts it in anew. That is a change of the lender's like any other, and since it
// writes that port status alone until the next drain, no other host writes it meanwhile: so the
// record stays a key, unless the lender's editor or another key that comes later changes the map
// again. What its own editor sets it leaves be.
void Simulation::reclaim(Reclaimer& reclaimer, const Ptr<Ptp::ForeignMasterDS>& key) {
  if (isReclaiming_) {
    return;
  }
  const Ptr<Ptp::IntfStatus> held = reclaimer.notifier();
  Ptp::IntfStatus& status = *held;
  const std::size_t host = reclaimer.host;
  if (removes(host, status)) {
    return;
  }
  Ptr<Ptp::ForeignMasterDS> own;
  for (std::size_t root = *lent_; root < network_.rootCount(); ++root) {
    if (network_.source(root) == host) {
      if (auto record = Vek::dynamicCast<Ptp::ForeignMasterDS>(network_.roots(host)[root])) {
        own = std::move(record);
      }
    }
  }
  if (isEditing_ || key != own) {
    reclaimer.kept = nullptr;
  }
  bool isKey = false;
  for (auto member = status.foreignMasterDSIterator(); member; ++member) {
    isKey = isKey || member->fwkKey() == key;
  }
  if (isEditing_ || !own || key == own || !isKey || !editors_[host].isChangeable(status) ||
      !reactions_.oneIn(2)) {
    return;
  }
  trace("host %zu puts its record back in place of a key of the port status %p", host, &status);
  const bool value = status.foreignMasterDS(key);
  bool isOwnAsIs = false;
  for (auto member = status.foreignMasterDSIterator(); member; ++member) {
    isOwnAsIs = isOwnAsIs || (member->fwkKey() == own && member->value() == value);
  }
  const bool isAnew = reactions_.oneIn(2);
  isReclaiming_ = true;
  status.foreignMasterDSDel(key);
  if (isAnew) {
    status.foreignMasterDSDel(own);
  }
  status.foreignMasterDSIs(own, value);
  isReclaiming_ = false;
  // A set that finds the record a key with that value already changes nothing, so it stands against
  // nothing: a state of the peer's that arrives may still take the record out, which the lender
  // then hears of. Put in anew, the record is a change of the lender's either way.
  reclaimer.kept = isOwnAsIs && !isAnew ? nullptr : own;
  hasWritten_[host] = true;
  network_.noteChange(false);
}

// Now and then the lender removes the port status instead, as a key leaves it or comes, if it
// writes both the port status and the status that holds it: that is a change of the lender's like
// any other, and the stream may be in the midst of the port status's map.
bool Simulation::removes(std::size_t host, Ptp::IntfStatus& status) {
  const Ptr<Ptp::Status> parent = Vek::dynamicCast<Ptp::Status>(status.parent());
  if (isEditing_ || !parent || !editors_[host].isChangeable(*parent) ||
      !editors_[host].isChangeable(status) || !reactions_.oneIn(8)) {
    return false;
  }
  trace("host %zu removes the port status %p as its keys change", host, &status);
  parent->intfStatusDel(status.fwkKey());
  hasWritten_[host] = true;
  network_.noteChange(false);
  return true;
}

// A record that the lender has put back, in a port status that is still in its copy of the tree.
void Simulation::requireReclaimsKept() {
  for (const Ptr<Entity::NotifieeConst>& each : reclaimers_) {
    auto& reclaimer = static_cast<Reclaimer&>(*each);
    const Ptr<Ptp::IntfStatus> status = reclaimer.notifier();
    const Ptr<Ptp::ForeignMasterDS> kept = std::exchange(reclaimer.kept, nullptr);
    if (!kept || !status || status->parent().ptr() != network_.roots(reclaimer.host)[0].ptr()) {
      continue;
    }
    bool isKey = false;
    for (auto member = status->foreignMasterDSIterator(); member; ++member) {
      isKey = isKey || member->fwkKey() == kept;
    }
    if (!isKey) {
      throw Failure(
          Vek::format("host %zu lost the record that it put back in a port status", reclaimer.host)
              .c_str());
    }
  }
}

// A relay keeps the promise of a finish if it finishes its streams from its sources first. A root
// whose source has moved since its link came up may still flow towards that source, and then no
// order serves both ways: a relay in between may finish with its copy partial, which is then
// never told whole.
bool Simulation::flowsAgainstASource() const {
  for (std::size_t link = 0; link < network_.linkCount(); ++link) {
    for (std::size_t root = 0; network_.isUp(link) && root < network_.rootCount(); ++root) {
      if (network_.isOfferedAgainstSource(link, root)) {
        return true;
      }
    }
  }
  return false;
}

// The changes are made before any end learns of the finish, so they must all be sent. A relay that
// finishes its stream towards the source first, and the next one once that has closed, passes them
// all on; one that finishes both at once may keep the latest to itself, but its neighbours get
// everything from the source.
void Simulation::finishLinks(bool byTree) {
  for (std::size_t link = 0; link < network_.linkCount(); ++link) {
    if (!network_.isUp(link)) {
      cutOrConnect(link);
    }
    for (std::size_t root = 0; root < network_.rootCount(); ++root) {
      if (!network_.isPublished(link, root)) {
        network_.publishedIs(link, root, true);
      }
    }
  }
  while (!suspended_.empty()) {
    resumeOne();
  }
  const Ptr<Entity> overlong = byTree && random_.oneIn(8) ? writeOverlong() : nullptr;
  const std::size_t source = network_.source(0);
  bool oneSource = byTree;
  for (std::size_t root = 0; root < network_.rootCount(); ++root) {
    oneSource = oneSource && network_.source(root) == source;
  }
  const bool inTurn = network_.linkCount() == 1 || (oneSource && random_.oneIn(2));
  trace("finish %s", inTurn ? "outward from the source" : "all at once");
  isFinishing_ = true;
  finishUpLinks(source, inTurn, [&](std::size_t link) {
    return inTurn || (oneSource && (link == source || link + 1 == source));
  });
  isFinishing_ = false;
  cutUpLinks();
  if (overlong) {
    const std::size_t host = network_.source(0);
    editors_[host].overlongIs(*overlong, false);  // as a daemon does that has been told
    hasWritten_[host] = true;
    network_.noteChange(true);
    network_.expectsTooLongIs(false);
  }
}

// Finishes the links that are up, in turns outward from the host `origin`, each turn once the
// links of the one before have closed, or all at once. The copies at the ends of a
// link that `isComparable` names are alike, unless the link has ended owing a change.
void Simulation::finishUpLinks(std::size_t origin, bool inTurn,
                               const std::function<bool(std::size_t link)>& isComparable) {
  const auto distance = [&](std::size_t link) {
    return !inTurn ? 0 : link >= origin ? link - origin : origin - 1 - link;
  };
  for (std::size_t turn = 0; turn < network_.linkCount(); ++turn) {
    for (std::size_t link = 0; link < network_.linkCount(); ++link) {
      if (network_.isUp(link) && distance(link) == turn) {
        network_.end(link, random_.below(2)).finish();
      }
    }
    network_.drain();
  }
  for (std::size_t link = 0; link < network_.linkCount(); ++link) {
    if (!network_.isUp(link)) {
      continue;
    }
    for (const std::size_t side : {0, 1}) {
      if (network_.end(link, side).isOpen()) {
        throw Failure(Vek::format("link %zu stays open after a finish", link).c_str());
      }
    }
    if (network_.hasOwed(link)) {
      trace("link %zu has ended owing a change", link);
    } else if (isComparable(link)) {
      requireEqual(network_, snapshotOf(network_.roots(link)), snapshotOf(network_.roots(link + 1)),
                   link, " after a finish");
    }
  }
}

void Simulation::cutUpLinks() {
  for (std::size_t link = 0; link < network_.linkCount(); ++link) {
    if (network_.isUp(link)) {
      network_.cut(link);
    }
  }
}

// Just before the finish, the source gives an entity a change that no record can carry. Each of its
// streams reports that, and then that it ends owing the change. Its peers keep what they had.
Ptr<Entity> Simulation::writeOverlong() {
  const std::size_t host = network_.source(0);
  for (std::size_t root = 0; root < network_.rootCount(); ++root) {
    if (network_.source(root) != host) {
      continue;
    }
    for (const Description& item : snapshotOf({network_.roots(host)[root]})) {
      network_.expectsTooLongIs(true);
      if (editors_[host].overlongIs(*item.entity, true)) {
        hasWritten_[host] = true;
        network_.noteChange(true);
        return Ptr<Entity>(item.entity);
      }
      network_.expectsTooLongIs(false);
    }
  }
  return nullptr;
}

// All trees come from one source, over the guest's near link and maybe far ones before that. The
// source changes only while nothing can reach it, except that it may add children.
void Simulation::playGuestRound() {
  const std::size_t hosts = network_.hostCount();
  const std::size_t source = random_.below(hosts);
  const std::size_t host = (source + 1 + random_.below(hosts - 1)) % hosts;
  const std::size_t near = host > source ? host - 1 : host;
  const bool sourceMovesOn = random_.oneIn(2);
  const bool sourceGrows = random_.oneIn(4);
  trace("round with the guest %zu of source %zu", host, source);
  round_ = Round::guest;
  guestAndSource_ = {host, source};

  for (std::size_t root = 0; root < network_.rootCount(); ++root) {
    network_.sourceIs(root, source);
  }
  for (std::size_t link = 0; link < network_.linkCount(); ++link) {
    if (sourceMovesOn || random_.oneIn(2) || network_.refusesTowards(link, source)) {
      network_.cut(link);
    }
  }
  if (sourceMovesOn) {
    shareOutEntities(true);
    for (U32 changes = random_.oneOf({3, 20}); changes > 0; --changes) {
      change(true);
    }
    editors_[source].forgetAll();
  }
  network_.noteChange(false);
  hasWritten_[host] = hasWritten_[source] = true;

  Guest guest(random_, editors_[host], sourceGrows, variant_ == Variant::bulkRemovals,
              variant_ == Variant::puttingBack);
  guest.rememberSource(entitiesOf(network_.roots(source)));
  // Each far link has either stayed up or handed over since, so no take-over is still to come.
  std::vector<bool> stays(network_.linkCount());
  for (std::size_t link = 0; link < network_.linkCount(); ++link) {
    stays[link] = network_.isUp(link);
  }
  const auto isFar = [&](std::size_t link) {
    return link != near && link >= std::min(host, source) && link < std::max(host, source);
  };
  const auto farHasHandedOver = [&](bool byStaying) {
    for (std::size_t link = 0; link < network_.linkCount(); ++link) {
      if (isFar(link) && !stays[link] && (byStaying || !network_.hasHandedOver(link))) {
        return false;
      }
    }
    return true;
  };
  network_.onCopy = [&](std::size_t receiver, Entity& copy) {
    if (farHasHandedOver(false)) {
      guest.expectWritesToLast();
    }
    if (receiver == host) {
      guest.meet(copy);
    }
  };
  if (farHasHandedOver(true) && network_.isUp(near)) {
    guest.expectWritesToLast();
  }
  if (network_.isUp(near)) {
    const Snapshot held = entitiesOf(network_.roots(host));
    for (const Description& item : held) {
      editors_[host].hold(*item.entity);
    }
    for (const Description& item : held) {
      guest.meet(*item.entity);
    }
  }

  const std::size_t guestSide = host == near ? 0 : 1;  // of the near link
  // In the variant that churns, the guest's own end stalls now and then, so that what it owes is
  // still owed as a state comes to it anew.
  const bool mayStall = variant_ == Variant::churning;
  bool isStalled = false;
  const U32 changeOdds = random_.oneOf({2, 4, 12, 0});
  // In the variant that finishes, the finish comes at the end, or soon after a relay has offered
  // the guest a state that it passes on, while offers of the guest's may cross it; but only once
  // the source's state has reached the guest's neighbour, or the finish would keep it from the
  // guest, who would go on writing to copies that the source has left behind.
  const bool mayFinish = variant_ == Variant::finishing && random_.oneIn(2);
  // Before such a finish the neighbour may let go of roots that it offers the guest, and offer
  // them again: a record of the guest's that names one then crosses its release, and the guest
  // sends the references again, in a state of its own tree, as the neighbour's copy of that tree
  // may be arriving anew from the source.
  // What the guest writes to a copy that has left its stream need not reach the source, and a
  // copy that comes anew brings the source's values: only the roots that stay are checked.
  const U32 unpublishOdds = mayFinish ? random_.oneOf({15, 80}) : 0;
  std::vector<bool> letGo(network_.rootCount());
  const auto stayed = [&](const Snapshot& snapshot) {
    Network::Roots roots = network_.roots(host);
    for (std::size_t root = 0; root < roots.size(); ++root) {
      roots[root] = letGo[root] ? nullptr : roots[root];
    }
    const Snapshot kept = entitiesOf(roots);
    Snapshot checked = snapshot;
    std::erase_if(checked, [&](const Description& item) {
      return std::ranges::count(kept, item.entity, &Description::entity) == 0;
    });
    return checked;
  };
  const auto farIsIdle = [&] {
    for (std::size_t link = 0; link < network_.linkCount(); ++link) {
      if (isFar(link) && network_.isUp(link) &&
          !(network_.end(link, 0).isDrained() && network_.end(link, 1).isDrained())) {
        return false;
      }
    }
    return true;
  };
  std::optional<U32> stepsToFinish;
  bool holdsNear = false;
  // Once the guest's record has crossed a release, the finish waits until the guest has offered
  // its state again, so that what it writes then follows that state.
  std::optional<std::size_t> offersBefore;
  for (U32 steps = random_.oneOf({60, 300}); steps > 0 && stepsToFinish != 0; --steps) {
    // A take-over hands no copy to the entity handler: once its roots are whole, what the guest
    // writes must stand against any state that arrives, but for the children that it makes or
    // removes before the neighbour has handed it the state that passes the take-over on.
    if (network_.isUp(near) && farHasHandedOver(false)) {
      guest.expectWritesToLast(network_.end(near, 1 - guestSide).hasDeliveredPassedOn());
    }
    if (stepsToFinish) {
      --*stepsToFinish;
    } else if (mayFinish && network_.isUp(near) && farIsIdle() &&
               network_.end(near, 1 - guestSide).passedOn() != 0 &&
               (!offersBefore || network_.end(near, guestSide).againCount() > *offersBefore)) {
      // After a crossing, at once: what the guest writes then follows its state on the wire, and
      // the neighbour reads both only after the finish.
      stepsToFinish = offersBefore ? 0 : random_.below(4);
    }
    const std::size_t link = random_.below(network_.linkCount());
    isStalled = mayStall && (random_.oneIn(20) ? !isStalled : isStalled);
    if (random_.oneIn(changeOdds)) {
      awaitAnswers();
      guest.changeSomething();
      mayBeRefused_ = mayBeRefused_ || isWatcher(host);
    } else if (sourceGrows && random_.oneIn(30)) {
      editors_[source].addChild(*random_.among(network_.roots(source)));
    } else if (link == near && network_.isUp(near) && random_.oneIn(unpublishOdds)) {
      unpublishOrPublish(near);
      for (std::size_t root = 0; root < network_.rootCount(); ++root) {
        letGo[root] = letGo[root] || !network_.isPublished(near, root);
      }
      hasOwnInOthers_ = hasOwnInOthers_ || std::ranges::find(letGo, true) != letGo.end();
    } else if (network_.isUp(link)) {
      holdsNear = holdsNear && !farIsIdle();
      if (const std::size_t side = random_.below(2);
          (!isStalled || link + side != host) && (link != near || !holdsNear)) {
        moveBytes(link, side);
      }
    } else if (random_.oneIn(4) && (link != near || !sourceMovesOn || farHasHandedOver(false))) {
      // The near link then waits until the source's state has reached the neighbour, so that
      // the neighbour passes it on while the release and the guest's record cross.
      holdsNear = isFar(link) && network_.isUp(near) && random_.oneIn(unpublishOdds == 0 ? 0 : 2) &&
                  crossRelease(guest, near);
      if (holdsNear) {
        offersBefore = network_.end(near, guestSide).againCount();
      }
      network_.connect(link);
    }
  }
  network_.onCopy = nullptr;
  // A host that has published read-only what the guest writes to refuses it. That may be any host
  // that the writes reach, over links that stay up from an earlier round too, and not only the
  // source: so an end that publishes read-only towards the guest makes all its writes a watcher's.
  bool isWatcher = false;
  for (std::size_t link = 0; link < network_.linkCount(); ++link) {
    const std::size_t far = host > link ? 0 : 1;
    const U32 flags = network_.isUp(link) ? network_.end(link, far).options().publishFlags : 0;
    isWatcher = isWatcher || (flags & Vek::Flag::readOnlyProxy) != 0;
  }
  // A finish goes outward from the guest, so that each relay has passed on all of its writes before
  // it finishes the next link; the source's state has reached them all before, so the copies from
  // the guest to the source are alike after it. The links that come up again hand the guest the
  // source's trees anew, so its writes are read as the finish has left them.
  const bool finishes = mayFinish && farIsIdle();
  if (finishes) {
    // What the neighbour has let go it offers again, so that the copies can be compared.
    for (std::size_t root = 0; network_.isUp(near) && root < network_.rootCount(); ++root) {
      if (!network_.isPublished(near, root)) {
        network_.publishedIs(near, root, true);
      }
    }
    // As it finishes, the guest writes to what its neighbour offered it last, if it holds that: a
    // burst of changes, as a daemon makes that refreshes a port's whole status.
    if (network_.isUp(near)) {
      const Vek::EntityId offered = network_.end(near, 1 - guestSide).lastPassedOn();
      Vek::StreamAdapter* const copy =
          offered.isReserved()
              ? nullptr
              : network_.end(near, guestSide).reactor(Vek::EntityId::fromPeer(offered.value()));
      const Ptr<Entity> entity(copy ? copy->vekNotifierEntity() : nullptr);
      for (U32 changes = entity ? random_.oneOf({1, 8, 30}) : 0; changes > 0; --changes) {
        guest.change(*entity);
      }
    }
    trace("%s", "finish outward from the guest");
    guest.stop();
    finishUpLinks(host, true, [&](std::size_t link) { return link == near || isFar(link); });
    if (!isWatcher) {
      guest.requireWritesKept(stayed(snapshotOf(network_.roots(host))));
    }
    cutUpLinks();
  }
  settle();
  requireEqualState();
  if (!isWatcher && !finishes) {
    guest.requireWritesKept(stayed(snapshots_[host]));
  }
  guest.requireRestKept(snapshots_[source]);
  requireNoEchoes();
}

// As a far link comes up, so that the neighbour's copy of the guest's status may arrive anew from
// the source and be passed on, the neighbour lends the guest a data set; the guest's status refers
// to its copy, and the neighbour lets the data set go at once. The guest's record crosses the
// release, and the guest sends what names its copy, now its own, again in a state of the status,
// which may cross the neighbour's.
bool Simulation::crossRelease(Guest& writer, std::size_t near) {
  const std::size_t host = guestAndSource_[0];
  const Network::Roots& roots = network_.roots(host);
  std::vector<std::size_t> statuses;
  for (std::size_t root = 0; root < roots.size(); ++root) {
    const auto status = Vek::dynamicCast<Ptp::Status>(roots[root]);
    if (status && network_.isOfferedAgainstSource(near, root) &&
        editors_[host].isChangeable(*status)) {
      statuses.push_back(root);
    }
  }
  if (statuses.empty()) {
    return false;
  }
  const std::size_t root = random_.among(statuses);
  const auto status = Vek::dynamicCast<Ptp::Status>(roots[root]);
  // While nothing reaches it, the source changes those statuses, so that the states that come from
  // it differ from the guest's.
  const std::size_t source = guestAndSource_[1];
  if ((source == 0 || !network_.isUp(source - 1)) &&
      (source == network_.linkCount() || !network_.isUp(source))) {
    Editor& editor = editors_[source];
    for (const std::size_t each : statuses) {
      editor.mayChange(*network_.roots(source)[each]);
      for (U32 changes = random_.oneOf({1, 4, 12}); changes > 0; --changes) {
        editor.change(*network_.roots(source)[each]);
      }
    }
    editor.forgetAll();
    writer.rememberSource(entitiesOf(network_.roots(source)));
  }
  const std::size_t side = host == near ? 0 : 1;
  Endpoint& guest = network_.end(near, side);
  Endpoint& neighbour = network_.end(near, 1 - side);
  const Ptr<Ptp::DefaultDS> lent = Ptp::defaultDSFactory();
  neighbour.publish(lent);
  neighbour.send(Endpoint::everything);
  neighbour.deliver(guest, Endpoint::everything);
  const Ptr<Vek::StreamAdapter> adapter = lent->vekNboAttrLogSa(neighbour.out());
  const Vek::StreamAdapter* copy =
      adapter ? guest.reactor(Vek::EntityId::fromPeer(adapter->entityId().value())) : nullptr;
  const Ptr<const Ptp::DefaultDS> borrowed(
      dynamic_cast<const Ptp::DefaultDS*>(copy ? copy->vekNotifierEntity() : nullptr));
  if (borrowed) {
    trace("%s", "the guest's status refers to a lent data set as it leaves");
    writer.write([&] { status->defaultDSIs(borrowed); });
    guest.send(Endpoint::everything);
    hasOwnInOthers_ = true;
  }
  neighbour.unpublish(lent);
  return borrowed != nullptr;
}

void Simulation::change(bool bySource) {
  const std::size_t host = random_.below(network_.hostCount());
  awaitAnswers();
  trace("host %zu changes", host);
  Vek::nowIs(random_.below(200));
  isEditing_ = true;
  const bool hasChanged = editors_[host].changeSomething();
  isEditing_ = false;
  if (hasChanged) {
    hasWritten_[host] = true;
    network_.noteChange(bySource);
    mayBeRefused_ = mayBeRefused_ || isWatcher(host);
  }
}

// A host that refuses a watcher's write answers with its own values, and so writes too, from the
// moment that the write arrives until its answer is back. The stream does not arbitrate between two
// writers, so a watcher waits for the answers before it writes again. It cannot wait only once a
// refusal is reported: its later writes, made before its first one has arrived, would cross the
// answer to that one. So after each write that may be refused, everything drains first; a change
// is one write, as such a host makes no child anew under the key that it has just removed. A drain
// needs every adapter resumed, as at the end of a round: the peer of one that is suspended while
// its state is on the way holds its own changes until that state ends.
void Simulation::awaitAnswers() {
  if (network_.answersRefusal() || mayBeRefused_) {
    while (!suspended_.empty()) {
      resumeOne();
    }
    trace("%s", "drain for the answers to a refused write");
    network_.drain();
  }
  mayBeRefused_ = false;
}

// Whether a link that is up publishes read-only towards the host. Only an end that faces higher
// hosts does, so the host lies behind it if it is higher. It may write to copies that the end's
// host has published, or to entities that are on their way there.
bool Simulation::isWatcher(std::size_t host) {
  for (std::size_t link = 0; link < host && link < network_.linkCount(); ++link) {
    if (network_.isUp(link) &&
        (network_.end(link, 0).options().publishFlags & Vek::Flag::readOnlyProxy) != 0) {
      return true;
    }
  }
  return false;
}

// A key that names no enumerator is refused wherever it arrives. At the end of the line, a host's
// write to a copy of a tree from elsewhere, which its one peer publishes to it read-only, reaches
// only that peer, which answers it with the collection, and so brings the copy back.
bool Simulation::meetsOnlyARefusal(std::size_t host, const Entity& entity) {
  const std::size_t link = host - 1;
  if (host == 0 || host + 1 != network_.hostCount() || !network_.isUp(link)) {
    return false;
  }
  const Entity* root = &entity;
  while (root->parent()) {
    root = root->parent().ptr();
  }
  const auto& roots = network_.roots(host);
  const auto at =
      std::ranges::find(roots, root, [](const Ptr<Entity>& each) { return each.ptr(); });
  const Entity* sender = network_.senderOf(link, 1, const_cast<Entity&>(entity));
  const auto adapter = sender ? sender->vekNboAttrLogSa(network_.end(link, 0).out()) : nullptr;
  return at != roots.end() && network_.source(std::size_t(at - roots.begin())) != host && adapter &&
         adapter->hasAnyFlag(Vek::Flag::readOnlyProxy);
}

void Simulation::moveBytes(std::size_t link, std::size_t side) {
  const auto slice = [this] {
    return random_.oneIn(2) ? Endpoint::everything : random_.below(random_.oneOf({4, 40, 200}));
  };
  network_.end(link, side).send(slice());
  network_.end(link, side).deliver(network_.end(link, 1 - side), slice());
}

// The answer to a refused write brings the watcher's copy back only while the refusing end stays:
// a cut would leave the answer and the watcher's later write crossing as two writers.
void Simulation::cutOrConnect(std::size_t link) {
  if (network_.isUp(link)) {
    awaitAnswers();
    network_.cut(link);
    return;
  }
  network_.connect(link);
  for (std::size_t root = 0; root < network_.roots(0).size(); ++root) {
    hasWritten_[network_.source(root)] = true;
  }
}

// Only adapters that lead away from the writer: the others would send it their older state.
void Simulation::suspendOrResume(std::size_t link) {
  if (!suspended_.empty() && random_.oneIn(2)) {
    resumeOne();
    return;
  }
  const std::size_t side = random_.below(2);
  const Snapshot snapshot = entitiesOf(network_.roots(link + side));
  if (snapshot.empty()) {
    return;
  }
  const Description& item = random_.among(snapshot);
  const Ptr<Vek::StreamAdapter> adapter =
      item.entity->vekNboAttrLogSa(network_.end(link, side).out());
  if (adapter && network_.sourceSide(link, item.root) == side) {
    suspendedIs(*adapter, true);
    suspended_.push_back(adapter);
    hasWritten_[link + side] = true;
  }
}

void Simulation::resumeOne() {
  std::swap(random_.among(suspended_), suspended_.back());
  suspendedIs(*suspended_.back(), false);
  suspended_.pop_back();
}

// An entity leaves with the trees of the side that has introduced it, whatever the other's refer
// to.
void Simulation::unpublishOrPublish(std::size_t link) {
  const std::size_t root =
      lent_ && random_.oneIn(2) ? anyLent() : random_.below(network_.rootCount());
  // In a guest round, a root that shares nothing may leave while the guest offers its own: a status
  // of the guest's may have a port status built from it.
  const bool alone =
      round_ == Round::guest && !sharesDataSets(*network_.roots(network_.source(root))[root]);
  for (std::size_t other = 0; other < network_.rootCount(); ++other) {
    const Entity& entity = *network_.roots(network_.source(other))[other];
    if ((other == root || (!alone && sharesDataSets(entity))) &&
        !network_.isOfferedBySource(link, other)) {
      return;
    }
  }
  const bool isUnpublished = network_.isPublished(link, root);
  network_.publishedIs(link, root, !isUnpublished);
  const std::size_t source = network_.source(root);
  // The host at the link's end changes what it offers there. The peer may answer a release with
  // the state of its trees that name the entity, which a relay passes on to the hosts behind it.
  hasWritten_[source] = hasWritten_[link + network_.sourceSide(link, root)] = true;
  // In a guest round the source writes nothing.
  if (isUnpublished && round_ != Round::guest && random_.oneIn(2)) {
    // Before the release has arrived: what names the entity in the copies of the peer's trees is
    // then the peer's copy, which the peer names anew.
    // A change may drop an entity that comes later, which then stays until the walk is done.
    bool hasChanged = false;
    std::vector<Ptr<Entity>> entities;
    for (const Description& item : entitiesOf(network_.roots(source))) {
      entities.emplace_back(item.entity);
    }
    isEditing_ = true;
    for (const Ptr<Entity>& entity : entities) {
      hasChanged =
          editors_[source].changeWhatNames(*entity, *network_.roots(source)[root]) || hasChanged;
    }
    isEditing_ = false;
    // As with any other change: a copy that is told whole now may have been sent before it.
    if (hasChanged) {
      network_.noteChange(round_ == Round::byTree && !lent_);
    }
  }
}

// What was only held is let go after the first drain, and released in the second.
void Simulation::settle() {
  for (std::size_t link = 0; link < network_.linkCount(); ++link) {
    if (!network_.isUp(link)) {
      cutOrConnect(link);
    }
  }
  while (!suspended_.empty()) {
    resumeOne();
  }
  trace("%s", "drain");
  network_.drain();
  for (Editor& editor : editors_) {
    editor.forgetAll();
  }
  publishAll();
  network_.dropReplacedRoots();
  network_.requireAllWhole();
}

void Simulation::publishAll() {
  for (std::size_t link = 0; link < network_.linkCount(); ++link) {
    for (std::size_t root = 0; root < network_.rootCount(); ++root) {
      if (!network_.isPublished(link, root)) {
        network_.publishedIs(link, root, true);
      }
    }
  }
  network_.drain();
}

// A request is answered with the value that the peer holds when it arrives. If a change of that
// value reaches the asking host from elsewhere meanwhile, the answer undoes it: that race is the
// asker's, since the library itself never asks. So a host asks only for what changes, and what
// arrives as a state, on the peer's side of the link alone. In a round with a writer for each tree
// that is the tree's source; an entity that is no root's child may belong to any tree.
bool Simulation::mayAsk(std::size_t link, std::size_t side, Entity& entity) {
  const auto isBehind = [&](std::size_t host) { return side == 0 ? host <= link : host > link; };
  // What the asking host still owes the peer goes out after the request, and crosses the answer;
  // the writer behind may be out of sight, as when the copy that it wrote has been replaced.
  const Ptr<Vek::StreamAdapter> asking = entity.vekNboAttrLogSa(network_.end(link, side).out());
  if (asking && asking->flowOut() && asking->flowOut()->hasDirtyAttributes()) {
    return false;
  }
  switch (round_) {
    case Round::byEntity:
      return !isWrittenBehind(link, side, entity);
    case Round::guest:
      return std::ranges::none_of(guestAndSource_, isBehind);
    case Round::byTree:
      break;
  }
  Ptr<const Entity> top(&entity);
  while (Ptr<const Entity> parent = top->parent()) {
    top = parent;
  }
  const Network::Roots& roots = network_.roots(link + side);
  for (std::size_t root = 0; root < network_.rootCount(); ++root) {
    if (roots[root] == top) {
      return !isBehind(network_.source(root));
    }
  }
  for (std::size_t root = 0; root < network_.rootCount(); ++root) {
    if (isBehind(network_.source(root))) {
      return false;
    }
  }
  return true;
}

// In a round with a writer for each entity every link stays up, so the entity's copies can be
// followed away from the peer, to find whether a host on the way may change one, or has changed it
// before it stopped: what it wrote may not have reached the peer yet, and the answer would undo it.
bool Simulation::isWrittenBehind(std::size_t link, std::size_t side, Entity& entity) {
  const auto changes = [this](const Entity& copy) {
    return std::ranges::any_of(editors_,
                               [&](const Editor& editor) { return editor.mayHaveWritten(copy); });
  };
  Entity* copy = &entity;
  for (std::size_t host = link + side; !changes(*copy);) {
    if (side == 0 ? host == 0 : host + 1 == network_.hostCount()) {
      return false;
    }
    const std::size_t next = side == 0 ? host - 1 : host;  // the link beyond
    const std::size_t near = side == 0 ? 1 : 0;            // and the host's side of it
    if (!network_.isUp(next)) {
      return true;  // what is behind it is unknown
    }
    // Unpublished or released there, its writer's last changes may still be passing on.
    const Ptr<Vek::StreamAdapter> adapter = copy->vekNboAttrLogSa(network_.end(next, near).out());
    const Vek::StreamAdapter* far =
        adapter ? network_.end(next, 1 - near)
                      .reactor(Vek::EntityId::fromPeer(adapter->entityId().value()))
                : nullptr;
    copy = far ? const_cast<Entity*>(far->vekNotifierEntity()) : nullptr;
    if (!copy) {
      return true;
    }
    host = side == 0 ? host - 1 : host + 1;
  }
  return true;
}

void Simulation::requireEqualState() {
  snapshots_.clear();
  for (std::size_t host = 0; host < network_.hostCount(); ++host) {
    snapshots_.push_back(snapshotOf(network_.roots(host)));
  }
  for (std::size_t link = 0; link < network_.linkCount(); ++link) {
    requireEqual(network_, snapshots_[link], snapshots_[link + 1], link, "");
    hasFrozen_ = hasFrozen_ || withholdsSomething(link, 0) || withholdsSomething(link, 1);
  }
  for (std::size_t link = 0; link < network_.linkCount() && !hasFrozen_; ++link) {
    requireAdapters(link, snapshots_[link].size());
  }
}

// A replaced root has left with an entity to which only the peer had made its own tree refer.
bool Simulation::withholdsSomething(std::size_t link, std::size_t side) {
  Endpoint& end = network_.end(link, side);
  const auto adapters = end.adapters();
  const auto copy = std::ranges::find_if(adapters, &Vek::StreamAdapter::isCopy);
  return copy != adapters.end() &&
         std::ranges::any_of(snapshots_[link + side], [&](const Description& item) {
           return end.exposure().withholds(**copy, *item.entity);
         });
}

void Simulation::requireAdapters(std::size_t link, std::size_t entities) {
  for (const std::size_t side : {0, 1}) {
    const Endpoint& end = network_.end(link, side);
    if (end.reactorCount() != entities) {
      throw Failure(Vek::format("%s has %zu adapters for %zu entities",
                                end.options().peerName.c_str(), end.reactorCount(), entities)
                        .c_str());
    }
  }
}

// Forged records, and the peer's answers to them, are no echoes. Nor are the values with which a
// host answers a watcher's refused write, which the hosts behind the watcher then get too, nor the
// state that a tree sends again when the peer releases what it refers to, which each relay beyond
// the peer then passes on.
void Simulation::requireNoEchoes() {
  const std::vector<bool> refusals = network_.takeRefusals();
  if (variant_ == Variant::unknownEnums || variant_ == Variant::resends) {
    hasWritten_.assign(hasWritten_.size(), false);
    return;
  }
  for (std::size_t host = 0; host < hasWritten_.size(); ++host) {
    hasWritten_[host] = hasWritten_[host] || refusals[host];
  }
  struct Sent {
    std::size_t records, releases, passedOn;
  };
  const std::size_t links = network_.linkCount();
  std::vector<std::array<Sent, 2>> sent(links);
  for (std::size_t link = 0; link < links; ++link) {
    for (const std::size_t side : {0, 1}) {
      Endpoint& end = network_.end(link, side);
      sent[link][side] = {end.takeRecordCount(), end.takeReleaseCount(), end.takePassedOnCount()};
    }
  }
  // Each side's ends in turn, in the direction in which they send: a state sent again reaches
  // the relay at the link's far end, which may pass it on over the next link.
  for (const std::size_t side : {0, 1}) {
    bool resentArrives = false;
    for (std::size_t step = 0; step < links; ++step) {
      const std::size_t link = side == 0 ? step : links - 1 - step;
      const auto middle = hasWritten_.begin() + static_cast<std::ptrdiff_t>(link + 1);
      const bool written = side == 0
                               ? std::find(hasWritten_.begin(), middle, true) != middle
                               : std::find(middle, hasWritten_.end(), true) != hasWritten_.end();
      const Sent& out = sent[link][side];
      const bool resends =
          sent[link][1 - side].releases != 0 || (resentArrives && out.passedOn != 0);
      if (out.records != 0 && !written && !resends) {
        throw Failure(
            (network_.end(link, side).options().peerName + " sent records without a change")
                .c_str());
      }
      resentArrives = out.records != 0 && resends;
    }
  }
  hasWritten_.assign(hasWritten_.size(), false);
}

}  // namespace Soak

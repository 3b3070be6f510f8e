/*
 * Changes `status_` and `hardware_` in place on host 0 while each link sends only a small slice in
 * a turn. Each round of `run` stamps the attributes, then repeats churn, transfer and size checks
 * until the last host shows the stamped values, and too many turns raise `Failure`. One clock
 * supplies both stamps and churned values, so a number at or above the stamp was written in the
 * current round. A final drain lets the two ends of the line be compared.
 */
#include "tests/soak/Overload.h"

#include "tests/soak/Report.h"
#include "tests/soak/Snapshot.h"

namespace Soak {
namespace {

using namespace Ptp;
using Vek::Ptr;

// `collectionCount` is also a draw in `run`: each change then picks a collection of its own, so
// `churn` is never passed it.
enum Collection : U32 { delays, masters, hardwareKeys, collectionCount };

/// It sorts after the keys that come and go.
const char* const lastingKey = "Stays";

std::size_t stateBytes(std::size_t ports, std::size_t size) {
  return (ports + 1) * (2000 + 300 * size);
}

}  // namespace

Overload::Overload(Random& random, Variant variant)
    : random_(random),
      network_(random, (variant == Variant::longLine ? 4 : 2) + random.below(2), 2),
      size_(random.oneOf({1, 4, 16})) {
  for (U32 count = 1 + random_.below(3); count > 0; --count) {
    ports_.push_back(portDSFactory(Lorvan::IntfId(Vek::format("Et%u", count)), {}));
    ports_.back()->peerPathDelayMetadataIs({0U - count * 99, 0U - count * 99});  // it soon wraps
    status_->intfStatusIs(ports_.back());
  }
  hardware_->intfConfigIs(lastingKey);
  // `firstLaggard` and `requireSmallCopies` rely on this order: the status at index 0, the
  // hardware at index 1.
  network_.roots(0) = {status_, hardware_};
}

void Overload::churn(U32 collection) {
  const Ptr<PortDS>& port = random_.among(ports_);
  port->peerMeanPathDelayIs(static_cast<S64>(++clock_));
  if (collection == delays) {
    port->peerPathDelayEnq(static_cast<double>(clock_));
    // One goes for each one added, so a value that a stamp adds to a full queue lengthens it for
    // good: at a size of 4 a stamp makes 5, and churn then goes to 6 and back to 5.
    if (port->peerPathDelaySize() > size_) {
      port->peerPathDelayDeq();
    }
  } else if (collection == masters) {
    const Ptr<IntfStatus> child = status_->intfStatus(port->intf());
    if (child->foreignMasterDSSize() == size_) {
      child->foreignMasterDSDel(child->foreignMasterDSIterator());
    }
    child->foreignMasterDSIs(foreignMasterDSFactory(), true);
  } else {
    // The clock advances with each change, so no key comes twice. `lastingKey` is not in `keys_`
    // and is therefore never removed.
    keys_.emplace_back(Vek::format("Et%llu", clock_));
    hardware_->intfConfigIs(keys_.back())->enabledIs(true);
    hardware_->delayMechanismIs(keys_.back(), p2p_);
    if (keys_.size() > size_) {
      hardware_->intfConfigDel(keys_.front());
      hardware_->delayMechanismDel(keys_.front());
      keys_.pop_front();
    }
  }
}

// Values that change once, before and after each busy collection, and inside it.
void Overload::stampEverything() {
  stamp_ = ++clock_;
  for (const Ptr<PortDS>& port : ports_) {
    port->peerMeanPathDelayIs(static_cast<S64>(stamp_));
    port->peerPathDelayEnq(static_cast<double>(stamp_));
    port->linkDelayThresholdIs(stamp_);
    const Ptr<IntfStatus> child = status_->intfStatus(port->intf());
    child->maxForeignRecordsIs(child->maxForeignRecords() + 1);
  }
  status_->tcTimestampMaskIs(stamp_);
  // Flipped first, as the lines below read the new value. A stale copy shows up because a round
  // ends only once the last host has the previous value.
  hardware_->forwardPtpV1Is(!hardware_->forwardPtpV1());
  hardware_->delayMechanismIs(lastingKey, hardware_->forwardPtpV1() ? p2p_ : e2e_);
  hardware_->intfConfig(lastingKey)->enabledIs(hardware_->forwardPtpV1());
}

// Names the first thing that the host still lacks, or returns an empty string. The host must be at
// least 1, as link `host - 1` leads to it.
std::string Overload::firstLaggard(std::size_t host) {
  const auto status = Vek::dynamicCast<Status>(network_.roots(host)[0]);
  const auto hardware = Vek::dynamicCast<HwConfig>(network_.roots(host)[1]);
  if (!status || !hardware || status->tcTimestampMask() != stamp_) {
    return "the status";
  }
  for (const Ptr<PortDS>& port : ports_) {
    const Ptr<IntfStatus> child = status->intfStatus(port->intf());
    if (!child ||
        child->maxForeignRecords() != status_->intfStatus(port->intf())->maxForeignRecords()) {
      return "a port's status";
    }
    const PortDS& copy = *child->portDS();
    bool hasNewDelay = false;
    for (const auto& member : copy.peerPathDelayIterator()) {
      // The stamped value may have been dequeued by now, so a later one counts too.
      hasNewDelay = hasNewDelay || member.value() >= static_cast<double>(stamp_);
    }
    if (!hasNewDelay || copy.linkDelayThreshold() != stamp_ ||
        copy.peerMeanPathDelay() < static_cast<S64>(stamp_)) {
      return "a port";
    }
  }
  const Ptr<HwIntfConfig> child = hardware->intfConfig(lastingKey);
  if (hardware->forwardPtpV1() != hardware_->forwardPtpV1() || !child ||
      child->enabled() != hardware_->forwardPtpV1() ||
      hardware->delayMechanism(lastingKey) != hardware_->delayMechanism(lastingKey)) {
    return "the hardware";
  }
  return network_.isWhole(host - 1, 0) && network_.isWhole(host - 1, 1) ? "" : "the word 'whole'";
}

// A copy holds the members of two synchronisations at once, and a relay's is the next one's source.
void Overload::requireSmallCopies(std::size_t host) {
  const auto require = [&](const char* name, U32 size) {
    // At a size of 4, host 1 may hold 32 members and hosts further out 80. The added 4 covers what
    // the source itself holds beyond the size, such as `lastingKey`.
    if (size > (size_ + 4) * (host == 1 ? 4 : 10)) {
      throw Failure(Vek::format("host %zu holds %u %s for %u", host, size, name, size_).c_str());
    }
  };
  if (const auto status = Vek::dynamicCast<Status>(network_.roots(host)[0])) {
    for (const IntfStatus& child : status->intfStatusIterator()) {
      require("delays", child.portDS()->peerPathDelaySize());
      require("foreign masters", child.foreignMasterDSSize());
    }
  }
  if (const auto hardware = Vek::dynamicCast<HwConfig>(network_.roots(host)[1])) {
    require("children", hardware->intfConfigSize());
    require("map entries", hardware->delayMechanismSize());
  }
}

// Each link carries a slice of its buffer in a turn.
void Overload::moveBytes() {
  for (std::size_t link = 0; link < network_.linkCount(); ++link) {
    for (const std::size_t side : {0, 1}) {
      Endpoint& end = network_.end(link, side);
      // Only sending limits a link, as delivery takes everything. `run` divides by the same amount
      // to get its turns, so change both together.
      end.send(30 + end.options().bufferLimit / 32);
      end.deliver(network_.end(link, 1 - side), Endpoint::everything);
    }
  }
  network_.requireNoErrors();
}

void Overload::run() {
  trace("%s", "overload");
  std::size_t allowedTurns = 0;
  for (std::size_t link = 0; link < network_.linkCount(); ++link) {
    network_.connect(link);
    const std::size_t limit = network_.end(link, 0).options().bufferLimit;
    // Summed, as a value crosses the links one after another. With 3 ports, a size of 16 and a
    // limit of 3200, a link adds (40 * 27200 + 25600) / 130 = 8566 turns.
    allowedTurns += (40 * stateBytes(ports_.size(), size_) + 8 * limit) / (30 + limit / 32);
  }
  network_.noteChange(true);

  for (int round = 0; round < 3; ++round) {
    const U32 busy = random_.below(collectionCount + 1);  // one of them, or all
    const std::size_t rate =
        random_.oneOf({1, 3, 10}) + network_.end(0, 0).options().bufferLimit / 1000;
    stampEverything();
    const std::size_t last = network_.hostCount() - 1;
    // Plays at least 100 turns even if everything arrives sooner, so that the size checks see
    // lasting churn. The last host's state has passed through all the others.
    for (std::size_t turn = 0; turn < 100 || !firstLaggard(last).empty(); ++turn) {
      if (turn > allowedTurns) {
        throw Failure("under overload " + firstLaggard(last) + " never arrives");
      }
      for (std::size_t change = 0; change < rate; ++change) {
        churn(busy < collectionCount ? busy : random_.below(collectionCount));
      }
      moveBytes();
      for (std::size_t host = 1; host <= last; ++host) {
        requireSmallCopies(host);
      }
    }
  }

  network_.drain();
  const std::string text = difference(snapshotOf(network_.roots(0)),
                                      snapshotOf(network_.roots(network_.hostCount() - 1)));
  if (!text.empty()) {
    throw Failure("after an overload the hosts differ: " + text);
  }
}

}  // namespace Soak

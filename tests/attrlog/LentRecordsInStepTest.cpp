// Two foreign master records of the host's that the peer keys its port statuses by, while the host
// holds a copy of the peer's tree. The host unpublishes and publishes the records again, the peer
// keys its maps by whatever copies it holds and removes port statuses and makes them anew, and the
// host writes its copy's maps; in between, the bytes move a few at a time, in either direction.
// No two ends write one port status between two points at which the link has drained. Once the
// bytes have drained, both ends hold the same maps, and nobody reports an error: nothing here is
// refused.
#include <random>

#include "tests/attrlog/Lent.h"

namespace Trees {
namespace {

/// Each key of a map as its value and the announce count of the record that it is; a key that
/// names no entity shows as -1.
using Members = std::multiset<std::pair<bool, long>>;

Members membersOf(const IntfStatus* status) {
  Members members;
  if (!status) {
    members.emplace(false, -2);  // no such port status
    return members;
  }
  for (auto member = status->foreignMasterDSIterator(); member; ++member) {
    members.emplace(member->value(), member->fwkKey()
                                         ? long(member->fwkKey()->foreignMasterAnnounceMessages())
                                         : -1);
  }
  return members;
}

const char* const ports[] = {"Et1", "Et2"};

enum class Writer { none, peer, host };

/// Who writes each port status between two points at which the links have drained.
struct Writers {
  /// True, and the port status's writer from now until the links drain is that end, unless the
  /// other end has written it since they last drained.
  bool mayWrite(int intf, Writer writer) {
    if (writers[intf] != Writer::none && writers[intf] != writer) {
      return false;
    }
    writers[intf] = writer;
    return true;
  }
  void drained() { writers[0] = writers[1] = Writer::none; }

  Writer writers[2] = {Writer::none, Writer::none};
};

// Near is the peer, whose tree it is; far is the host of both records.
struct Lending : Writers {
  Lending(std::size_t limit, unsigned seed)
      : link({.bufferLimit = limit}, {.bufferLimit = limit}), random(seed) {
    for (const char* intf : ports) {
      tree->intfStatusIs(port(intf));
    }
    copy = link.share(tree);
    for (int index = 0; index < 2; ++index) {
      masters[index]->foreignMasterAnnounceMessagesIs(11 + index);
      link.far->publish(masters[index]);
    }
    link.drain();
    tree->intfStatus("Et1")->foreignMasterDSIs(peersCopyOf(0), true);
    tree->intfStatus("Et2")->foreignMasterDSIs(peersCopyOf(0), false);
    tree->intfStatus("Et2")->foreignMasterDSIs(peersCopyOf(1), true);
    link.drain();
  }

  /// The peer's latest copy of the host's record that holds its count, released or not.
  Ptr<ForeignMasterDS> peersCopyOf(int index) const {
    for (auto entity = link.near.copies.rbegin(); entity != link.near.copies.rend(); ++entity) {
      const auto record = Vek::dynamicCast<ForeignMasterDS>(*entity);
      if (record && record->foreignMasterAnnounceMessages() == U32(11 + index)) {
        return record;
      }
    }
    return nullptr;
  }

  void drain() {
    link.drain();
    drained();
  }

  void step() {
    const std::size_t sizes[] = {1, 1 + random() % 40, SIZE_MAX};
    const std::size_t size = sizes[random() % 3];
    random() % 2 == 0 ? (void)link.stepForth(size) : (void)link.stepBack(size);
  }

  /// One change by one end, at random; what it was goes to the log.
  void change() {
    const int index = int(random() % 2);
    const int intf = int(random() % 2);
    const char* name = ports[intf];
    const bool value = random() % 2 == 0;
    switch (random() % 7) {
      case 0:
        if (published[index]) {
          link.far->unpublish(masters[index]);
          published[index] = false;
          log += " unpublish" + std::to_string(index);
        }
        break;
      case 1:
        if (!published[index]) {
          link.far->publish(masters[index]);
          published[index] = true;
          log += " publish" + std::to_string(index);
        }
        break;
      case 2:
        if (const auto record = peersCopyOf(index); record && mayWrite(intf, Writer::peer)) {
          tree->intfStatus(name)->foreignMasterDSIs(record, value);
          log += std::string(" peerKeys") + name + "/" + std::to_string(index);
        }
        break;
      case 3:
        if (auto member = tree->intfStatus(name)->foreignMasterDSIterator();
            member && mayWrite(intf, Writer::peer)) {
          tree->intfStatus(name)->foreignMasterDSDel(member->fwkKey());
          log += std::string(" peerRemovesKey") + name;
        }
        break;
      case 4:
        if (mayWrite(intf, Writer::peer)) {
          tree->intfStatusDel(name);
          tree->intfStatusIs(port(name));
          log += std::string(" peerMakesAnew") + name;
        }
        break;
      case 5:
        if (IntfStatus* status = copy->intfStatus(name).ptr();
            status && mayWrite(intf, Writer::host)) {
          status->foreignMasterDSIs(masters[index], value);
          log += std::string(" hostKeys") + name + "/" + std::to_string(index);
        }
        break;
      case 6:
        if (IntfStatus* status = copy->intfStatus(name).ptr();
            status && mayWrite(intf, Writer::host)) {
          if (auto member = status->foreignMasterDSIterator()) {
            status->foreignMasterDSDel(member->fwkKey());
            log += std::string(" hostRemovesKey") + name;
          }
        }
        break;
    }
  }

  /// Both ends' maps, as the peer holds them and as the host does.
  std::pair<std::vector<Members>, std::vector<Members>> maps() const {
    std::vector<Members> near;
    std::vector<Members> far;
    for (const char* intf : ports) {
      near.push_back(membersOf(tree->intfStatus(intf).ptr()));
      far.push_back(membersOf(copy->intfStatus(intf).ptr()));
    }
    return {near, far};
  }

  Link link;
  std::mt19937 random;
  Ptr<Status> tree = statusFactory("ptp");
  Ptr<Status> copy;
  Ptr<ForeignMasterDS> masters[2] = {foreignMasterDSFactory(), foreignMasterDSFactory()};
  bool published[2] = {true, true};
  std::string log;
};

// After the changes, the host changes both records' counts, so that a key that the peer holds as
// the host's record as it is shows the new count on both ends, and one that stands for the peer's
// copy named anew keeps the old one on both.
TEST(LentRecordsInStep, BothEndsHoldTheSameMapsWhateverTheOrder) {
  int failures = 0;
  for (const std::size_t limit : {std::size_t{1}, std::size_t{30}, SIZE_MAX}) {
    for (unsigned seed = 1; seed <= 400 && failures < 8; ++seed) {
      Lending ends(limit, seed);
      for (int round = 0; round < 10; ++round) {
        ends.change();
        for (unsigned steps = ends.random() % 8; steps > 0; --steps) {
          ends.step();
        }
        if (ends.random() % 5 == 0) {
          ends.drain();
          ends.log += " |";
        }
      }
      ends.drain();
      const auto beforeCounts = ends.maps();
      for (int index = 0; index < 2; ++index) {
        ends.masters[index]->foreignMasterAnnounceMessagesIs(111 + index);
      }
      ends.drain();
      SCOPED_TRACE(testing::Message() << "limit " << limit << " seed " << seed << ":" << ends.log);
      const auto [near, far] = ends.maps();
      const Errors errors = errorsOf({&ends.link.near, &ends.link.far});
      EXPECT_EQ(beforeCounts.first, beforeCounts.second);
      EXPECT_EQ(near, far);
      EXPECT_EQ(errors, Errors{});
      failures += near == far && errors.empty() ? 0 : 1;
    }
  }
}

enum class Finisher { peer, host, both, hostLater, peerLater };

// The same changes, and then one end finishes, or both, the second a few steps after the first.
// Each end sends what it owes before its finish record, and answers after it, so both close with
// the same maps and no error.
TEST(LentRecordsInStep, AFinishAfterTheChangesLeavesBothMapsAlike) {
  int failures = 0;
  for (const std::size_t limit : {std::size_t{1}, std::size_t{30}, SIZE_MAX}) {
    for (const Finisher finisher : {Finisher::peer, Finisher::host, Finisher::both,
                                    Finisher::hostLater, Finisher::peerLater}) {
      for (unsigned seed = 1; seed <= 120 && failures < 8; ++seed) {
        Lending ends(limit, seed);
        const int rounds = 1 + int(ends.random() % 8);
        for (int round = 0; round < rounds; ++round) {
          ends.change();
          for (unsigned steps = ends.random() % 8; steps > 0; --steps) {
            ends.step();
          }
        }
        Vek::NboAttrLog::Stream& first =
            finisher == Finisher::host || finisher == Finisher::hostLater ? *ends.link.far.stream
                                                                          : *ends.link.near.stream;
        Vek::NboAttrLog::Stream& second =
            &first == ends.link.far.stream.ptr() ? *ends.link.near.stream : *ends.link.far.stream;
        first.finish();
        if (finisher == Finisher::both) {
          second.finish();
        }
        const unsigned secondAt = ends.random() % 10;
        for (unsigned step = 0;
             step < End::maxSteps && (ends.link.near.wantsToSend() || ends.link.far.wantsToSend());
             ++step) {
          if (step == secondAt &&
              (finisher == Finisher::hostLater || finisher == Finisher::peerLater)) {
            second.finish();
          }
          ends.step();
        }
        SCOPED_TRACE(testing::Message() << "limit " << limit << " finisher " << int(finisher)
                                        << " seed " << seed << ":" << ends.log);
        const auto [near, far] = ends.maps();
        const Errors errors = errorsOf({&ends.link.near, &ends.link.far});
        EXPECT_FALSE(ends.link.near->isOpen());
        EXPECT_FALSE(ends.link.far->isOpen());
        EXPECT_EQ(near, far);
        EXPECT_EQ(errors, Errors{});
        failures += near == far && errors.empty() ? 0 : 1;
      }
    }
  }
}

// Behind a relay: the source's tree goes through the relay to the last host, which lends a
// record to the relay; the relay lends its copy on to the source, which keys its port statuses by
// that. The last host unpublishes and publishes the record, the source keys and removes, and the
// last host writes its copy's maps, never one port status that the source writes before the links
// drain. All three hosts end with the same maps.
struct RelayLending : LentBehindRelay, Writers {
  RelayLending(std::size_t limit, unsigned seed) : LentBehindRelay(limit), random(seed) {
    master->foreignMasterAnnounceMessagesIs(11);
    tree->intfStatusIs(port("Et2"));
    lend();
  }

  Ptr<ForeignMasterDS> sourcesCopy() const {
    for (auto entity = fromSource.near.copies.rbegin(); entity != fromSource.near.copies.rend();
         ++entity) {
      const auto record = Vek::dynamicCast<ForeignMasterDS>(*entity);
      if (record && record->foreignMasterAnnounceMessages() == 11U) {
        return record;
      }
    }
    return nullptr;
  }

  void settle() {
    drain();
    drained();
  }

  void step() {
    const std::size_t sizes[] = {1, 1 + random() % 40, SIZE_MAX};
    const std::size_t size = sizes[random() % 3];
    Link& link = random() % 2 == 0 ? fromSource : onward;
    random() % 2 == 0 ? (void)link.stepForth(size) : (void)link.stepBack(size);
  }

  void change() {
    const int intf = int(random() % 2);
    const char* name = ports[intf];
    const bool value = random() % 2 == 0;
    switch (random() % 5) {
      case 0:
        if (published) {
          onward.far->unpublish(master);
          published = false;
          log += " unpublish";
        } else {
          onward.far->publish(master);
          published = true;
          log += " publish";
        }
        break;
      case 1:
        if (const auto record = sourcesCopy(); record && mayWrite(intf, Writer::peer)) {
          tree->intfStatus(name)->foreignMasterDSIs(record, value);
          log += std::string(" sourceKeys") + name;
        }
        break;
      case 2:
        if (auto member = tree->intfStatus(name)->foreignMasterDSIterator();
            member && mayWrite(intf, Writer::peer)) {
          tree->intfStatus(name)->foreignMasterDSDel(member->fwkKey());
          log += std::string(" sourceRemovesKey") + name;
        }
        break;
      case 3:
        if (IntfStatus* status = last->intfStatus(name).ptr();
            status && mayWrite(intf, Writer::host)) {
          status->foreignMasterDSIs(master, value);
          log += std::string(" lastKeys") + name;
        }
        break;
      case 4:
        if (IntfStatus* status = last->intfStatus(name).ptr();
            status && mayWrite(intf, Writer::host)) {
          if (auto member = status->foreignMasterDSIterator()) {
            status->foreignMasterDSDel(member->fwkKey());
            log += std::string(" lastRemovesKey") + name;
          }
        }
        break;
    }
  }

  std::vector<Members> mapsOf(const Ptr<Status>& status) const {
    std::vector<Members> maps;
    for (const char* intf : ports) {
      maps.push_back(membersOf(status->intfStatus(intf).ptr()));
    }
    return maps;
  }

  std::mt19937 random;
  bool published = true;
  std::string log;
};

TEST(LentRecordsInStep, BehindARelayEveryHostHoldsTheSameMaps) {
  int failures = 0;
  for (const std::size_t limit : {std::size_t{1}, std::size_t{30}, SIZE_MAX}) {
    for (unsigned seed = 1; seed <= 300 && failures < 8; ++seed) {
      RelayLending ends(limit, seed);
      ASSERT_FALSE(HasFatalFailure());
      for (int round = 0; round < 10; ++round) {
        ends.change();
        for (unsigned steps = ends.random() % 12; steps > 0; --steps) {
          ends.step();
        }
        if (ends.random() % 5 == 0) {
          ends.settle();
          ends.log += " |";
        }
      }
      ends.settle();
      ends.master->foreignMasterAnnounceMessagesIs(111);
      ends.settle();
      SCOPED_TRACE(testing::Message() << "limit " << limit << " seed " << seed << ":" << ends.log);
      const auto source = ends.mapsOf(ends.tree);
      const auto relayed = ends.mapsOf(ends.relayed);
      const auto last = ends.mapsOf(ends.last);
      const Errors errors = errorsOf(
          {&ends.fromSource.near, &ends.fromSource.far, &ends.onward.near, &ends.onward.far});
      EXPECT_EQ(relayed, source);
      EXPECT_EQ(last, source);
      EXPECT_EQ(errors, Errors{});
      failures += relayed == source && last == source && errors.empty() ? 0 : 1;
    }
  }
}

}  // namespace
}  // namespace Trees

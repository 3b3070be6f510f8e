// Streams of one entity that bring its map in full at once, their records arriving in any order.
#include <array>
#include <map>
#include <random>
#include <utility>

#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

/// Moves one whole record from the sender to the receiver.
void moveRecord(const End& from, const End& to) {
  Bytes record = from.take(4);
  if (record.size() == 4) {
    const Bytes rest = from.take(numberAt(record, 0, 4));
    record.insert(record.end(), rest.begin(), rest.end());
  }
  if (to.stream && !record.empty()) {
    to->receive(record);
  }
}

struct Direction {
  const End* from;
  const End* to;
};

/// Moves records one at a time, each from a sender that the seed picks, until none has any.
void shuffleUntilIdle(const std::vector<Direction>& directions, unsigned seed) {
  std::mt19937 pick(seed);
  for (int step = 0; step < End::maxSteps; ++step) {
    std::vector<Direction> ready;
    for (const Direction& direction : directions) {
      if (direction.from->wantsToSend()) {
        ready.push_back(direction);
      }
    }
    if (ready.empty()) {
      return;
    }
    const Direction& chosen = ready[pick() % ready.size()];
    moveRecord(*chosen.from, *chosen.to);
  }
  ADD_FAILURE() << "the streams never fall idle";
}

// A relay between a source and two peers. One peer has churned the map, so that it sends it whole,
// while the source's state of it arrives by a take-over. Whatever the order of their records, no
// host has removed a key, and every host keeps them all.
TEST(CrossedCollections, ARelayBringsAPeersWholeMapAndTheSourcesStateInAnyOrder) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    const auto config = hwConfigWith({"Et1", "Et2", "Et3", "Et4"});
    const auto relayed = Link().share(config);
    Link first({}, {.bufferLimit = 1});
    const auto churned = first.share(relayed);
    Link second({}, {.bufferLimit = 1});
    const auto other = second.share(relayed);
    churn(*churned, 300);
    Link up({.bufferLimit = 1});
    up.far->takeOver(relayed);
    up.near->publish(config);
    shuffleUntilIdle({{&up.near, &up.far},
                      {&up.far, &up.near},
                      {&first.near, &first.far},
                      {&first.far, &first.near},
                      {&second.near, &second.far},
                      {&second.far, &second.near}},
                     seed);
    for (const auto& host : {config, relayed, churned, other}) {
      EXPECT_EQ(keysOf(host->delayMechanismIterator()), (Keys{"Et1", "Et2", "Et3", "Et4"}));
    }
  }
}

/// What each synchronisation of the map should remove: the members that were there at its begin,
/// and that neither its own records named nor anyone has put back since.
class Sweeps {
 public:
  explicit Sweeps(const Keys& keys) {
    for (const std::string& key : keys) {
      members_[key] = next_++;
    }
  }
  void begin(int stream) {
    auto& unnamed = unnamed_[stream];
    unnamed.clear();
    for (const auto& [key, member] : members_) {
      unnamed.insert(member);
    }
    spoiled_[stream] = false;
  }
  void name(int stream, const std::string& key) {
    if (key.empty()) {
      spoiled_[stream] = true;
    } else if (const auto found = members_.find(key); found != members_.end()) {
      unnamed_[stream].erase(found->second);
    } else {
      members_[key] = next_++;
    }
  }
  void end(int stream) {
    for (auto at = members_.begin(); at != members_.end();) {
      at = !spoiled_[stream] && unnamed_[stream].contains(at->second) ? members_.erase(at)
                                                                      : std::next(at);
    }
  }
  Keys keys() const {
    Keys keys;
    for (const auto& [key, member] : members_) {
      keys.insert(key);
    }
    return keys;
  }

 private:
  std::map<std::string, int> members_;
  std::map<int, std::set<int>> unnamed_;
  std::map<int, bool> spoiled_;
  int next_ = 0;
};

// Two or three peers each send the map whole, their begin markers, members and end markers
// arriving in any order; one names a key that cannot be read, one stream closes half-way, one
// synchronisation is begun again. Each sweep removes what its own peer left out, and nothing else.
TEST(CrossedCollections, EachSweepRemovesWhatItsOwnPeerLeftOutInAnyOrder) {
  // An empty key stands for one that cannot be read.
  const std::vector<std::vector<std::string>> named = {
      {"Et1", "Et2"}, {"Et1", "Et3"}, {"Et1", "Et4", "Et5"}};
  for (unsigned seed = 1; seed <= 600; ++seed) {
    SCOPED_TRACE(seed);
    const int streams = seed % 2 == 0 ? 3 : 2;
    const bool spoils = seed % 3 == 0;
    const bool closes = seed % 5 == 0;
    const bool beginsAgain = seed % 7 == 0;
    const auto config = hwConfigWith({"Et1", "Et2", "Et3", "Et4"});
    std::array<End, 3> ends;
    for (End& end : ends) {
      published(end, config);
    }
    Sweeps expected(keysOf(config->delayMechanismIterator()));
    std::array<std::size_t, 3> done{};
    bool begunAgain = false;
    std::mt19937 pick(seed);
    for (;;) {
      std::vector<int> busy;
      for (int each = 0; each < streams; ++each) {
        if (done[each] < named[each].size() + 2) {
          busy.push_back(each);
        }
      }
      if (busy.empty()) {
        break;
      }
      const int at = busy[pick() % busy.size()];
      const std::vector<std::string>& own = named[at];
      const std::size_t step = done[at]++;
      End& end = ends[at];
      if (step == 0) {
        end->receive(marker(theirs(3), 260, Mark::begin));
        expected.begin(at);
      } else if (step > own.size()) {
        end->receive(marker(theirs(3), 260, Mark::end));
        expected.end(at);
      } else if (closes && at == 1 && step == 2) {
        end->close();
        done[at] = own.size() + 2;
      } else if (spoils && at == 1 && step == 2) {
        end->receive(value(theirs(3), 260, u16(0)));
        end.takeErrors();
        expected.name(at, "");
      } else {
        end->receive(value(theirs(3), 260, text(own[step - 1]) + u32(e2e_)));
        expected.name(at, own[step - 1]);
        if (beginsAgain && at == 0 && !std::exchange(begunAgain, true)) {
          end->receive(marker(theirs(3), 260, Mark::abort) + marker(theirs(3), 260, Mark::begin));
          expected.begin(at);
          done[at] = 1;
        }
      }
    }
    EXPECT_EQ(keysOf(config->delayMechanismIterator()), expected.keys());
    for (End& end : ends) {
      if (end->isOpen()) {
        end.takeAll();
      }
    }
  }
}

}  // namespace
}  // namespace Trees

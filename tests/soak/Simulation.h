// One run: a few rounds of random changes and random traffic, each ended by a drain, after which
// the stream's promise is checked.
//
// The promise wants one writer for each entity between two drains. In some rounds every entity has
// a writer of its own. In the others each tree has one, its source, and only then are links cut,
// roots unpublished and adapters suspended, since all end with a whole tree being sent. In a guest
// round the trees arrive anew, and the writer is a host that holds copies. A host that lends a
// record to another's status tree writes what that tree has made from it, in its copy. It watches
// some of its copies of port statuses, and where it writes one it may put its record in place of a
// key as that key appears, within the callback, as a daemon that insists on its own record does;
// unless its editor or a later key changes that map, its record is still a key there once the round
// has drained.
#pragma once

#include <functional>
#include <optional>

#include "tests/soak/Editor.h"
#include "tests/soak/Network.h"
#include "tests/soak/Snapshot.h"

namespace Ptp {
class IntfStatus;
class ForeignMasterDS;
}  // namespace Ptp

namespace Soak {

class Guest;

class Simulation {
 public:
  explicit Simulation(Random& random, Variant variant = Variant::plain);

  /// Raises `Failure` if the promise is broken.
  void run();

 private:
  void createRoots();
  void fillCollections(std::size_t host);
  void chooseSources();
  std::size_t sourceOf(std::size_t host, const Description& item);
  bool isLent(std::size_t root) const;
  std::size_t anyLent();
  void borrowLent();
  void watchCopy(std::size_t host, Vek::Entity& copy);
  class Reclaimer;
  void reclaim(Reclaimer& reclaimer, const Vek::Ptr<Ptp::ForeignMasterDS>& key);
  bool removes(std::size_t host, Ptp::IntfStatus& status);
  void requireReclaimsKept();
  void shareOutEntities(bool byTree);

  void playRound(bool byTree);
  void playGuestRound();
  bool crossRelease(Guest& writer, std::size_t near);
  void change(bool bySource);
  void awaitAnswers();
  bool isWatcher(std::size_t host);
  bool meetsOnlyARefusal(std::size_t host, const Vek::Entity& entity);
  void moveBytes(std::size_t link, std::size_t side);
  void cutOrConnect(std::size_t link);
  void suspendOrResume(std::size_t link);
  void resumeOne();
  void unpublishOrPublish(std::size_t link);
  bool flowsAgainstASource() const;
  void finishLinks(bool byTree);
  void finishUpLinks(std::size_t origin, bool inTurn,
                     const std::function<bool(std::size_t link)>& isComparable);
  void cutUpLinks();
  Vek::Ptr<Vek::Entity> writeOverlong();
  void settle();
  void publishAll();

  bool mayAsk(std::size_t link, std::size_t side, Vek::Entity& entity);
  bool isWrittenBehind(std::size_t link, std::size_t side, Vek::Entity& entity);

  void requireEqualState();
  bool withholdsSomething(std::size_t link, std::size_t side);
  void requireAdapters(std::size_t link, std::size_t entities);
  void requireNoEchoes();

  Random& random_;
  Random reactions_;  // what the lender's observer chooses, which leaves the run's other choices
  Variant variant_;
  Network network_;
  std::vector<Editor> editors_;
  std::vector<bool> hasWritten_;  // in this round, by host
  enum class Round : U8 { byTree, byEntity, guest } round_ = Round::byTree;
  std::array<std::size_t, 2> guestAndSource_ = {};  // in a guest round
  std::optional<std::size_t> lent_;  // the first of the roots that a host lends, to the last one
  bool mayBeRefused_ = false;        // a watcher has written since the last drain
  bool hasFrozen_ = false;           // an entity is rightly out of step, which ends the run
  // A copy that the guest's writes refer to may have become the guest's own as its neighbour let
  // it go, in trees of which others are the source: no later round can tell who writes it.
  bool hasOwnInOthers_ = false;
  std::vector<Snapshot> snapshots_;
  std::vector<Vek::Ptr<Vek::StreamAdapter>> suspended_;
  std::vector<Vek::Ptr<Vek::Entity::NotifieeConst>> reclaimers_;  // weak, on the lender
  bool isEditing_ = false;     // a host's editor writes: what it sets is its own doing
  bool isFinishing_ = false;   // while its streams finish, a lender does not react
  bool isReclaiming_ = false;  // the lender puts its record back
};

}  // namespace Soak

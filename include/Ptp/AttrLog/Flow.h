// What one entity still owes on one stream.
//
// The dirty word has one bit for each logged attribute, from bit 1 in identifier order. A set bit
// owes the attribute; for a queue or a map keyed by entities, its full synchronisation. The other
// collections track single keys, and their bit is inverted: set once they have been sent in full.
// When their keys come to outnumber the members by far, a full synchronisation stands in for them.
#pragma once

#include <Ptp/AttrLog/Key.h>
#include <Vek/NboAttrLog/Flow.h>

#include <array>
#include <map>
#include <memory>
#include <optional>

namespace Ptp::AttrLog {

struct Schema;
struct Slot;

/// The most attributes with members, single children included, that one entity may have.
inline constexpr std::size_t maxCollections = 2;

/// Where a member stands in its collection's order, whether or not it is still there.
struct Place {
  Key key;
  // In a queue.
  U64 position = 0;
  Vek::Ptr<const Vek::PtrInterface> member = {};
};

class Flow : public Vek::NboAttrLog::FlowOut {
 public:
  /// Why something is owed. An arriving state leaves alone only this side's changes; what passes on
  /// another stream's state it leaves alone too, unless the peer writes; an answer, never.
  enum class Cause : U8 { change, passing, answer };

  struct Mark {
    bool flag = true;  ///< only kept for whoever marked the key
    bool wasRemoved = false;
    /// It removes a member that an arriving state could bring back. Such marks outlast the others,
    /// and there are no more of them than were owed, or have arrived, since the state began.
    bool mustLast = false;
    Cause cause = Cause::change;
  };
  using Keys = std::map<Key, Mark>;

  enum class Keeping : U8 { marked, absent, all };

  /// What the flow knows of one collection.
  struct Progress {
    /// The owed keys: those that this round sends, and those that wait for the next.
    Keys dueKeys;
    Keys dirtyKeys;
    std::size_t weight = 0;  ///< what the dirty keys cost
    /// The most members that the collection has had since it was last sent in full, or since the
    /// flow noted its first key. The keys give way once they outweigh twice that, and some more.
    std::size_t peakSize = 0;

    /// Where an interrupted full synchronisation goes on.
    std::optional<Place> bookmark;
    /// A queue's version when that began, and how many members it had beyond those sent.
    U32 queueVersion = 0;
    U32 membersToGo = 0;
    /// A change has been deferred that the running synchronisation may have missed.
    bool stale = false;
    bool walking = false;  ///< the members are being sent at this moment
    /// Its keys have given way to a full synchronisation. Those of members that are still there
    /// are known, so that only a key that is not a member may be one that this side has removed.
    bool forgotRemovals = false;
    /// What an arriving state must leave alone besides the marked keys. When the collection was
    /// owed in full as the state began, no key tells what is this side's own: then every key, or,
    /// if only removals were forgotten, every key that is not a member.
    Keeping keeping = Keeping::marked;
  };

  /// Owes the logged attributes from `start` on, except those that the orphan record carries.
  Flow(const Schema& schema, Vek::AttributeId start);

  bool hasDirtyAttributes() const override;
  void restart() override;

  U64 dirtyWord() const { return word_; }
  bool bit(const Slot& slot) const;
  void bitIs(const Slot& slot, bool set);
  Progress& progress(const Slot& slot);
  /// A full synchronisation of the collection that is under way may have passed what has changed
  /// meanwhile: another one follows it.
  void restartWalk(const Slot& slot) {
    if (Progress& own = progress(slot); own.bookmark) {
      own.stale = true;
    }
  }

  /// The attribute could not be written; a collection is then owed in full.
  void owe(const Slot& slot);
  /// The record of a key could not be written. A collection that is owed in full notes the key as
  /// well, if it must be kept from an arriving state.
  void oweKey(const Slot& slot, const Key& key, const Vek::Entity& entity, bool isArriving);
  /// Why the attribute or key is owed: set for the last change that has made it owed.
  void causeIs(const Slot& slot, const Key& key, Cause cause);
  /// It has been written. A collection that is owed in full stays owed.
  void settle(const Slot& slot, const Key& key);
  /// The peer's record has put in place what an answer about the key would have told of.
  void dropAnswer(const Slot& slot, const Key& key);
  bool owesAnything(const Slot& slot) const;
  /// A queue or a map keyed by entities, which is otherwise owed whole, owes its answers about
  /// single members by their keys.
  static bool answersByKey(const Slot& slot);
  /// Whether the peer may hold something older for the key than the last record tells.
  bool owes(const Slot& slot, const Key& key) const;
  /// Null unless the key itself is owed.
  const Mark* markOf(const Slot& slot, const Key& key) const;
  /// The keys that this round still has to send; the dirty ones, if it has yet to begin with them.
  const Keys& dueKeys(const Slot& slot);
  /// A full synchronisation begins, and stands in for every key that is owed but the answers about
  /// children, which must go with their states.
  void beginWalk(const Slot& slot, const Vek::Entity& entity);

  // While a state arrives, what is owed is what this side has changed; while the peer writes a
  // new child, only what this side has written.
  void beginKeeping();
  bool keeps(const Slot& slot, const Key& key, bool fromWrite, const Vek::Entity& entity) const;
  void endKeeping();

 protected:
  void bitIs(Vek::AttributeId id, bool set);
  void dirtyKeyIs(Vek::AttributeId id, const Key& key, bool flag);
  /// Returns the key's flag; false if it was not owed.
  bool dirtyKeyDel(Vek::AttributeId id, const Key& key);

 private:
  bool owesInFull(const Slot& slot) const;
  Keeping keeping(const Slot& slot) const;
  /// Of an attribute without keys.
  Cause causeOf(const Slot& slot) const;
  void callOffRound();

  const Schema& schema_;
  U64 word_ = 0;
  U64 passedOn_ = 0;  // the owed bits that only pass on a state
  U64 answers_ = 0;   // and those that only answer a request
  std::array<std::unique_ptr<Progress>, maxCollections> progress_;  // each made when it is needed
};

}  // namespace Ptp::AttrLog

// What one entity still owes on one stream.
//
// The dirty word has one bit for each logged attribute, from bit 1 in identifier order. A set bit
// owes the attribute; for a queue or a map keyed by entities, its full synchronisation. The other
// collections track single keys, and their bit is inverted: set once they have been sent in full.
#pragma once

#include <Ptp/AttrLog/Key.h>
#include <Vek/NboAttrLog/Flow.h>

#include <array>
#include <map>
#include <optional>

namespace Ptp::AttrLog {

struct Schema;
struct Slot;

/// The most attributes with members, single children included, that one entity may have.
inline constexpr std::size_t maxCollections = 2;

/// Where a member stands in its collection's order, whether or not it is still there.
struct Place {
  Key key;
  U64 position = 0;  ///< in a queue
};

class Flow : public Vek::NboAttrLog::FlowOut {
 public:
  /// What the flow knows of one collection.
  struct Progress {
    /// A key is owed by being here; its flag is only kept for whoever marked it.
    std::map<Key, bool> dirtyKeys;
    /// Where an interrupted full synchronisation goes on.
    std::optional<Place> bookmark;
    /// A change has been deferred that the running synchronisation may have missed.
    bool stale = false;
    bool walking = false;  ///< the members are being sent at this moment
  };

  /// Owes the logged attributes from `start` on, except those that the orphan record carries.
  Flow(const Schema& schema, Vek::AttributeId start);

  bool hasDirtyAttributes() const override;
  void restart() override;

  U64 dirtyWord() const { return word_; }
  bool bit(const Slot& slot) const;
  void bitIs(const Slot& slot, bool set);
  Progress& progress(const Slot& slot);

  /// The attribute, or for a collection the key, could not be written.
  void owe(const Slot& slot, const Key& key);
  /// It has been written. A collection that is owed in full stays owed.
  void settle(const Slot& slot, const Key& key);
  /// Whether the peer may hold something older for the key than the last record tells.
  bool owes(const Slot& slot, const Key& key);

 protected:
  void bitIs(Vek::AttributeId id, bool set);
  void dirtyKeyIs(Vek::AttributeId id, const Key& key, bool flag);
  /// Returns the key's flag; false if it was not owed.
  bool dirtyKeyDel(Vek::AttributeId id, const Key& key);

 private:
  const Schema& schema_;
  U64 word_ = 0;
  std::array<Progress, maxCollections> progress_;
};

}  // namespace Ptp::AttrLog

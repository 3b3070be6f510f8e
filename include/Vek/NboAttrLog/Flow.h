// What is under way for one entity on one stream: in `FlowOut` what is still to be sent, in
// `FlowIn` which of its collections are being received in full.
//
// A flow is sent in rounds over the entity's attributes, and a round in as many passes as the
// output needs. A round sends all that was owed when it began, and ends however much changes
// meanwhile. A flow holds no values: a pass sends what the entity holds at that time.
//
// Invariant: a flow is in at most one pass, and between passes it knows where the next one begins,
// at the first attribute exactly when that begins a round. The flow keeps where its round is; what
// the end of a round tells the peer, the adapter's `Transfer` does.
#pragma once

#include <Vek/Ptr.h>

#include <vector>

namespace Vek {

class StreamAdapter;

/// Names the peer that a flow is for. A stream has one peer, so there is nothing to tell apart.
struct ConnectDesc {};

namespace NboAttrLog {

class FlowOut : public PtrInterface {
 public:
  /// Start attributes: the flow owes every attribute from its start on.
  static constexpr AttributeId oweAll = 0;
  static constexpr AttributeId oweNothing = 0x7fffffff;

  /// Data bits.
  static constexpr U8 skipMemberWalk = 0x4;  ///< a keyed collection counts as sent in full
  static constexpr U8 writeHeld = 0x10;      ///< the last record of this pass did not go out

  /// The attribute that a pass is at.
  AttributeId attrId() const { return attrId_; }
  void attrIdIs(AttributeId id) { attrId_ = id; }

  U8 vekDataBits() const { return dataBits_; }
  void vekDataBitsIs(U8 bits) { dataBits_ = bits; }
  bool isHeld() const { return (dataBits_ & writeHeld) != 0; }
  void hold() { dataBits_ |= writeHeld; }
  void clearHold() { dataBits_ &= ~writeHeld; }

  /// The collections whose interrupted synchronisation the next pass must call off.
  const std::vector<AttributeId>& pendingAborts() const { return pendingAborts_; }
  void pendingAbortIs(AttributeId id);
  void pendingAbortDel(AttributeId id) { std::erase(pendingAborts_, id); }

  virtual bool hasDirtyAttributes() const { return !pendingAborts_.empty(); }
  /// Owes the entity's whole state again.
  virtual void restart() { startOver(); }

  /// The attribute is owed; if this round has passed it, another follows.
  void noteOwed(AttributeId id);
  /// Another round follows this one.
  void goRoundAgain() { again_ = true; }
  /// The next pass begins a new round, wherever this one stops.
  void startOver() {
    if (restart_ == Restart::none) {
      restart_ = Restart::calledOff;
    }
  }
  /// The same, for a round that has reached its end.
  void endRound() { restart_ = Restart::roundEnded; }

  // The passes, which the stream's driver runs.

  /// How a pass begins.
  enum class Start : U8 {
    goingOn,
    newRound,
    calledOff,  ///< a new round, since the last was called off
  };
  /// How it ends.
  enum class End : U8 {
    roundEnded,
    owesNothing,  ///< the round has ended, and no other follows
    goingOn,
  };
  Start beginPass();
  /// The pass has stopped before `resumeAt`, or at the round's end if that is 0.
  End endPass(AttributeId resumeAt);
  /// The pass has raised: the next goes on where this one was. False once it has raised too often.
  bool failPass();

 private:
  /// Why the next pass begins a new round, if it does.
  enum class Restart : U8 { none, calledOff, roundEnded };

  std::vector<AttributeId> pendingAborts_;
  AttributeId attrId_ = 0;
  AttributeId resumeAt_ = 0;
  U8 dataBits_ = 0;
  U8 failures_ = 0;  // passes that have raised since the last new change
  bool inPass_ = false;
  bool again_ = false;
  Restart restart_ = Restart::none;
};

/// Collections are numbered from 0 within their entity.
class FlowIn {
 public:
  bool handlingTransaction() const { return open_ != 0; }
  bool isOpen(unsigned collection) const { return (open_ & 1U << collection) != 0; }

  /// `ownMarks`: another stream's synchronisation of the collection, which began first, holds the
  /// marks that its members carry, so this one keeps marks of its own.
  void begin(unsigned collection, bool ownMarks) {
    const U32 bit = 1U << collection;
    open_ |= bit;
    spoiled_ &= ~bit;
    ownMarks_ = ownMarks ? ownMarks_ | bit : ownMarks_ & ~bit;
  }
  bool keepsOwnMarks(unsigned collection) const { return (ownMarks_ & 1U << collection) != 0; }
  /// A record of the collection has failed before its key was known, so the members that were not
  /// named may be members after all.
  void spoil(unsigned collection) { spoiled_ |= open_ & 1U << collection; }
  /// True unless a record has failed since the beginning.
  bool end(unsigned collection) {
    const bool complete = (spoiled_ & 1U << collection) == 0;
    open_ &= ~(1U << collection);
    spoiled_ &= open_;
    ownMarks_ &= open_;
    return complete;
  }

 private:
  U32 open_ = 0;
  U32 spoiled_ = 0;
  U32 ownMarks_ = 0;
};

}  // namespace NboAttrLog
}  // namespace Vek

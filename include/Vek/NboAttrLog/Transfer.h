// The passage of one entity's whole state over one stream, as either end sees it.
//
// Sending a state is not a write, and must not undo one. So the record that introduces an entity
// says whether a state follows, and a signal ends that state. Until then the receiver holds its own
// changes back, those of the entity's children on that stream too, whose records are part of the
// state, and the arriving records leave them alone. A relay ends a state only when its own
// has arrived; if that arrives anew, it first has its peer's word that changes are held again.
//
// A relay passes a state on as changes. Those are no writes either: on a stream whose peer is
// writing a new child, they keep nothing from its records. Nor may they cross the peer's writes: a
// state that comes while the peer's own is arriving is passed on as a state once that has ended,
// and so is one that the relay had offered when it gave way to the peer's.
//
// What makes a tree whole, on the peer and here, `Completion` counts.
//
// Invariant: an entity counts exactly the streams on which its state arrives, and a transfer that
// asks is filed among its stream's askers until the peer's ready record or a state of the peer's
// ends that; one that asks after its stream's finish record is filed nowhere, and waits for the
// peer's. Changes stay owed from the ask until the state that answers it has ended.
#pragma once

#include <Vek/Entity.h>
#include <Vek/NboAttrLog/Completion.h>
#include <Vek/NboAttrLog/Record.h>

#include <utility>

namespace Vek {

class Entity;
class StreamAdapter;

namespace NboAttrLog {

class In;

class Transfer {
 public:
  /// What comes after the record that introduces an entity.
  enum class Follows : U8 {
    nothing = 0,  ///< it has its defaults
    state = 1,
    stateAndWhole = 2,
  };
  enum class Signal : U8 {
    again = 0,
    sent = 1,
    whole = 2,
    notYet = 3,
    refused = 4,
    referredWhole = 5,
    passesOn = 6,  ///< again, from an end whose state passes another stream's on
  };

  explicit Transfer(StreamAdapter& adapter) : adapter_(adapter) {}

  /// True while the entity's state is on its way here, on any stream.
  static bool isUnderWay(const Entity& entity);
  /// True if the entity's count of the streams where its state arrives is right, which the debug
  /// build asserts at each change of it.
  static bool countsArrivalsRight(const Entity& entity);
  /// Reads the last item of an introducing record.
  static Follows nextFollows(In& in);

  /// True while the peer is sending the entity's state.
  bool isArriving() const { return phase_ >= Phase::arriving; }
  /// True while changes must stay owed: those of a child as well, while its parent's state is asked
  /// for or arrives on this stream, since the child's records are part of that state.
  bool holdsChanges() const;
  /// True while the peer sends a child that it has made anew, which is a write, not a state.
  bool bringsWrite() const { return phase_ > Phase::arriving; }
  /// True if a record of this side's that comes after the first `recordsSeen` may be part of a
  /// state of the entity's, or of its parent's on this stream: one that is being sent, or one whose
  /// end comes after them.
  bool maySendStateAfter(U64 recordsSeen) const;

  /// While the reader applies a record of a state, the first change of its attribute on each other
  /// stream only passes that state on. A removal's record has the attribute negated.
  class Passing {
   public:
    Passing(StreamAdapter& reader, AttributeId id);
    Passing(const Passing&) = delete;
    Passing& operator=(const Passing&) = delete;
    ~Passing();

   private:
    Ptr<Entity> entity_;
    AttributeId outer_ = 0;  // of a record that a callback has interrupted
  };
  /// While a reader applies a record that makes a child of the parent, and says whether its state
  /// follows. A stream that is told of the child before the reader's adapter has bound it expects
  /// that state too.
  class Making {
   public:
    Making(Entity& parent, Follows follows);
    Making(const Making&) = delete;
    Making& operator=(const Making&) = delete;
    ~Making() { parent_->arrival_.makesChildWithState = outer_; }

   private:
    Ptr<Entity> parent_;  // which an observer of the child may let go
    bool outer_;
  };
  /// True while the child's state may be on its way here: its own, its parent's, or the one that
  /// follows the record that makes it.
  static bool isExpected(const Entity& child);

  /// True, once, for the change of an attribute that passes a state on.
  static bool takesUpPassing(const Entity& entity, Transfer& transfer, AttributeId id) {
    const Entity::Arrival& arrival = entity.arrival_;
    if (arrival.passingAttribute == 0 ||
        (arrival.passingAttribute != id && arrival.passingAttribute != -id) ||
        std::exchange(transfer.passingTaken_, arrival.passingRecord) == arrival.passingRecord) {
      return false;
    }
    transfer.passesLater_ = transfer.passesLater_ || transfer.isArriving();
    return true;
  }

  // Sending.

  /// The peer has been told that the state follows.
  void beginSending();
  /// Sends the state to a peer that expects none.
  void sendAgain();
  /// What is owed from now on goes in a state: the one on its way goes on for another round, or
  /// one begins once the peer has answered, after what the peer has written meanwhile.
  void takeInState();
  /// Has the peer told, once, when the entity is whole there.
  void tellWhenWhole() { completion_.tellWhenWhole(); }
  /// The same, for an entity that waits for room to be introduced.
  void oweWhole() { completion_.oweWhole(); }
  void beginRound();
  void endRound(bool owesNothing);
  /// A pass of the round has raised, and its error has been reported. A state that the round was
  /// sending ends here: the flow waits for progress or a new change, which a quiet stream may never
  /// bring, and the peer would hold its own changes of the entity and its children, and its finish,
  /// for ever. What the round owes stays owed, and goes as changes once a pass gets through.
  void giveUpRound();
  /// The peer has answered, after that many records.
  void noteReady(U64 recordsSeen);
  /// Tells the peer that this side has refused its write: at once if the output has room, else at
  /// the end of the entity's next round, which sends the answers that wait, or as the entity leaves
  /// the stream; once for all the refusals in between. So the peer cannot make the output grow.
  void tellRefused();

  // Receiving.

  /// The peer has introduced the entity, or is expected to. One that the peer's record has just
  /// made here is the peer's: what it brings is a write.
  void introduce(Follows follows, bool isPeersNew = false);
  /// The peer has made a new child in the place of this one. That is a write, not a state.
  void replace(Follows follows);
  /// True if the copy has just become whole.
  bool receive(Signal signal);
  /// No more signals will come.
  void endWaiting();

  /// The adapter is about to leave its stream.
  void leave();

 private:
  friend class Completion;

  enum class Phase : U8 {
    idle,
    sending,
    asking,
    arriving,
    arrivingNew,  ///< the state of a child that the peer's record has just made here
    replacing,    ///< the state of a child that the peer has made in the place of this one
  };

  Entity* entity() const;
  /// The adapter of a child's parent on this stream, if it has one.
  Ptr<StreamAdapter> parentsAdapter() const;
  void send(Signal signal);
  /// The state that this side was sending ends, with *sent*.
  void endSending();
  void ask(Signal offer = Signal::again);
  void beginArriving(Phase phase, bool peerPassesOn = false);
  void endArriving();
  /// What each child of the entity on this stream has held back may go out.
  void releaseChildren();
  /// True if a refusal waits here or in a child on this stream; none waits any more.
  bool takeRefusals();
  void tellEveryStream();
  void followArrivals(bool isUnderWay);
  bool canComplete() const;
  /// True while this stream brings a state of the entity. That of a child that the peer has made
  /// in the place of another is a write.
  bool bringsState() const { return phase_ == Phase::arriving || phase_ == Phase::arrivingNew; }
  /// The one way in which the phase changes, so that the entity counts the streams where it is
  /// arriving.
  void phaseIs(Phase phase);

  StreamAdapter& adapter_;
  Completion completion_{*this};
  U32 passingTaken_ = 0;  // the last record of a state whose change this stream has taken up
  U64 askedIn_ = 0;       // the number of the record, counted from 1
  U64 endedIn_ = 0;       // the number of the record that ended the latest state sent
  Phase phase_ = Phase::idle;
  bool roundCounts_ = false;
  bool passesLater_ = false;  // has a state to pass on that the peer has not had yet
  bool owesRefusal_ = false;
};

}  // namespace NboAttrLog
}  // namespace Vek

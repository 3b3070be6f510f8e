// Whether an entity's tree is whole: on the peer, for an entity that this side publishes, and here,
// for a copy. It follows the bracket of each state, which `Transfer` keeps.
//
// A published entity is whole on the peer once it, and after it each entity that it then leads to,
// has sent all that it owed: one round of its flow, however much has changed since. Not while a
// state of it arrives here, from the record that introduces it or the signal again until the state
// ends: what the peer has waited for so far was only part of it, and the wait begins anew. A peer
// that has been told whole, and then again, is told whole anew: the end of a relay's state says
// only that no more arrives there, not that its own copy is whole.
//
// Invariant: each entry of an adapter's `awaitedBy_` counts once in the `awaited_` of the entity
// that it names, while both are on the stream, and each word whole that is owed for an entity whose
// copy here is partial counts once in the stream's `owedWholes_`; and the word whole goes out only
// once an entity awaits nothing and its own copy, if it is one, is whole here.
#pragma once

#include <Vek/Entity.h>

#include <vector>

namespace Vek {

class StreamAdapter;

namespace NboAttrLog {

class Transfer;

class Completion {
 public:
  explicit Completion(Transfer& transfer) : transfer_(transfer) {}

  /// True until the entity, and the copy whose tree it is in, are whole here: the rest of a state
  /// may still come, such as a record that crossed a release, which comes again after the signal
  /// sent and before the word whole.
  static bool awaitsRest(const Entity& entity);

  // The peer's copy.

  /// Has the peer told, once, when the entity is whole there, with what it has now.
  void tellWhenWhole();
  /// The entity is published and waits for room to be introduced. The word is owed from now on,
  /// although it waits for nothing until the introduction.
  void oweWhole();
  /// The peer's copy is partial again, and whole only once this one is.
  void tellAnew();
  /// True if a round that begins now ends waits.
  bool beginRound();
  /// The round has sent all that it owed, so what waited for it waits for what it leads to.
  void endRound() { endWaits(waitsInRound_, true); }
  /// A state arrives: what waited for this side's own was only part of it.
  void dropWaits() { endWaits(awaitedBy_.size(), false); }
  bool hasWaits() const { return !awaitedBy_.empty(); }

  // The copy here.

  /// The peer has introduced the copy with a state.
  void introduce(bool isToldWhole);
  /// The copy arrives anew.
  void arrivesAgain();
  /// The peer has sent all of its state.
  void sent();
  /// The peer's copy is whole; it has published the entity, or only refers to it. True if the copy
  /// has just become whole, and the handler is to hear of it.
  bool receiveWhole(bool isPublished);
  /// The peer has found its copy partial, since a record of this side crossed a release.
  void receiveNotYet();

  /// The adapter is about to leave its stream.
  void leave();
  /// An adapter of the entity has begun or ceased to bring its copy from a peer.
  static void recount(const Entity& entity);

 private:
  /// The word that a published entity is whole, which this side tells the peer once, and anew after
  /// again. One told while the entity was only referred to is `referred`: the peer's handler has
  /// not heard of it, and hears once it is published.
  enum class Promise : U8 { none, owed, referred, told };
  /// Whether the copy that arrives is told that it is whole, or has been. One that has been, and
  /// then arrives anew after again, is told once more when the peer's own copy is whole again. A
  /// state that passes on to an entity that was whole here is `passing`: it ends with the signal
  /// sent or with the adapter's leaving, and so does the entity's mark. A copy that is whole while
  /// the peer only refers to it is `unheard`: the handler hears of it once the peer publishes it.
  enum class Wholeness : U8 { notTold, passing, toBeTold, unheard, toBeToldAnew, whole };

  StreamAdapter& adapter() const;
  Entity* entity() const;
  void promiseIs(Promise promise);
  void countOwed();
  /// Marks the entity's copy here partial or whole; true if that has changed it.
  static bool partialIs(Entity& entity, bool isPartial);
  void awaitWhole();
  void awaitFor(Completion& root);
  void awaitRelatedFor(Completion& root);
  void endWaits(std::size_t count, bool passesThemOn);
  void tellIfWhole();
  bool acceptWhole(bool isPublished);
  void becomeWhole();

  Transfer& transfer_;
  std::vector<EntityId> awaitedBy_;  // the published entities that wait for a round of this one
  U32 waitsInRound_ = 0;             // how many of those the running round serves
  U32 awaited_ = 0;                  // how many rounds this one waits for
  U32 crossingsSeen_ = 0;            // the stream's count when a whole state began to arrive
  U8 retries_ = 0;
  Promise promise_ = Promise::none;
  bool isCounted_ = false;  // in the stream's `owedWholes_`
  Wholeness wholeness_ = Wholeness::notTold;
};

}  // namespace NboAttrLog
}  // namespace Vek

// The stream layer's rare paths, each marked where it is taken, so that a simulation can tell
// which of them it has never reached. A mark is a relaxed store, on the rare path alone.
#pragma once

#include <Vek/Types.h>

#include <array>
#include <string_view>

namespace Vek::NboAttrLog {

// clang-format off
#define VEK_STREAM_PROBES(X)                                                                       \
  X(relayAsksAgain,         "a relay asks its peer to hold its changes for a state")               \
  X(waitsForPeersFinish,    "an end past its finish record holds what it owes until the peer's")   \
  X(passesOnLater,          "a state that came while the peer's own arrived is passed on")        \
  X(givesWay,               "an end that sends a state gives way to the peer's")                    \
  X(arrivesAgain,           "a copy arrives anew after the word again")                             \
  X(replacesChild,          "the peer makes a new child in the place of one")                       \
  X(notYetWhole,            "a copy is not yet whole, since a record crossed a release")           \
  X(toldNotYet,             "the word whole is sent again after not yet")                          \
  X(crossesRelease,         "a record that crossed a release is skipped")                           \
  X(namesAnew,              "a release says that a copy of the peer's still refers to it")        \
  X(namesByFormerId,        "a record names by its former identifier a copy that is named anew")  \
  X(keysGiveWay,            "the owed keys of a collection give way to a full synchronisation")    \
  X(keepsAbsentKeys,        "an arriving state leaves alone the keys that are not members")        \
  X(keepsEveryKey,          "an arriving state leaves alone every key of a collection")             \
  X(keepsFromWrite,         "a write from the peer overrides what only passes on a state")         \
  X(owesUnchangedWrite,     "a peer's write that finds its value in place is owed onward")         \
  X(sendsChildAgain,        "a child that the peer takes to have its defaults is sent again")      \
  X(keepsOwnChild,          "an arriving state leaves alone a child that this side made")          \
  X(putsChildBack,          "an observer puts back a child that the peer's record replaces")       \
  X(refusesUnpublished,     "the peer removes a child that is not published to it")                \
  X(takesDefaults,          "a read-only copy takes the peer's child with its defaults")           \
  X(answersAfterState,      "a request that came while a state arrived is answered after it")      \
  X(refusesWatcher,         "a write of a peer that may only watch is answered and refused")       \
  X(spoilsSweep,            "a record whose key cannot be read spoils its collection's sweep")     \
  X(keepsOwnMarks,          "a synchronisation of values keeps its marks apart from another's")    \
  X(endsOwing,              "a stream ends with changes that could not be sent")
// clang-format on

#define VEK_PROBE_ENUMERATOR(name, text) name,
// Each enumerator takes its value from its place in the list, counted from 0: `relayAsksAgain` is
// 0, `givesWay` is 3 and `endsOwing`, the last, is 25. An entry put in the middle renumbers those
// after it, so a number kept outside the program would change its meaning. The underlying `U8` has
// room for 256 entries.
enum class Probe : U8 { VEK_STREAM_PROBES(VEK_PROBE_ENUMERATOR) };
#undef VEK_PROBE_ENUMERATOR

// The explicit `std::string_view` settles the element type of the array below, which is deduced
// from its initialisers; bare literals would make it an array of `const char*`.
#define VEK_PROBE_TEXT(name, text) std::string_view(text),
// Built from the same list as `Probe`, so the two cannot drift apart: the text of a probe is at
// the index of its value, as `probeTexts[3]` is that of `givesWay`. Its `size()` is also the
// number of probes, since the enumeration has no enumerator for the count.
inline constexpr std::array probeTexts = {VEK_STREAM_PROBES(VEK_PROBE_TEXT)};
#undef VEK_PROBE_TEXT

/// Marks the path as taken in this process.
void reach(Probe probe);
// Tells of the process, not of one stream: where a simulation runs several, true means that some
// stream took the path. To list what was missed, cast each index below `probeTexts.size()` to
// `Probe` and ask. Since a mark is a relaxed store, true does not promise that another thread's
// earlier writes are visible.
bool hasReached(Probe probe);

}  // namespace Vek::NboAttrLog

// The records of a hostile peer. They are always well framed, so that they get past the framing:
// real ones that have been tampered with, and ones made up from plausible items.
#pragma once

#include <Vek/NboAttrLog/Out.h>

#include <vector>

#include "fuzz/Choices.h"

namespace Fuzz {

using Bytes = std::vector<Vek::U8>;

/// What an honest peer sends when it publishes `Trees`.
const Bytes& honestOpening();

Bytes forgeRecord(Choices& choices);
/// A release of the peer's entity that may have crossed the records that name it.
Bytes forgeRelease(Vek::EntityId entity, Choices& choices);

Bytes forgeSignal(Vek::EntityId entity, Vek::U8 kind);
Bytes forgeReady(Vek::U64 recordsSeen);
Bytes forgeFinish(Vek::U64 recordsSeen);

}  // namespace Fuzz

// An entity that has been published and sent in full, with direct access to its adapter.
#pragma once

#include <Ptp/Ptp.h>

#include "tests/support/Link.h"

namespace Support {

using Vek::NboAttrLog::SendMode;
inline constexpr SendMode bothSendModes[] = {SendMode::immediate, SendMode::scheduled};

inline Vek::Ptr<Ptp::PortDS> newPort() { return Ptp::portDSFactory(Lorvan::IntfId("Et1"), {}); }

/// The entity has the identifier 3, so the peer's records name it `Wire::theirs(3)`.
template <class E>
class Published : public Link {
 public:
  using Adapter = typename E::VekNboAttrLogSa;

  explicit Published(Vek::Ptr<E> made, Vek::NboAttrLog::StreamOptions options = {})
      : Link(std::move(options)),
        entity(std::move(made)),
        copy(share(entity)),
        adapter(Vek::dynamicCast<Adapter>(entity->vekNboAttrLogSa(near->out()))) {}

  E* operator->() const { return entity.ptr(); }

  /// Makes the changes while the output has no room, and expects them to write nothing.
  template <class Changes>
  void whileStalled(const Changes& changes) {
    const auto& out = near->out();
    ASSERT_TRUE(out->pending().empty());
    while (out->hasSufficientBuffer()) {
      out->append(Vek::String8(std::string(4096, ' ')));
    }
    const std::size_t filler = out->pending().size();
    changes();
    EXPECT_EQ(out->pending().size(), filler);
    near->consume(filler);
  }

  /// Takes what has been written, without running a pass or delivering it.
  Wire::Bytes written() {
    Wire::Bytes bytes(near->out()->pending());
    near->consume(bytes.size());
    return bytes;
  }

  /// Drains, and expects the far end to send nothing back.
  Wire::Outline sent() {
    const Traffic traffic = drain();
    EXPECT_EQ(traffic.back, Wire::Bytes());
    return Wire::outline(traffic.forth);
  }

  /// Gives the adapter a flow that owes everything from `start` on.
  auto owe(Vek::AttributeId start) {
    near->createFlowOut(adapter, {}, false, start);
    return adapter->flowOut();
  }
  Vek::U64 dirtyWord() const { return adapter->flowOut()->vekDirtyBitSet0().value(); }

  Vek::Ptr<E> entity;
  Vek::Ptr<E> copy;
  Vek::Ptr<Adapter> adapter;
};

}  // namespace Support

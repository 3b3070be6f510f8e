// The attribute-log adapter of an entity: a stream adapter with the observer through which it hears
// of changes. The adapter itself is never in the entity's observer list.
#pragma once

#include <Vek/Entity.h>
#include <Vek/StreamAdapter.h>

namespace Vek {

class Entity::VekNboAttrLogSa : public StreamAdapter {
 public:
  class HandlingScheduledFlowOutAnchor;

  /// An entity class's `vekNboAttrLogSaIs`: finds its adapter of class `Adapter`, or builds one.
  template <class Adapter, class E>
  static ValidPtr<VekNboAttrLogSa> mount(E& entity, Vek_BitSet flags, unsigned number,
                                         const ValidPtr<NboAttrLog::Out>& output,
                                         PtrInterface* owner) {
    if (const Ptr<VekNboAttrLogSa> existing = entity.vekNboAttrLogSa(output)) {
      if (dynamic_cast<Adapter*>(existing.ptr())) {
        existing->notificationFlagsIs(flags);
        return existing;
      }
      entity.vekNboAttrLogSaDel(output);
    }
    const Ptr<Adapter> adapter = make<Adapter>(flags, Ptr<E>(&entity), number, output, owner);
    adapter->enterStream();
    return adapter;
  }

  /// The observer follows; an entity of another class unbinds both.
  void notifierIs(const Ptr<const PtrInterface>& notifier) override;
  void hasNotificationActiveIs(bool active) override;
  void vekDoZombieReactors(bool zombie) override;
  void onZeroReferences() override;

  /// True from when the reader takes up a record of the attribute until that change has reached the
  /// attribute's writer. Any later change is a local one.
  bool handlingFlowInFor(AttributeId id) const { return flowInAttribute_ == id; }
  /// Whether a read-only adapter may be written after all. Never, unless overridden.
  virtual bool convertedToWritable(bool /*force*/) { return false; }
  /// Without `directSend`: whether a record may be written now. Records of one entity are
  /// independent of each other, so one may always overtake what the flow owes.
  static bool prepareImmediateTransmission(AttributeId /*id*/, bool lacksRoom) {
    return !lacksRoom;
  }
  /// Writes a marker of a collection's full synchronisation, whatever the room.
  void sendTransactionMarker(AttributeId id, AttrTransactionType kind, unsigned number);

 protected:
  using StreamAdapter::StreamAdapter;
  ~VekNboAttrLogSa() override;

  /// The last step of construction. `observer` forwards to this adapter and watches `entity`.
  void attach(const Entity& entity, Ptr<Entity::NotifieeConst> observer);

  void flowInAttributeIs(AttributeId id) { flowInAttribute_ = id; }

 private:
  void checkProxyWrite(AttributeId id) final;

  Ptr<Entity::NotifieeConst> observer_;
  AttributeId flowInAttribute_ = 0;
};

/// Holds the adapter, and sets its `flowOutRunning` to whether it has a flow, for one pass.
class Entity::VekNboAttrLogSa::HandlingScheduledFlowOutAnchor {
 public:
  explicit HandlingScheduledFlowOutAnchor(StreamAdapter& adapter)
      : adapter_(&adapter), wasRunning_(adapter.hasAnyFlag(Flag::flowOutRunning)) {
    adapter.flagIs(Flag::flowOutRunning, static_cast<bool>(adapter.flowOut()));
  }
  HandlingScheduledFlowOutAnchor(const HandlingScheduledFlowOutAnchor&) = delete;
  HandlingScheduledFlowOutAnchor& operator=(const HandlingScheduledFlowOutAnchor&) = delete;
  ~HandlingScheduledFlowOutAnchor() { adapter_->flagIs(Flag::flowOutRunning, wasRunning_); }

 private:
  Ptr<StreamAdapter> adapter_;
  bool wasRunning_;
};

}  // namespace Vek

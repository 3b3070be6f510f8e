#include <Vek/Exception.h>
#include <Vek/NboAttrLog/Demuxer.h>
#include <Vek/StreamAdapter.h>
#include <Vek/VekAttr.h>

namespace Vek {

using NboAttrLog::FlowDriver;
using NboAttrLog::FlowOut;

StreamAdapter::StreamAdapter(Vek_BitSet flags, Ptr<NboAttrLog::Out> output, PtrInterface* owner)
    : entry_(dynamic_cast<MsgChannel::Constrainer::VekEntry*>(owner)) {
  vek_bitSetIs(flags & Vek_BitSet::notificationBitMask());
  outputIs(std::move(output));
}

StreamAdapter::~StreamAdapter() { FlowDriver::cancel(*this); }

StreamAdapter::SyncMode StreamAdapter::SyncModeInstance(U32 number) {
  if (number > static_cast<U32>(SyncMode::synchronising)) {
    throwRangeException("SyncMode");
  }
  return static_cast<SyncMode>(number);
}

void StreamAdapter::notificationFlagsIs(Vek_BitSet flags) {
  const U32 before = vek_bitSet();
  Vek_BitSet word = before;
  word.notificationFlagsIs(flags);
  vek_bitSetIs(word);
  if (!demuxer_ || !isAnnounced()) {
    return;
  }
  const U32 lifted = before & ~word;
  if ((lifted & Flag::sendSuspended) != 0) {
    scheduledFlowOut()->restart();
  } else if (lifted != 0 && flow_) {
    scheduledFlowOut();  // the flag may be what has kept it from going on
  }
}

void StreamAdapter::outputIs(Ptr<NboAttrLog::Out> output) {
  out_ = std::move(output);
  demuxer_ = out_ ? demuxFor(out_->reverseLog()) : nullptr;
  id_ = demuxer_ ? demuxer_->newEntityId() : EntityId();
  flagIs(Flag::directSend,
         demuxer_ && demuxer_->options().sendMode == NboAttrLog::SendMode::scheduled);
}

void StreamAdapter::enterStream() {
  if (demuxer_) {
    demuxer_->reactorIs(id_, *this);
    demuxer_->driver().schedule(*this);
  }
}

void StreamAdapter::leaveStream() {
  NboAttrLog::Demuxer* demuxer = std::exchange(demuxer_, nullptr);
  const Standing standing = std::exchange(standing_, Standing::unannounced);
  flagIs(Flag::notifyEnabled | Flag::markedBySync, false);
  flowIn_ = {};
  lastNaming_ = lastNamed_ = 0;
  out_ = nullptr;
  if (demuxer) {
    demuxer->forget(id_, *this);
    demuxer->forget(std::exchange(formerId_, {}), *this);
    if (standing == Standing::orphan) {
      demuxer->sendRelease(id_);
    }
  }
  dropFlow();
}

void StreamAdapter::doRemountSelf(const Ptr<NboAttrLog::Out>& output) {
  const Ptr<StreamAdapter> hold(this);
  Ptr<NboAttrLog::Out> next = output;  // the argument may be this adapter's own member
  leaveStream();
  outputIs(std::move(next));
  enterStream();
}

void StreamAdapter::handleNotifierLostParent() {
  if (standing_ == Standing::child) {
    doRemountSelf(nullptr);
  }
}

void StreamAdapter::announce() {
  if (standing_ != Standing::unannounced) {
    return;
  }
  const Ptr<StreamAdapter> hold(this);
  try {
    doSerializeOrphan();
  } catch (...) {
    doRemountSelf(nullptr);
    throw;
  }
}

void StreamAdapter::didSerializeOrphan() {
  if (standing_ == Standing::unannounced) {
    standing_ = Standing::orphan;
  }
  flagIs(Flag::notifyEnabled, true);
  doThis();
}

void StreamAdapter::willName(EntityId id) {
  if (StreamAdapter* named = demuxer_ && id.isForeign() ? demuxer_->reactor(id) : nullptr) {
    named->lastNamed_ = lastNaming_ = out_->recordCount() + 1;
  }
}

void StreamAdapter::vekOnInit() {
  if (standing_ == Standing::orphan) {
    doRemountSelf(out_);  // the peer's copy has no parent, so the child needs a new identifier
  }
  standing_ = Standing::child;
  if (!flow_) {
    FlowDriver::cancel(*this);
  }
}

void StreamAdapter::doEntityIdIs(EntityId id, NboAttrLog::Demuxer& demuxer, bool isChild) {
  if (&demuxer != demuxer_) {
    throw AttrLogEntityException("the entity is not mounted on this stream");
  }
  const Ptr<StreamAdapter> hold(this);
  if (id != id_) {
    demuxer.forget(std::exchange(formerId_, {}), *this);
    if (isAnnounced() && !id_.isForeign()) {
      formerId_ = id_;
    } else {
      demuxer.forget(id_, *this);
    }
    id_ = id;
    demuxer.reactorIs(id, *this);
  }
  standing_ = isChild ? Standing::child : Standing::copy;
  flagIs(Flag::notifyEnabled, true);
  if (!flow_) {
    FlowDriver::cancel(*this);
  }
}

void StreamAdapter::doThis() {
  if (flow_) {
    flow_->restart();
  }
  if (demuxer_) {
    demuxer_->createFlowOut(this, {}, true, FlowOut::oweAll);
  }
}

FlowOut* StreamAdapter::scheduledFlowOut() {
  if (demuxer_) {
    demuxer_->createFlowOut(this, {}, false, FlowOut::oweNothing);
  }
  return flow_.ptr();
}

Ptr<FlowOut> StreamAdapter::flowOutIs(const Ptr<NboAttrLog::Out>& /*output*/,
                                      const ConnectDesc& /*connection*/, bool /*flag*/,
                                      AttributeId /*start*/) {
  return make<FlowOut>();
}

void StreamAdapter::dropFlow() {
  FlowDriver::cancel(*this);
  if (const Ptr<FlowOut> flow = std::move(flow_)) {
    freeResyncState(flow);
  }
}

bool StreamAdapter::continueFlowOut() const { return demuxer_ && demuxer_->continueFlowOut(); }

void StreamAdapter::doThrowReadOnly(const Ptr<const VekAttr>& attribute) const {
  const String8 what = attribute ? "attribute " + attribute->name() : String8("an attribute");
  throw ReadOnlyException(what + " of '" + (rawNotifier() ? rawNotifier()->fullName() : "") +
                          "' is read-only");
}

void StreamAdapter::handleAttrDeserialization(AttributeId id, DeserializationOptions options,
                                              unsigned number, const Ptr<NboAttrLog::In>& in) {
  doBaseVekNboAttrLogSaMsg(id, options, number, in);
}

void StreamAdapter::doBaseVekNboAttrLogSaMsg(AttributeId /*id*/, DeserializationOptions /*options*/,
                                             unsigned /*number*/,
                                             const Ptr<NboAttrLog::In>& /*in*/) {
  if (demuxer_) {
    demuxer_->skippedRecordsInc();
  }
}

void StreamAdapter::onNotificationException(AttributeId /*id*/) {
  if (demuxer_) {
    demuxer_->reportCurrentException();
  }
}

}  // namespace Vek

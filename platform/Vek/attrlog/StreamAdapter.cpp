/*
 * Ties one entity to one attribute stream and decides what the peer must be told about it.
 * outputIs picks the stream and an identifier, enterStream registers the adapter under that
 * identifier, and leaveStream undoes both; doRemountSelf runs them in the order leave, pick,
 * enter. The standing (unannounced, orphan, child or copy) records how the entity came onto the
 * stream, and it settles whether leaving sends a release. State goes out through flow_, which the
 * demuxer is asked to create and the flow driver runs.
 */
#include <Vek/Exception.h>
#include <Vek/NboAttrLog/Demuxer.h>
#include <Vek/StreamAdapter.h>
#include <Vek/VekAttr.h>
#include <Vek/VekType.h>

namespace Vek {

using NboAttrLog::FlowDriver;
using NboAttrLog::FlowOut;

// Only the notification bits of the flags are kept, and entry_ is null unless the owner is a
// VekEntry. Registration with the demuxer is left to enterStream, which must follow.
StreamAdapter::StreamAdapter(Vek_BitSet flags, Ptr<NboAttrLog::Out> output, PtrInterface* owner)
    : entry_(dynamic_cast<MsgChannel::Constrainer::VekEntry*>(owner)) {
  vek_bitSetIs(flags & Vek_BitSet::notificationBitMask());
  outputIs(std::move(output));
}

// The driver may still have this adapter scheduled and must not run it once it is gone.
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
  // Holds the bits that were set and now are not: before 0b110 and word 0b010 give 0b100. Setting
  // a flag therefore starts nothing.
  const U32 lifted = before & ~word;
  if ((lifted & Flag::sendSuspended) != 0) {
    scheduledFlowOut()->restart();
  } else if (lifted != 0 && flow_) {
    scheduledFlowOut();  // the flag may be what has kept it from going on
  }
}

void StreamAdapter::outputIs(Ptr<NboAttrLog::Out> output) {
  out_ = std::move(output);
  // The order matters: the demuxer comes from out_, and the identifier from the demuxer. With no
  // output the identifier is a default one and directSend is cleared.
  demuxer_ = out_ ? demuxFor(out_->reverseLog()) : nullptr;
  id_ = demuxer_ ? demuxer_->newEntityId() : EntityId();
  flagIs(Flag::directSend,
         demuxer_ && demuxer_->options().sendMode == NboAttrLog::SendMode::scheduled);
}

void StreamAdapter::enterStream() {
  if (demuxer_) {
    demuxer_->reactorIs(id_, *this);
    if (demuxer_->mayAnswer()) {
      demuxer_->driver().schedule(*this);
    }
  }
}

void StreamAdapter::leaveStream() {
  flagIs(Flag::notifyEnabled | Flag::markedBySync, false);
  // Must run while demuxer_ and standing_ are still set, since the transfer reads both to send its
  // last signals.
  transfer_.leave();
  NboAttrLog::Demuxer* demuxer = std::exchange(demuxer_, nullptr);
  const Standing standing = std::exchange(standing_, Standing::unannounced);
  // standing_ is already reset here, so the entity is recounted with this adapter no longer a
  // copy.
  if (const Entity* entity = rawNotifier(); entity && standing == Standing::copy) {
    NboAttrLog::Completion::recount(*entity);
  }
  const bool isSponsor = std::exchange(reason_, {}).isSponsor;
  flowIn_ = {};
  lastNaming_ = lastNamed_ = 0;
  out_ = nullptr;
  if (demuxer) {
    demuxer->forget(id_, *this);
    // The peer's records may still have been routed here by the identifier from before
    // doEntityIdIs, so that registration has to go too.
    demuxer->forget(std::exchange(formerId_, {}), *this);
    if (standing == Standing::orphan) {
      demuxer->sendRelease(id_, rawNotifier());
    }
    if (isSponsor && demuxer->isOpen()) {
      demuxer->exposure().dropSponsoredBy(id_);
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
  // An orphan or a copy stands on the stream without a parent, so only a child has to leave when
  // the parent is lost.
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
    // A failed announcement takes the adapter off the stream, so that it does not stay there half
    // introduced.
    doRemountSelf(nullptr);
    throw;
  }
}

void StreamAdapter::didSerializeOrphan() {
  flagIs(Flag::notifyEnabled, true);
  if (standing_ != Standing::unannounced) {
    doThis();  // the peer refuses a second orphan record, and expects nothing
    return;
  }
  standing_ = Standing::orphan;
  // beginSending also calls doThis, so the new orphan's state goes out the same way as in the
  // branch above.
  transfer_.beginSending();
  transfer_.tellWhenWhole();
}

void StreamAdapter::willName(EntityId id) {
  StreamAdapter* named = demuxer_ ? demuxer_->reactor(id) : nullptr;
  if (named && id.isForeign()) {
    // The record that names the entity is not counted yet: with 7 records counted, both fields get
    // 8.
    named->lastNamed_ = lastNaming_ = out_->recordCount() + 1;
  } else if (named) {
    demuxer_->exposure().noteNaming(*this, *named);
  }
}

void StreamAdapter::vekOnInit() {
  if (standing_ == Standing::orphan) {
    doRemountSelf(out_);  // the peer's copy has no parent, so the child needs a new identifier
  }
  // After the remount above the standing is unannounced again, so this also cancels the run that
  // enterStream has just scheduled, unless a flow exists.
  if (std::exchange(standing_, Standing::child) == Standing::unannounced && !flow_) {
    FlowDriver::cancel(*this);
  }
}

void StreamAdapter::doEntityIdIs(EntityId id, NboAttrLog::Demuxer& demuxer, bool isChild) {
  if (&demuxer != demuxer_) {
    throw AttrLogEntityException("the entity is not mounted on this stream");
  }
  const Ptr<StreamAdapter> hold(this);
  if (id != id_) {
    // At most one former identifier stays registered. If own identifier 5 was announced and 9
    // replaces it, both lead here; the next change forgets 5 first.
    demuxer.forget(std::exchange(formerId_, {}), *this);
    if (isAnnounced() && !id_.isForeign()) {
      formerId_ = id_;
    } else {
      // A foreign identifier, or one that was not announced, need not be kept as the former one.
      demuxer.forget(id_, *this);
    }
    id_ = id;
    demuxer.reactorIs(id, *this);
  }
  if (standing_ == Standing::unannounced && !flow_) {
    FlowDriver::cancel(*this);
  }
  standing_ = isChild ? Standing::child : Standing::copy;
  flagIs(Flag::notifyEnabled, true);
  if (const Entity* entity = rawNotifier(); entity && !isChild) {
    NboAttrLog::Completion::recount(*entity);
  }
}

void StreamAdapter::doThis() {
  if (flow_) {
    flow_->restart();
  }
  // Asks for a flow that owes everything, whereas scheduledFlowOut asks for one that owes nothing
  // yet and so only gets things moving.
  if (demuxer_) {
    demuxer_->createFlowOut(this, {}, true, FlowOut::oweAll);
  }
}

void StreamAdapter::noteChange() {
  if (demuxer_ && flow_) {
    demuxer_->driver().retry(*this);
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
  // The flow leaves flow_ before its resync state is freed, and the local pointer keeps it alive
  // until that is done.
  if (const Ptr<FlowOut> flow = std::move(flow_)) {
    freeResyncState(flow);
  }
}

bool StreamAdapter::continueFlowOut() const { return demuxer_ && demuxer_->mayRunFlows(); }

// Made for messages: type T with full name a/b gives T 'a/b', and an entity with no name gives
// just T.
String8 StreamAdapter::label() const {
  const Entity* entity = rawNotifier();
  if (!entity) {
    return "no entity";
  }
  const String8 type = entity->fwkType()->fullName();
  const String8 name = entity->fullName();
  return name.empty() ? type : type + " '" + name + "'";
}

void StreamAdapter::doThrowReadOnly(const Ptr<const VekAttr>& attribute) const {
  const String8 what = attribute ? "attribute " + attribute->name() : String8("an attribute");
  throw ReadOnlyException(what + " of " + label() + " is read-only");
}

void StreamAdapter::handleAttrDeserialization(AttributeId id, DeserializationOptions options,
                                              unsigned number, const Ptr<NboAttrLog::In>& in) {
  doBaseVekNboAttrLogSaMsg(id, options, number, in);
}

// The fallback for an attribute that nothing else has taken: the body stays unread and the record
// counts as skipped.
void StreamAdapter::doBaseVekNboAttrLogSaMsg(AttributeId /*id*/, DeserializationOptions /*options*/,
                                             unsigned /*number*/,
                                             const Ptr<NboAttrLog::In>& /*in*/) {
  if (demuxer_) {
    demuxer_->skippedRecordsInc();
  }
}

// An exception that left here would end the pass, and the adapters after this one, which serve
// other streams, would never hear of the change.
void StreamAdapter::onNotificationException(AttributeId /*id*/) {
  try {
    if (demuxer_) {
      demuxer_->reportCurrentException();
    }
  } catch (...) {
    // The error handler has been told, and its exception ends with the report.
  }
}

}  // namespace Vek

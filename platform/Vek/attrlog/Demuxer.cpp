#include <Vek/Exception.h>
#include <Vek/NboAttrLog/Demuxer.h>
#include <Vek/NboAttrLog/Probes.h>
#include <Vek/ScopeExit.h>

#include <algorithm>
#include <random>

namespace Vek::NboAttrLog {
namespace {

U64 secretKey() {
  static const U64 key = [] {
    std::random_device source;
    return std::uniform_int_distribution<U64>()(source);
  }();
  return key;
}

}  // namespace

std::size_t Demuxer::IdHash::operator()(U64 id) const noexcept {
  constexpr U64 goldenRatio = 0x9e3779b97f4a7c15;
  U64 bits = (id ^ key) * goldenRatio;
  bits = (bits ^ bits >> 32) * (key | 1);
  return static_cast<std::size_t>(bits ^ bits >> 32);
}

Demuxer::Demuxer(StreamOptions options)
    : options_(std::move(options)),
      in_(make<In>()),
      out_(make<Out>(options_.bufferLimit, in_, options_.peerName)),
      reactors_(0, IdHash{secretKey()}) {
  in_->demuxerIs(this);
}

Demuxer::~Demuxer() { unmountAll(); }

// Odd, because only those take part in sync mode.
EntityId Demuxer::newEntityId() { return EntityId(lastId_ += 2); }

StreamAdapter* Demuxer::reactor(EntityId id) const {
  if (id != recentId_) {
    const auto found = reactors_.find(id.value());
    recent_ = found == reactors_.end() ? nullptr : found->second.ptr();
    recentId_ = id;
  }
  return recent_;
}

// An adapter may also be filed under a former identifier.
std::vector<Ptr<StreamAdapter>> Demuxer::adapters(const Filter& wanted) const {
  std::vector<std::pair<U64, StreamAdapter*>> filed;
  for (const auto& [id, adapter] : reactors_) {
    if ((!wanted || wanted(*adapter)) && id == adapter->entityId().value()) {
      filed.emplace_back(id, adapter.ptr());
    }
  }
  std::ranges::sort(filed);
  std::vector<Ptr<StreamAdapter>> sorted;
  sorted.reserve(filed.size());
  for (const auto& [id, adapter] : filed) {
    sorted.emplace_back(adapter);
  }
  return sorted;
}

void Demuxer::reactorIs(EntityId id, StreamAdapter& adapter) {
  reactorDel(id);
  if (reactors_.emplace(id.value(), &adapter).second && !isFiledElsewhere(id, adapter)) {
    ++adapterCount_;
  }
  recentId_ = id;
  recent_ = &adapter;
}

void Demuxer::forget(EntityId id, const StreamAdapter& adapter) {
  if (id.isReserved()) {
    return;
  }
  const auto found = reactors_.find(id.value());
  if (found != reactors_.end() && found->second == &adapter) {
    recentId_ = id;
    recent_ = nullptr;
    reactors_.erase(found);
    if (!isFiledElsewhere(id, adapter)) {
      --adapterCount_;
    }
  }
}

// An adapter is filed under its identifier, and may be under its former one too.
bool Demuxer::isFiledElsewhere(EntityId id, const StreamAdapter& adapter) const {
  for (const EntityId other : {adapter.id_, adapter.formerId_}) {
    if (other != id && !other.isReserved()) {
      const auto found = reactors_.find(other.value());
      if (found != reactors_.end() && found->second == &adapter) {
        return true;
      }
    }
  }
  return false;
}

Ptr<StreamAdapter> Demuxer::reactorDel(EntityId id) {
  Ptr<StreamAdapter> adapter = reactor(id);
  if (adapter) {
    adapter->doRemountSelf(nullptr);
  }
  return adapter;
}

// With the input gone, an adapter that leaves sends nothing. But it may wake the flows of another
// stream, so they leave in the order of their identifiers, which the hash's secret does not touch:
// a process that is run again does the same.
void Demuxer::unmountAll() {
  in_->demuxerIs(nullptr);
  for (const Ptr<StreamAdapter>& adapter : adapters()) {
    if (adapter->streamDemuxer() == this) {
      adapter->doRemountSelf(nullptr);
    }
  }
  while (!reactors_.empty()) {
    const auto [id, adapter] = *reactors_.begin();  // the copy dies after the map is done with it
    if (adapter->streamDemuxer() == this) {
      adapter->doRemountSelf(nullptr);
    }
    // What leaving did not take off, an adapter that had left another way left behind.
    if (!reactors_.empty() && reactors_.begin()->first == id) {
      recentId_ = EntityId(id);
      recent_ = nullptr;
      reactors_.erase(reactors_.begin());
      adapterCount_ -= isFiledElsewhere(EntityId(id), *adapter) ? 0 : 1;
    }
  }
}

void Demuxer::sendRelease(EntityId id, const Entity* entity) {
  if (mayAnswer()) {
    const U8 isStillNamed = entity && exposure_.noteLeaving(*entity, id) ? 1 : 0;
    writeRecord(*out_, {.entityId = EntityId::stream(), .attrId = AttributeIds::release},
                [&] { out_ << id << receivedRecords_ << isStillNamed; });
  }
}

bool Demuxer::hasReleased(EntityId id) const {
  return id.isOdd() && !id.isReserved() && id.value() <= lastId_ && !reactor(id);
}

void Demuxer::noteNamedAsIs(StreamAdapter& named) { exposure_.noteNamedAsIs(addressed_, named); }

// The peer names it so in a record of its copy of this side's tree that has yet to learn the new
// name, and no other; the record may put the copy back where the tree had let it go.
Ptr<Entity> Demuxer::namedAnew(EntityId id) {
  Ptr<Entity> copy = exposure_.namedAnew(id);
  if (!copy || !addressed_ || !Exposure::isInOwnTree(*addressed_)) {
    return nullptr;
  }
  namesFormerId_ = true;
  return copy;
}

// A copy that this side has named and that the peer lets go is this side's own from now on, and
// the peer can no longer name it. Where the peer's copies of this side's trees still name the
// peer's entity, the peer says so, and those trees send their references to it again, naming it
// anew; else the peer's change that let it go is on its way. A copy's reference is sent again only
// if it crossed the release and was skipped; an older one would undo the very change by which the
// peer let the entity go. A tree of this side's whose record was skipped sends again what could
// have named the entity, since that record may have removed the last reference. A tree of this
// side's sends all that in a state, since a skipped record may have been one, and the peer's copy
// has then left alone what it has written meanwhile: so the records go after the peer's answer, or
// within the state that is on its way. So does a copy of the peer's tree whose state this side was
// sending, as a relay does, beyond the peer's count: the skipped record may have been part of it,
// and what the peer wrote to its own entity meanwhile, held until that state ended, may be on its
// way behind the release. A skipped record that no state of the entity's can have held, in a tree
// of this side's as in any other copy, was a write of this side's, which the peer has not seen: a
// state of the peer's that arrives meanwhile does not hold it, also one to which this side's offer
// gives way, as to a relay's that passes on a take-over's, and so leaves alone the reference sent
// again as the change that it was. The peer sends its releases before its finish record, so an end
// that has sent its own still owes the records again; it sends them once it has read the peer's,
// which comes after all that the peer has written.
void Demuxer::release(StreamAdapter& copy, U64 recordsSeen, bool isStillNamed) {
  const bool hasCrossed = copy.lastNamed_ > recordsSeen;
  const Ptr<const Entity> named = hasCrossed || isStillNamed ? copy.rawNotifier() : nullptr;
  if (isStillNamed && copy.rawNotifier()) {
    exposure_.noteNamedAnew(*copy.rawNotifier(), copy.entityId());
  }
  copy.doRemountSelf(nullptr);
  if (!named) {
    return;
  }
  // A tree of this side's may refer to the entity by the peer's record alone.
  const auto hasNamed = [](const StreamAdapter& held) { return held.lastNaming_ != 0; };
  for (const Ptr<StreamAdapter>& adapter : adapters(isStillNamed ? Filter() : hasNamed)) {
    const bool crossed = hasCrossed && adapter->lastNaming_ > recordsSeen;
    const bool isOwn = Exposure::isInOwnTree(*adapter);
    if (!crossed && !(isStillNamed && isOwn && (hasNamed(*adapter) || adapter->refersTo(*named)))) {
      continue;
    }
    const bool wasInState = adapter->transfer().maySendStateAfter(recordsSeen);
    if (isOwn || wasInState) {
      adapter->transfer().takeInState();
    }
    adapter->resendReferencesTo(*named, crossed, crossed && !wasInState);
  }
}

void Demuxer::createFlowOut(const Ptr<StreamAdapter>& adapter, const ConnectDesc& connection,
                            bool flag, AttributeId start) {
  if (!adapter || adapter->streamDemuxer() != this) {
    throw AttrLogEntityException("the adapter is not mounted on this stream");
  }
  if (!adapter->flow_) {
    adapter->flow_ = adapter->flowOutIs(out_, connection, flag, start);
  }
  if (mayAnswer()) {
    driver_.schedule(*adapter);
  }
}

StreamAdapter* Demuxer::addressee(EntityId id) {
  StreamAdapter* adapter = reactor(id);
  if (adapter && adapter->isAnnounced()) {
    return adapter;
  }
  skippedRecordsInc();
  return nullptr;
}

Ptr<Entity> Demuxer::deliverSignal(EntityId id) {
  const auto signal = static_cast<Transfer::Signal>(in_->nextU8());
  owesReady_ =
      owesReady_ || signal == Transfer::Signal::again || signal == Transfer::Signal::passesOn;
  const Ptr<StreamAdapter> adapter = addressee(id);
  return adapter && adapter->transfer().receive(signal) ? adapter->vekNotifierEntity() : nullptr;
}

void Demuxer::sendReady() {
  if (out_->recordCount() != afterLastReady_) {
    beforeLastReadies_ = out_->recordCount();
  }
  writeRecord(*out_, {.entityId = EntityId::stream(), .attrId = AttributeIds::ready},
              [&] { out_ << receivedRecords_; });
  afterLastReady_ = out_->recordCount();
  owesReady_ = false;
}

void Demuxer::deliverReady(U64 recordsSeen) {
  while (!askers_.empty() && askers_.begin()->first <= recordsSeen) {
    if (StreamAdapter* adapter = reactor(askers_.extract(askers_.begin()).mapped())) {
      adapter->transfer().noteReady(recordsSeen);
    }
  }
}

void Demuxer::deliver(const MsgHeader& header) {
  const Ptr<StreamAdapter> adapter = addressee(header.entityId);
  if (!adapter) {
    return;
  }
  const ScopeExit done([this, before = addressed_, named = namesFormerId_] {
    addressed_ = before;
    namesFormerId_ = named;
  });
  addressed_ = adapter.ptr();
  namesFormerId_ = false;
  try {
    if (header.attrId == AttributeIds::transaction) {
      deliverTransaction(*adapter);
    } else if (header.resendRequest) {
      adapter->handleAttrDeserialization(header.attrId, {}, header.width, in_);
    } else {
      adapter->handleAttrDeserialization(header.attrId, {}, header.width, nullptr);
    }
  } catch (const EntityIdUnavailableException&) {
    skippedRecordsInc();  // it has crossed a release, and the peer will send it again
    ++crossings_;
    reach(Probe::crossesRelease);
  }
}

void Demuxer::deliverTransaction(StreamAdapter& adapter) {
  using Kind = StreamAdapter::AttrTransactionType;
  const AttributeId id = in_->nextS32();
  const auto kind = static_cast<Kind>(in_->nextU8());
  const U32 number = in_->nextU32();
  if (kind > Kind::end) {
    throw AttrLogFormatException("unknown kind of transaction marker");
  }
  adapter.handleAttrTransaction(id, kind, number);
}

bool Demuxer::isSynchronising() const {
  return std::any_of(reactors_.begin(), reactors_.end(), [](const auto& entry) {
    return entry.second->flowIn().handlingTransaction() || entry.second->transfer().isArriving();
  });
}

void Demuxer::reportCurrentException() {
  try {
    if (const std::exception_ptr error = std::current_exception()) {
      std::rethrow_exception(error);
    }
  } catch (const std::exception& error) {
    handleError(error);
  } catch (...) {
    handleError(InternalException("exception of unknown type"));
  }
}

}  // namespace Vek::NboAttrLog

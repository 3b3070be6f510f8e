// The receiving side of a stream: framing, and the records addressed to the stream itself.
#include <Vek/Exception.h>
#include <Vek/NboAttrLog/Probes.h>
#include <Vek/NboAttrLog/Stream.h>
#include <Vek/ScopeExit.h>
#include <Vek/Text.h>
#include <Vek/VekType.h>

#include <algorithm>

namespace Vek::NboAttrLog {
namespace {

using Token = Connection::Out::TransactToken;

// Reads the byte right after the header, so the caller must have checked the length against
// minRecordLength first, as applyRecords does.
bool hasTokens(std::span<const U8> record) {
  return record[headerSize] == static_cast<U8>(Token::open) &&
         record.back() == static_cast<U8>(Token::close);
}

// Consumes the marker byte, so each call must stand exactly where its section begins.
void needSection(In& in, Out::PayloadSection section) {
  if (in.nextU8() != static_cast<U8>(section)) {
    throw AttrLogFormatException("orphan record out of order");
  }
}

}  // namespace

void Stream::receive(std::span<const U8> bytes) {
  if (!isOpen()) {
    return;
  }
  // A handler has caused more bytes to arrive while records are being applied. They wait in
  // backlog_, because growing received_ now could move the bytes that the current record's spans
  // point to.
  if (busy_) {
    backlog_.insert(backlog_.end(), bytes.begin(), bytes.end());
    return;
  }
  // Declared before `done`, so it is released after busy_ has been reset.
  const Hold hold(*this);
  busy_ = true;
  const ScopeExit done([this] { busy_ = false; });
  driver().wake();
  std::exception_ptr raised;
  do {
    // Drops what the last pass has applied and keeps an incomplete record: with 30 bytes received
    // and 24 applied, 6 move to the front.
    received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(applied_));
    applied_ = 0;
    received_.insert(received_.end(), backlog_.begin(), backlog_.end());
    received_.insert(received_.end(), bytes.begin(), bytes.end());
    backlog_.clear();
    // A further pass, run for the backlog, must not append the same bytes again.
    bytes = {};
    applyRecords(raised);
  } while (isOpen() && !backlog_.empty());
  if (raised) {
    std::rethrow_exception(raised);
  }
}

// A handler's exception waits in `raised`: no more bytes may ever come to get the rest applied.
void Stream::applyRecords(std::exception_ptr& raised) {
  // The body points into received_, which the next pass or call changes.
  const ScopeExit forgetBody([this] { in()->bodyIs({}); });
  while (isOpen() && !isDropped() && received_.size() - applied_ >= lengthSize) {
    const std::span<U8> rest = std::span(received_).subspan(applied_);
    const std::size_t length = loadNumber<U32>(rest.data());
    // Checked before waiting for the rest, or an absurd length would keep the stream buffering for
    // a record that cannot come.
    if (length < minRecordLength || length > maxRecordLength) {
      endStream("broken framing: impossible record length");
      return;
    }
    // The record is not complete; it stays in received_ until a later call brings the rest.
    if (rest.size() < lengthSize + length) {
      return;
    }
    const std::span<U8> record = rest.subspan(lengthSize, length);
    if (!hasTokens(record)) {
      endStream("broken framing: missing transaction token");
      return;
    }
    // The length does not count its own field, so both are added. Advancing before the record is
    // applied means that one whose handler throws is not applied a second time.
    applied_ += lengthSize + length;
    try {
      applyRecord(record);
    } catch (...) {
      // The first exception is the one that receive rethrows; later ones do not replace it.
      raised = raised ? raised : std::current_exception();
    }
  }
}

void Stream::applyRecord(std::span<U8> record) {
  // Counted before anything can fail, so refused and skipped records are in the count as well.
  countReceivedRecord();
  const MsgHeader header = loadHeader(record.data());
  // A ready record is not itself answered with one, or two finishing ends would go on answering
  // each other.
  if (!maySend() && header.attrId != AttributeIds::ready) {
    oweReady();  // after the finish record, which tells the peer that it may close
  }
  // The body begins after the opening token, and its size leaves out the header and both tokens.
  in()->bodyIs(record.subspan(headerSize + 1, record.size() - minRecordLength));
  Ptr<Entity> whole;
  try {
    // Tested before the entity identifier, because a signal is addressed to an entity but must not
    // go to deliver.
    if (header.attrId == AttributeIds::signal) {
      whole = deliverSignal(header.entityId);
    } else if (header.entityId != EntityId::stream()) {
      deliver(header);
    } else if (header.attrId == AttributeIds::orphan) {
      applyOrphan();
    } else if (header.attrId == AttributeIds::release) {
      applyRelease();
    } else if (header.attrId == AttributeIds::ready) {
      const U64 recordsSeen = nextRecordCount();
      deliverReady(recordsSeen);
      noteRead(recordsSeen);
      // Comes last, so that the count just read is taken in before the stream decides whether it
      // may close.
      closeIfFinished();
    } else if (header.attrId == AttributeIds::finish) {
      applyLastRecord();
    } else {
      skippedRecordsInc();
    }
  } catch (...) {
    // A bad record is reported and the stream goes on. If the report throws, handOver is passed
    // over, and copies already introduced wait for the next record's turn.
    reportCurrentException();
  }
  handOver(whole);
}

// Each handler may drop the stream, and the rest of the copies with it.
void Stream::handOver(const Ptr<Entity>& whole) {
  if (!introduced().empty()) {
    // The list is taken out first, so that a handler that leads to new copies cannot change the
    // vector being walked.
    const std::vector<Ptr<Entity>> copies = std::exchange(introduced(), {});
    for (const Ptr<Entity>& copy : copies) {
      // The handler is copied for each call, since it may replace or clear entityHandler_ while it
      // runs.
      if (const EntityHandler held = entityHandler_; held && !isDropped()) {
        held(copy);
      }
    }
  }
  if (const EntityHandler held = wholeHandler_; whole && held && !isDropped()) {
    held(whole);
  }
}

void Stream::applyOrphan() {
  if (!options().acceptsEntities) {
    throw AttrLogEntityException("this stream accepts no entities from its peer");
  }
  needSection(*in(), Out::PayloadSection::type);
  const Name typeName = in()->nextString();
  const Ptr<VekType> type = VekType::find(typeName);
  if (!type) {
    refuseUnknownType(typeName);
    return;
  }
  needSection(*in(), Out::PayloadSection::arguments);
  const U32 flags = options().receiveFlags & ~Flag::weakReference;
  // The copy is built before its identifier is read, as the sections come in that order; if a
  // later check throws, the copy is dropped again.
  Ptr<Entity> copy = type->newEntity(in(), flags, 1, nullptr);
  needSection(*in(), Out::PayloadSection::identifier);
  const EntityId id = in()->nextEntityId();
  if (id.isReserved() || !id.isForeign() || reactor(id)) {
    throw AttrLogEntityException("orphan record with an identifier that is not free");
  }

  // When a waiting root matches, the fresh copy has served only to supply type and name, and the
  // root takes its place. A root is not noted as introduced, so entityHandler_ does not hear of
  // it.
  const Ptr<Entity> root = takenOverFor(*copy);
  if (root) {
    copy = root;
  }
  const Ptr<StreamAdapter> adapter = copy->vekNboAttrLogSaIs(flags, 1, out(), nullptr);
  adapter->doEntityIdIs(id, *this, false);
  if (!root) {
    adapter->forEachRelated([&](StreamAdapter& argument) {
      exposure().noteReference(*adapter, *argument.rawNotifier(), Exposure::Author::peer);
    });
    noteIntroduced(*copy);
  }
  // What follows is optional and read in this order: one byte for Follows, taken as nothing if
  // absent, then an identifier if at least 8 bytes remain.
  adapter->transfer().introduce(Transfer::nextFollows(*in()));
  if (!root && in()->remaining() >= sizeof(U64)) {
    exposure().noteKeyedAnew(in()->nextEntityId(), *copy);
  }
}

// A type of a namespace that has none is a library that this process lacks, which every other
// record of it would report again.
void Stream::refuseUnknownType(const String8& typeName) {
  const std::string_view full = typeName.view();
  const std::size_t scope = full.rfind("::");
  // Keeps the trailing colons: A::B::C gives A::B::, and a name without a scope gives an empty
  // string.
  const String8 nameSpace(full.substr(0, scope == std::string_view::npos ? 0 : scope + 2));
  const auto& bound = VekType::boundTypes();
  // With no namespace, or with one that has some bound type, the missing type is reported for each
  // record. Only a namespace with no type at all goes on to the list below.
  if (nameSpace.empty() || std::any_of(bound.begin(), bound.end(), [&](const VekType* type) {
        return type->fullName().view().starts_with(nameSpace.view());
      })) {
    throw AttrLogEntityException("orphan record of unknown type " + valueToStrep(typeName));
  }
  if (std::find(missingNameSpaces_.begin(), missingNameSpaces_.end(), nameSpace) !=
      missingNameSpaces_.end()) {
    skippedRecordsInc();
    return;
  }
  // Noted before the throw, so that the next orphan from this namespace is skipped quietly.
  missingNameSpaces_.push_back(nameSpace);
  throw AttrLogEntityException("orphan record of unknown type " + valueToStrep(typeName) +
                               ": this process has no type " + nameSpace +
                               "..., so the library that registers them is not loaded (a link "
                               "with --as-needed drops a library of which the program names "
                               "nothing); further orphans of " +
                               nameSpace + "... are skipped without a report");
}

Ptr<Entity> Stream::takenOverFor(const Entity& copy) {
  const auto found =
      std::find_if(rootsToTakeOver_.begin(), rootsToTakeOver_.end(), [&](const Ptr<Entity>& root) {
        // A root already on this stream is passed over. As applyOrphan mounts the one found here,
        // a second orphan of the same type and name gets the next matching root, or none.
        return root->fwkType() == copy.fwkType() && root->name() == copy.name() &&
               !root->vekNboAttrLogSa(out());
      });
  return found == rootsToTakeOver_.end() ? nullptr : *found;
}

// Only the side that introduced an entity may release it, and a child goes with its parent.
void Stream::applyRelease() {
  const EntityId id = in()->nextEntityId();
  const U64 recordsSeen = in()->nextU64();
  const bool isStillNamed = in()->nextU8() != 0;
  if (isStillNamed) {
    reach(Probe::namesAnew);
  }
  // Done before the lookup, so the count is of use even if the identifier is no longer known.
  exposure().notePeerHasRead(recordsSeen);
  StreamAdapter* adapter = reactor(id);
  if (!adapter) {
    skippedRecordsInc();
  } else if (adapter->isCopy()) {
    release(*adapter, recordsSeen, isStillNamed);
  } else {
    throw AttrLogEntityException("release of an entity that the peer did not introduce");
  }
}

// No peer can have read more records than were sent, and one that says so may not be believed.
U64 Stream::nextRecordCount() {
  const U64 count = in()->nextU64();
  if (count > out()->recordCount()) {
    throw AttrLogFormatException("a count of more records than were sent");
  }
  return count;
}

void Stream::applyLastRecord() {
  const U64 recordsSeen = nextRecordCount();
  // A repeated finish record still has its count checked, but changes nothing more.
  if (std::exchange(peerHasFinished_, true)) {
    return;
  }
  noteRead(recordsSeen);
  finish();
  // The peer will send no more state. Transfers that were asking turn to sending, and arrivals
  // still open are ended.
  for (const Ptr<StreamAdapter>& adapter : adapters()) {
    adapter->transfer().endWaiting();
  }
  closeIfFinished();
}

void Stream::receiveEnd() {
  // The first reason that fits is given. Bytes left over count as a cut record: 30 received and 24
  // applied leave 6.
  if (applied_ != received_.size() || !backlog_.empty()) {
    endStream("the peer went away in the middle of a record");
  } else if (isSynchronising()) {
    endStream("the peer went away in the middle of a synchronisation");
  } else if (isFinishing()) {
    endStream("the peer went away before the stream was finished");
  } else {
    endStream({});
  }
}

}  // namespace Vek::NboAttrLog

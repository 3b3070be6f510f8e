/*
 * Builds records for a stream to read, starting from what a real stream sends. That output is cut
 * into records once; `forgeRecord` copies one of them or invents one, alters it up to three times,
 * and frames the result anew, so that the length fits the altered body. The other forging
 * functions build one particular record each, through the same `frame`. The decisions are drawn
 * from the caller's `Choices`.
 */
#include "fuzz/Forger.h"

#include "fuzz/Trees.h"

namespace Fuzz {
namespace {

// The top bit of an identifier. Flipping it turns one side's identifier into the other side's with
// the same number.
constexpr U64 otherSide = 1ULL << 63;

struct Record {
  MsgHeader header;
  Bytes body;
};

Bytes takeAll(Stream& stream) {
  Bytes bytes;
  // Asks again after each `consume`, and copies the pending bytes before they are consumed.
  while (stream.wantsToSend()) {
    const auto pending = stream.pending();
    bytes.insert(bytes.end(), pending.begin(), pending.end());
    stream.consume(pending.size());
  }
  return bytes;
}

// The opening, and after it additions, removals and releases.
Bytes honestLife() {
  const auto peer = Vek::make<Stream>();
  const Trees trees;
  trees.publishOn(*peer);
  // Taken before the changes below, so that those follow the opening as later records.
  Bytes bytes = takeAll(*peer);
  trees.status->intfStatusIs(portDSFactory("Et2", {}));
  trees.status->intfStatus("Et1")->foreignMasterDSIs(foreignMasterDSFactory(), true);
  trees.status->intfStatusDel("Et1");
  trees.status->defaultDSIs(nullptr);
  trees.config->intfConfigIs("Et2");
  trees.config->intfConfigDel("Et1");
  trees.port->peerPathDelayEnq(2);
  trees.port->peerPathDelayDeq();
  for (const Ptr<Vek::Entity>& root : trees.roots()) {
    peer->unpublish(root);
  }
  const Bytes later = takeAll(*peer);
  bytes.insert(bytes.end(), later.begin(), later.end());
  return bytes;
}

std::vector<Record> split(std::span<const U8> bytes) {
  std::vector<Record> records;
  while (!bytes.empty()) {
    // The stored length leaves out the length field itself. With a length of 30, the next record
    // starts 30 + `lengthSize` bytes further on.
    const auto record = bytes.subspan(lengthSize, loadNumber<U32>(bytes.data()));
    MsgHeader header = loadHeader(record.data());
    header.entityId =
        Vek::EntityId::fromPeer(header.entityId.value());  // back to the sender's view
    // One byte after the header and one at the end are not part of the body, so a record must have
    // at least `headerSize` + 2 bytes.
    records.push_back({header, Bytes(record.begin() + headerSize + 1, record.end() - 1)});
    bytes = bytes.subspan(lengthSize + record.size());
  }
  return records;
}

template <class T>
void append(Bytes& bytes, const T& item) {
  Out out;
  out << item;
  bytes.insert(bytes.end(), out.pending().begin(), out.pending().end());
}

// Mostly odd, as the real ones are; of either side's.
Vek::EntityId anyIdentifier(Choices& choices) {
  // A draw of 5 gives 11, or one time in sixteen 10. The odd numbers run from 1 to 95, the even
  // ones from 0 to 94.
  const U64 number = 2 * choices.below(48) + (choices.oneIn(16) ? 0 : 1);
  return Vek::EntityId(choices.oneIn(2) ? number | otherSide : number);
}

Vek::AttributeId anyAttribute(Choices& choices) {
  // Usually 258 to 275, and one time in four anything up to 327. A quarter of the results are then
  // negated.
  const auto id = static_cast<Vek::AttributeId>(258 + choices.below(choices.oneIn(4) ? 70 : 18));
  return choices.oneIn(4) ? -id : id;
}

void appendItem(Bytes& body, Choices& choices) {
  switch (choices.below(8)) {
    case 0:
      return append(body, choices.ConsumeIntegral<U8>());
    case 1:
      return append(body, static_cast<U16>(choices.below(32)));
    case 2:  // near 0, on either side
      // Sign extension does this: -1 is written as 4294967295, and 1 stays 1.
      return append(body, static_cast<U32>(choices.ConsumeIntegral<S8>()));
    case 3:
      return append(body, choices.ConsumeIntegral<U64>());
    case 4:
      return append(body, Vek::String8(choices.among(names)));
    case 5:
      return append(body, anyIdentifier(choices));
    case 6:
      return append(body, anyAttribute(choices));
    default:  // the head of an orphan record
      append(body, U8(1));
      append(body, choices.among(Vek::VekType::boundTypes())->fullName());
      append(body, U8(3));
  }
}

Record invent(Choices& choices) {
  constexpr std::array platformIds = {135, 136, 137, 138, 139, 140, 141, 144};
  Record record;
  record.header.entityId = choices.oneIn(8) ? Vek::EntityId::stream() : anyIdentifier(choices);
  record.header.attrId = choices.oneIn(3) ? choices.among(platformIds) : anyAttribute(choices);
  for (unsigned items = choices.below(6); items > 0; --items) {
    appendItem(record.body, choices);
  }
  return record;
}

void putInWrapper(Record& record, Choices& choices) {
  // Kept here because the header's attribute is overwritten at the end. The sign survives the
  // move: a positive attribute gets the positive wrapper and four zero bytes after the head, any
  // other gets the negated wrapper and no extra bytes.
  const Vek::AttributeId id = record.header.attrId;
  Bytes head;
  append(head, U16(8));
  append(head, static_cast<U16>(choices.oneIn(2) ? choices.below(32) : 0));
  append(head, id);
  head.resize(head.size() + (id > 0 ? 4 : 0));
  record.body.insert(record.body.begin(), head.begin(), head.end());
  record.header.attrId = id > 0 ? Vek::AttributeIds::wrapper : -Vek::AttributeIds::wrapper;
}

void tamper(Record& record, Choices& choices) {
  auto& [header, body] = record;
  switch (choices.below(11)) {
    case 0:  // both sides publish the same trees, so this is the entity's counterpart
      header.entityId = Vek::EntityId(header.entityId.value() ^ otherSide);
      break;
    case 1:
      header.entityId = anyIdentifier(choices);
      break;
    case 2:
      header.attrId = -header.attrId;
      break;
    case 3:
      header.resendRequest = true;
      break;
    case 4:
      putInWrapper(record, choices);
      break;
    case 5:
      header.attrId = Vek::AttributeIds::syncMode;
      body = {0, 0, 0, static_cast<U8>(choices.below(4))};
      break;
    case 6:  // an identifier is the last item of the records that have one, or the last but one
      // Cuts eight or nine bytes, or the whole body if it is shorter. A body of 20 bytes keeps 12
      // or 11 before the new identifier is added.
      body.resize(body.size() - std::min(body.size(), sizeof(U64) + choices.below(2)));
      append(body, anyIdentifier(choices));
      break;
    case 7:
      // Keeps a prefix of any length, from nothing to the whole body, and lets a new item follow
      // it.
      body.resize(choices.below(body.size() + 1));
      appendItem(body, choices);
      break;
    case 8:
      header.attrId = Vek::AttributeIds::signal;
      body = {static_cast<U8>(choices.below(5))};
      break;
    case 9:  // what follows a record that introduces an entity
      // The two lines together can leave the last byte alone, remove it, replace it, or add one
      // after it. An added byte is 0 to 3.
      body.resize(body.size() - std::min<std::size_t>(body.size(), choices.below(2)));
      body.resize(body.size() + choices.below(2), static_cast<U8>(choices.below(4)));
      break;
    default:
      // An empty body has no byte to pick, and `below(0)` would wrap its upper bound around.
      if (!body.empty()) {
        choices.among(body) = choices.ConsumeIntegral<U8>();
      }
  }
}

Bytes frame(const Record& record) {
  Out out;
  // The body goes out byte by byte just as it stands, whatever types its items had.
  writeRecord(out, record.header, [&] {
    for (const U8 byte : record.body) {
      out << byte;
    }
  });
  return {out.pending().begin(), out.pending().end()};
}

}  // namespace

Bytes forgeReady(U64 recordsSeen) {
  Record record = {{.entityId = Vek::EntityId::stream(), .attrId = Vek::AttributeIds::ready}, {}};
  append(record.body, recordsSeen);
  return frame(record);
}

Bytes forgeFinish(U64 recordsSeen) {
  Record record = {{.entityId = Vek::EntityId::stream(), .attrId = Vek::AttributeIds::finish}, {}};
  append(record.body, recordsSeen);
  return frame(record);
}

const Bytes& honestOpening() {
  // Built on the first call and kept, so the returned reference stays valid.
  static const Bytes opening = [] {
    const auto peer = Vek::make<Stream>();
    Trees().publishOn(*peer);
    return takeAll(*peer);
  }();
  return opening;
}

Bytes forgeRecord(Choices& choices) {
  // Computed once per process and shared by later calls. `record` is a copy, so tampering does not
  // reach the shared records.
  static const std::vector<Record> honest = split(honestLife());
  Record record = choices.oneIn(4) ? invent(choices) : choices.among(honest);
  // Zero to three rounds, so an honest record may also go out unchanged, as a repeat of something
  // the peer has said before.
  for (unsigned times = choices.below(4); times > 0; --times) {
    tamper(record, choices);
  }
  return frame(record);
}

Bytes forgeSignal(Vek::EntityId entity, U8 kind) {
  return frame({{.entityId = entity, .attrId = Vek::AttributeIds::signal}, {kind}});
}

Bytes forgeRelease(Vek::EntityId entity, Choices& choices) {
  Record record = {{.entityId = Vek::EntityId::stream(), .attrId = Vek::AttributeIds::release}, {}};
  append(record.body, entity);
  append(record.body, U64{choices.below(1024)});
  append(record.body, static_cast<U8>(choices.below(2)));
  return frame(record);
}

}  // namespace Fuzz

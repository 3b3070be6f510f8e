#include "tests/soak/Endpoint.h"

#include <Vek/NboAttrLog/Transfer.h>

#include "tests/soak/EntityTypes.h"
#include "tests/soak/Report.h"

namespace Soak {
namespace {

using namespace Vek::NboAttrLog;

StreamOptions randomOptions(Random& random, const Vek::Name& name, Variant variant,
                            bool facesHigherHosts) {
  StreamOptions options = {
      .peerName = name,
      .bufferLimit = random.oneOf<std::size_t>({1, 1, 30, 60, 150, 600, Out::defaultLimit}),
      .sendMode = random.oneOf({SendMode::immediate, SendMode::scheduled}),
      .publishFlags = random.oneIn(3) ? Vek::Flag::flowOutOnly : 0,
      .receiveFlags = random.oneIn(3) ? Vek::Flag::flowOutOnly : 0};
  if (variant == Variant::writingWatcher && facesHigherHosts && random.oneIn(2)) {
    options.publishFlags |= Vek::Flag::readOnlyProxy;
  }
  return options;
}

/// Moves the bytes to `pending`, and calls `visit` with each record that they complete, from its
/// header on.
template <class Visit>
void takeRecords(std::vector<U8>& pending, std::span<const U8> bytes, const Visit& visit) {
  pending.insert(pending.end(), bytes.begin(), bytes.end());
  std::span<const U8> rest = pending;
  while (rest.size() >= lengthSize && rest.size() - lengthSize >= loadNumber<U32>(rest.data())) {
    const auto record = rest.subspan(lengthSize, loadNumber<U32>(rest.data()));
    visit(record);
    rest = rest.subspan(lengthSize + record.size());
  }
  pending.erase(pending.begin(), pending.end() - static_cast<std::ptrdiff_t>(rest.size()));
}

Vek::EntityId entityOf(std::span<const U8> record) {
  return Vek::EntityId(loadNumber<U64>(record.data()));
}

Vek::AttributeId attributeOf(std::span<const U8> record) {
  return static_cast<Vek::AttributeId>(loadNumber<U32>(record.data() + 8));
}

/// Markers, signals, the sync mode, wrappers and the stream's own records say nothing of a value.
bool isOfValue(std::span<const U8> record) {
  constexpr Vek::AttributeId firstControl = 135;
  constexpr Vek::AttributeId lastControl = 144;
  const Vek::AttributeId id = std::abs(attributeOf(record));
  return !entityOf(record).isReserved() && (id < firstControl || id > lastControl) &&
         record[headerSize - 2] == 0;
}

constexpr Vek::AttributeId releaseId = 137;
constexpr Vek::AttributeId signalId = 139;

bool isSignal(const MsgHeader& header, std::span<const U8> record, Transfer::Signal kind) {
  return header.attrId == signalId && record[headerSize + 1] == static_cast<U8>(kind);
}

bool isAnswer(const MsgHeader& header, std::span<const U8> record) {
  constexpr Vek::AttributeId ready = 141;
  return header.attrId == releaseId || header.attrId == ready ||
         isSignal(header, record, Transfer::Signal::notYet);
}

void traceRecord(const Vek::Name& sender, const MsgHeader& header, std::span<const U8> body) {
  std::printf("%s sends %016llx %d ", sender.c_str(),
              Vek::EntityId::fromPeer(header.entityId.value()).value(), header.attrId);
  for (const U8 byte : body) {
    std::printf("%02x", byte);
  }
  std::putchar('\n');
}

/// Calls `visit` with the row that the record is for, if this side knows the entity by that name.
template <class Visit>
void withRowOf(const Stream& stream, Vek::EntityId id, std::span<const U8> record,
               const Visit& visit) {
  const Vek::StreamAdapter* adapter = stream.reactor(id);
  Entity* entity = adapter ? const_cast<Entity*>(adapter->vekNotifierEntity()) : nullptr;
  if (!entity) {
    return;
  }
  const Vek::AttributeId attribute = std::abs(attributeOf(record));
  withOwnClass(*entity, [&]<class E>(E& /*owner*/) {
    Ptp::Model::forEachRow(typename E::Attr::Rows(), [&]<class Row>(Row) {
      if (Row::id == attribute) {
        visit(Row());
      }
    });
  });
}

/// True if the record's body names no entity, whose name would differ on the other side.
template <class Row>
constexpr bool namesNoEntity() {
  if constexpr (Row::kind == Kind::value) {
    return !Vek::isPtr<typename Row::Value>;
  } else if constexpr (Row::kind == Kind::map || Row::kind == Kind::queue) {
    return !Vek::isPtr<typename Row::Key> && !Vek::isPtr<typename Row::Value>;
  } else {
    return false;
  }
}

}  // namespace

Endpoint::Endpoint(Random& random, const Vek::Name& name, Variant variant, bool facesHigherHosts)
    : Stream(randomOptions(random, name, variant, facesHigherHosts)),
      random_(random),
      pauseOdds_(random.oneOf({0, 0, 3, 10, 50})),
      variant_(variant) {
  trace("%s: limit %zu, mode %d, flags %x and %x, pauses 1 in %u", name.c_str(),
        options().bufferLimit, static_cast<int>(options().sendMode), options().publishFlags,
        options().receiveFlags, pauseOdds_);
}

bool Endpoint::continueFlowOut() {
  forgeSomething();
  stepsLeft_ -= stepsLeft_ != 0 ? 1 : 0;
  return stepsLeft_ != 0 && Stream::continueFlowOut() && !random_.oneIn(pauseOdds_);
}

void Endpoint::send(std::size_t size) {
  stepsLeft_ = 5000;
  forgeSomething();
  std::span<const U8> bytes = pending();
  bytes = bytes.first(std::min(size, bytes.size()));
  wire_.insert(wire_.end(), bytes.begin(), bytes.end());
  countRecords(bytes);
  consume(bytes.size());
}

void Endpoint::deliver(Endpoint& peer, std::size_t size) {
  size = std::min(size, wire_.size());
  if (size != 0) {
    trace("%s delivers %zu of %zu bytes", options().peerName.c_str(), size, wire_.size());
    peer.receive(std::span(wire_).first(size));
    delivered_ += size;
    if (variant_ == Variant::resends) {
      peer.hear(std::span(wire_).first(size));
    }
    wire_.erase(wire_.begin(), wire_.begin() + static_cast<std::ptrdiff_t>(size));
  }
}

void Endpoint::countRecords(std::span<const U8> bytes) {
  takeRecords(uncounted_, bytes, [this](std::span<const U8> record) {
    const MsgHeader header = loadHeader(record.data());
    counted_ += record.size();
    records_ += isAnswer(header, record) ? 0 : 1;
    releases_ += header.attrId == releaseId ? 1 : 0;
    if (isSignal(header, record, Transfer::Signal::passesOn)) {
      ++passedOn_;
      lastPassedOn_ = entityOf(record);
      passedOnEnd_ = counted_;
    }
    again_ += isSignal(header, record, Transfer::Signal::again) ? 1 : 0;
    if (tracing) {
      traceRecord(options().peerName, header,
                  record.subspan(headerSize + 1, record.size() - minRecordLength));
    }
    if (variant_ == Variant::unknownEnums && isOfValue(record)) {
      noteEnumKey(record);
    }
  });
}

// The peer's own record, renamed for this side, is a request for the same value or key.
void Endpoint::hear(std::span<const U8> bytes) {
  takeRecords(unheard_, bytes, [this](std::span<const U8> record) {
    const Vek::EntityId id = Vek::EntityId::fromPeer(entityOf(record).value());
    bool asks = false;
    if (isOfValue(record)) {
      withRowOf(*this, id, record, [&]<class Row>(Row) { asks = namesNoEntity<Row>(); });
    }
    if (asks) {
      std::vector<U8> request(record.begin(), record.end());
      storeNumber(request.data(), id.value());
      request[headerSize - 1] = 1;
      constexpr std::size_t kept = 64;
      if (forgeable_.size() < kept) {
        forgeable_.push_back(std::move(request));
      } else {
        random_.among(forgeable_) = std::move(request);
      }
    }
  });
}

// A key that names no enumerator names no member either: the receiver refuses the record, and no
// host holds such a key. Nor does one that ends early, which could be any member's. It is forged
// from this side's own records of maps that are keyed by an enumeration. An unknown number in a
// value is held and written like any other, by an editor.
void Endpoint::noteEnumKey(std::span<const U8> record) {
  constexpr std::size_t kept = 64;
  bool isKeyed = false;
  withRowOf(*this, entityOf(record), record, [&]<class Row>(Row) {
    if constexpr (Row::kind == Kind::map) {
      isKeyed = Ptp::Model::EnumType<typename Row::Key>;
    }
  });
  constexpr std::size_t enumSize = 4;
  if (isKeyed && record.size() - minRecordLength >= enumSize && forgeable_.size() < kept) {
    forgeable_.emplace_back(record.begin(), record.end());
  }
}

// Between two of the stream's records: inside a pass too, and so inside a full synchronisation.
void Endpoint::forgeSomething() {
  constexpr U32 unknownNumber = 1000;
  if (!forges_ || forgeable_.empty() || out()->hasOpenRecord() || isFinishing() ||
      !random_.oneIn(6)) {
    return;
  }
  const std::vector<U8>& record = random_.among(forgeable_);
  const Vek::StreamAdapter* adapter = reactor(entityOf(record));
  Entity* entity = adapter ? const_cast<Entity*>(adapter->vekNotifierEntity()) : nullptr;
  if (!entity || (variant_ == Variant::resends && mayAsk_ && !mayAsk_(*entity))) {
    return;
  }
  const MsgHeader header = {.entityId = entityOf(record),
                            .attrId = attributeOf(record),
                            .variableWidth = record[headerSize - 4] != 0,
                            .width = record[headerSize - 3],
                            .auxiliary = 0,
                            .resendRequest = record[headerSize - 1] != 0};
  std::vector<U8> body(record.begin() + headerSize + 1, record.end() - 1);
  if (variant_ == Variant::unknownEnums) {
    storeNumber(body.data(), unknownNumber + random_.below(3));
    // A key of a shorter type, as an older peer has, spoils a sweep of its collection: one that
    // is on its way removes nothing. So only while this side sends nothing of the entity.
    if (random_.oneIn(4) && !adapter->flowOut()) {
      body.resize(random_.below(sizeof(U32)));
    }
    ++forgeries_;
  }
  trace("%s forges a record for %d", options().peerName.c_str(), header.attrId);
  writeRecord(*out(), header, [&] {
    for (const U8 byte : body) {
      *out() << byte;
    }
  });
}

}  // namespace Soak

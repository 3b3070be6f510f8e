#include "tests/soak/Endpoint.h"

#include "tests/soak/Report.h"

namespace Soak {
namespace {

using namespace Vek::NboAttrLog;

StreamOptions randomOptions(Random& random, const Vek::Name& name) {
  return {.peerName = name,
          .bufferLimit = random.oneOf<std::size_t>({1, 1, 30, 60, 150, 600, Out::defaultLimit}),
          .sendMode = random.oneOf({SendMode::immediate, SendMode::scheduled}),
          .publishFlags = random.oneIn(3) ? Vek::Flag::flowOutOnly : 0,
          .receiveFlags = random.oneIn(3) ? Vek::Flag::flowOutOnly : 0};
}

bool isAnswer(const MsgHeader& header, std::span<const U8> record) {
  constexpr Vek::AttributeId release = 137;
  constexpr Vek::AttributeId signal = 139;
  constexpr Vek::AttributeId ready = 141;
  constexpr U8 notYet = 3;
  return header.attrId == release || header.attrId == ready ||
         (header.attrId == signal && record[headerSize + 1] == notYet);
}

void traceRecord(const Vek::Name& sender, const MsgHeader& header, std::span<const U8> body) {
  std::printf("%s sends %016llx %d ", sender.c_str(),
              Vek::EntityId::fromPeer(header.entityId.value()).value(), header.attrId);
  for (const U8 byte : body) {
    std::printf("%02x", byte);
  }
  std::putchar('\n');
}

}  // namespace

Endpoint::Endpoint(Random& random, const Vek::Name& name)
    : Stream(randomOptions(random, name)),
      random_(random),
      pauseOdds_(random.oneOf({0, 0, 3, 10, 50})) {
  trace("%s: limit %zu, mode %d, flags %x and %x, pauses 1 in %u", name.c_str(),
        options().bufferLimit, static_cast<int>(options().sendMode), options().publishFlags,
        options().receiveFlags, pauseOdds_);
}

bool Endpoint::continueFlowOut() {
  stepsLeft_ -= stepsLeft_ != 0 ? 1 : 0;
  return stepsLeft_ != 0 && Stream::continueFlowOut() && !random_.oneIn(pauseOdds_);
}

void Endpoint::send(std::size_t size) {
  stepsLeft_ = 5000;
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
    wire_.erase(wire_.begin(), wire_.begin() + static_cast<std::ptrdiff_t>(size));
  }
}

void Endpoint::countRecords(std::span<const U8> bytes) {
  uncounted_.insert(uncounted_.end(), bytes.begin(), bytes.end());
  std::span<const U8> rest = uncounted_;
  while (rest.size() >= lengthSize && rest.size() - lengthSize >= loadNumber<U32>(rest.data())) {
    const auto record = rest.subspan(lengthSize, loadNumber<U32>(rest.data()));
    const MsgHeader header = loadHeader(record.data());
    records_ += isAnswer(header, record) ? 0 : 1;
    if (tracing) {
      traceRecord(options().peerName, header,
                  record.subspan(headerSize + 1, record.size() - minRecordLength));
    }
    rest = rest.subspan(lengthSize + record.size());
  }
  uncounted_.erase(uncounted_.begin(), uncounted_.end() - static_cast<std::ptrdiff_t>(rest.size()));
}

}  // namespace Soak

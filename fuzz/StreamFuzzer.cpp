// A hostile peer on a stream that has all fifteen entities mounted in each direction. The input is
// a script of raw bytes, well-framed records, local changes and partial drains. Whatever arrives,
// the stream must fall idle, and what it relays onward must be sound.
#include <Ptp/Ptp.h>
#include <Vek/Text.h>

#include "fuzz/Choices.h"

namespace {

using Fuzz::Choices;
using Vek::Ptr;
using namespace Ptp;
using namespace Vek::NboAttrLog;

constexpr std::array names = {"Et1", "Et2", "Et3", "root", "acl", ""};

/// The five roots, with one of every other entity below them.
struct Trees {
  Trees() {
    config->intfConfigIs("Et1");
    config->serviceAclTypeVrfMapIs("acl");
    current->pathTraceEnq(ClockIdentity(1));
    port->peerPathDelayEnq(1);
    port->disabledReasonIs(adminDisabled_, true);
    status->defaultDSIs(defaultDSFactory());
    status->currentDSIs(current);
    status->parentDSIs(parentDSFactory());
    status->timePropertiesDSIs(timePropertiesDSFactory());
    status->intfStatusIs(port)->foreignMasterDSIs(foreignMasterDSFactory(), true);
    status->aclStatusServiceIs("acl");
    hwConfig->delayMechanismIs("Et1", p2p_);
    hwConfig->intfConfigIs("Et1");
    hwStatus->intfStatusIs("Et1");
  }

  void publishOn(Stream& stream) const {
    stream.publish(config);
    stream.publish(status);
    stream.publish(hwConfig);
    stream.publish(hwStatus);
    stream.publish(time);
  }

  Ptr<Config> config = configFactory("root");
  Ptr<Status> status = statusFactory("root");
  Ptr<HwConfig> hwConfig = hwConfigFactory("root");
  Ptr<HwStatus> hwStatus = hwStatusFactory("root");
  Ptr<HwTime> time = hwTimeFactory("root");
  Ptr<CurrentDS> current = currentDSFactory();
  Ptr<PortDS> port = portDSFactory("Et1", {});
};

/// Without a receiver the bytes are lost.
void transfer(Stream& from, Stream* to, std::size_t limit = SIZE_MAX) {
  const auto pending = from.pending();
  const std::vector<U8> bytes(pending.begin(), pending.begin() + std::min(limit, pending.size()));
  from.consume(bytes.size());
  if (to) {
    to->receive(bytes);
  }
}

void drain(Stream& from, Stream* to) {
  for (int step = 0; from.wantsToSend(); ++step) {
    Fuzz::require(step < 100000, "the stream falls idle");
    transfer(from, to);
  }
}

class Scene {
 public:
  explicit Scene(Choices& choices)
      : choices_(choices),
        victim_(Vek::make<Stream>(options())),
        relay_(Vek::make<Stream>(options())) {
    victim_->entityHandlerIs([this](const Ptr<Vek::Entity>& copy) { watch(copy); });
    victim_->takeOver(stale_.config);
    victim_->takeOver(stale_.status);
    const auto peer = Vek::make<Stream>();
    Trees().publishOn(*peer);
    drain(*peer, victim_.ptr());
    own_.publishOn(*victim_);
    own_.publishOn(*relay_);
    stale_.publishOn(*relay_);
    watch(own_.config);
    watch(own_.status);
  }

  void play() {
    while (choices_.hasMore() && victim_->isOpen()) {
      step();
    }
    drain(*victim_, nullptr);
    drain(*relay_, beyond_.ptr());
    Fuzz::require(relay_->isIdle() && relay_->errors() == 0, "the relay",
                  relay_->lastError().c_str());
    Fuzz::require(beyond_->errors() == 0, "beyond the relay", beyond_->lastError().c_str());
    victim_->receiveEnd();
  }

 private:
  StreamOptions options() {
    return {.bufferLimit = choices_.oneIn(2) ? 1U : 4096U,
            .sendMode = choices_.oneIn(2) ? SendMode::scheduled : SendMode::immediate};
  }

  // A listener hears of every attribute, and now and then changes something in turn.
  void watch(const Ptr<Vek::Entity>& entity) {
    watchers_.push_back(Vek::wrap(entity));
    watchers_.back()->listenerIs([this](auto&&...) {
      if (std::exchange(reacts_, false)) {
        change();
      }
    });
  }

  void step() {
    switch (choices_.below(16)) {
      case 0:
        victim_->receive(choices_.ConsumeBytes<U8>(choices_.below(64)));
        break;
      case 1:
        transfer(*victim_, nullptr, choices_.below(256));
        break;
      case 2:
        transfer(*relay_, beyond_.ptr(), choices_.below(256));
        break;
      case 3:
        change();
        break;
      case 4:
        reacts_ = true;
        break;
      default:
        sendRecord();
    }
  }

  void change() {
    const Trees& trees = choices_.oneIn(2) ? own_ : stale_;
    const char* name = choices_.among(names);
    switch (choices_.below(7)) {
      case 0:
        trees.config->intfConfigIs(name)->enabledIs(true);
        break;
      case 1:
        trees.config->intfConfigDel(name);
        break;
      case 2:
        trees.status->intfStatusDel(name);
        if (!trees.status->intfStatus(name)) {  // a listener may have put it back
          trees.status->intfStatusIs(portDSFactory(name, {}));
        }
        break;
      case 3:
        trees.status->defaultDSIs(choices_.oneIn(2) ? stale_.status->defaultDS() : nullptr);
        break;
      case 4:
        trees.config->serviceAclTypeVrfMapIs(name);
        break;
      case 5:
        trees.port->peerPathDelayDeq();
        break;
      default:
        watchers_.pop_back();  // its entity may die
        watch(trees.time);
    }
  }

  void sendRecord() {
    constexpr std::array platformIds = {135, 136, 137, 138, 144};
    MsgHeader header;
    header.entityId = choices_.oneIn(8) ? Vek::EntityId::stream() : identifier();
    header.attrId = choices_.oneIn(3) ? choices_.among(platformIds) : attribute();
    header.resendRequest = choices_.oneIn(16);
    const auto out = Vek::make<Out>();
    writeRecord(*out, header, [&] {
      for (unsigned items = choices_.below(8); items > 0; --items) {
        writeItem(*out);
      }
    });
    victim_->receive(out->pending());
  }

  // Mostly odd, as the real ones are; of either side's.
  Vek::EntityId identifier() {
    const U64 number = 2 * choices_.below(64) + (choices_.oneIn(16) ? 0 : 1);
    return Vek::EntityId(choices_.oneIn(2) ? number : number | 1ULL << 63);
  }

  Vek::AttributeId attribute() {
    const auto id =
        static_cast<Vek::AttributeId>(258 + choices_.below(choices_.oneIn(4) ? 70 : 18));
    return choices_.oneIn(4) ? -id : id;
  }

  void writeItem(Out& out) {
    switch (choices_.below(8)) {
      case 0:
        out << choices_.ConsumeIntegral<U8>();
        break;
      case 1:
        out << static_cast<U16>(choices_.below(32));
        break;
      case 2:
        out << static_cast<U32>(choices_.ConsumeIntegral<S8>());  // near 0, on either side
        break;
      case 3:
        out << choices_.ConsumeIntegral<U64>();
        break;
      case 4:
        out << Vek::String8(choices_.among(names));
        break;
      case 5:
        out << identifier();
        break;
      case 6:
        out << attribute();
        break;
      default:  // the head of an orphan record
        out << U8(1) << choices_.among(Vek::VekType::boundTypes())->fullName() << U8(3);
    }
  }

  Choices& choices_;
  bool reacts_ = false;
  Trees own_;
  Trees stale_;
  std::vector<Ptr<Vek::GenericIf>> watchers_;
  Ptr<Stream> victim_;
  Ptr<Stream> relay_;
  Ptr<Stream> beyond_ = Vek::make<Stream>();
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Choices choices(data, size);
  Scene(choices).play();
  return 0;
}

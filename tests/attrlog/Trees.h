// What the tests of the configuration, status and hardware trees share.
#pragma once

#include <Ptp/AttrLog.h>
#include <Ptp/Ptp.h>
#include <gmock/gmock.h>

#include <set>
#include <string>

#include "tests/attrlog/Published.h"
#include "tests/support/Recorder.h"

namespace Trees {

using namespace Ptp;
using namespace Support::Wire;
using Support::bothSendModes;
using Support::Calls;
using Support::End;
using Support::Errors;
using Support::Link;
using Support::Recorder;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using Vek::Ptr;
using Vek::NboAttrLog::SendMode;
namespace Flag = Vek::Flag;

using Keys = std::set<std::string>;

template <class Iterator>
Keys keysOf(Iterator at) {
  Keys keys;
  for (; at; ++at) {
    keys.emplace(at->fwkKey().stringValue().view());
  }
  return keys;
}

/// The records of an interface's configuration, in the order of a pass.
inline const Outline intfConfigState = {"261", "262", "263", "266", "267", "268",
                                        "269", "272", "273", "274", "275", "276",
                                        "277", "278", "279", "280", "281"};

/// The outlines one after the other.
inline Outline joined(std::initializer_list<Outline> parts) {
  Outline all;
  for (const Outline& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

inline Ptr<PortDS> port(const char* intf) { return portDSFactory(intf, {}); }

/// The values of a port status's foreign-master map, in no particular order.
inline std::multiset<bool> foreignMasterValues(const IntfStatus& status) {
  std::multiset<bool> values;
  for (auto member = status.foreignMasterDSIterator(); member; ++member) {
    values.insert(member->value());
  }
  return values;
}

inline Ptr<Config> configWith(std::initializer_list<const char*> interfaces) {
  Ptr<Config> config = configFactory("ptp");
  for (const char* intf : interfaces) {
    config->intfConfigIs(intf);
  }
  return config;
}

/// Moves bytes over both links until none of their ends has any.
inline void drainBoth(Link& first, Link& second) {
  while (first.near.wantsToSend() || first.far.wantsToSend() || second.near.wantsToSend() ||
         second.far.wantsToSend()) {
    for (Link* link : {&first, &second}) {
      link->stepForth();
      link->stepBack();
    }
  }
}

/// Moves the sender's records one at a time until it has delivered one of that word.
inline void deliverUpTo(const std::string& word, const End& from, const End& to) {
  for (int step = 0; step < End::maxSteps && from.wantsToSend(); ++step) {
    Bytes record = from.take(4);
    ASSERT_EQ(record.size(), 4U);
    const Bytes rest = from.take(numberAt(record, 0, 4));
    record.insert(record.end(), rest.begin(), rest.end());
    to->receive(record);
    if (outline(record).at(0) == word) {
      return;
    }
  }
  ADD_FAILURE() << "never delivered " << word;
}

/// Far publishes a data set of its own; near's copy of it, which near's trees may borrow.
inline Ptr<DefaultDS> lendClock(Link& link, const Ptr<DefaultDS>& lent) {
  link.far->publish(lent);
  link.drain();
  return link.near.copy<DefaultDS>();
}

/// A hardware configuration whose delay mechanism is end to end on each of those interfaces.
inline Ptr<HwConfig> hwConfigWith(std::initializer_list<const char*> interfaces) {
  Ptr<HwConfig> config = hwConfigFactory("hw");
  for (const char* intf : interfaces) {
    config->delayMechanismIs(intf, e2e_);
  }
  return config;
}

/// Adds and removes that many keys of the map, which no other host has.
inline void churn(HwConfig& host, int keys) {
  for (int number = 0; number < keys; ++number) {
    const Lorvan::IntfId key(Vek::format("X%d", number));
    host.delayMechanismIs(key, e2e_);
    host.delayMechanismDel(key);
  }
}

template <class E>
Ptr<typename E::VekNboAttrLogSa> adapterOf(const Ptr<E>& entity, const End& end) {
  return Vek::dynamicCast<typename E::VekNboAttrLogSa>(entity->vekNboAttrLogSa(end->out()));
}

/// Publishes the entity to nobody, and takes its whole state off the stream.
template <class E>
Ptr<E> published(const End& end, Ptr<E> entity, U32 flags = 0) {
  end->publish(entity, flags);
  end.takeAll();
  return entity;
}

/// A root named "ptp" that the peer has introduced as entity 3.
template <class E>
Ptr<E> received(const End& end, std::string_view type) {
  end->receive(orphan(3, type, text("ptp")));
  return end.copy<E>();
}

inline Bytes portOrphan(std::uint64_t id, std::string_view intf) {
  return orphan(id, "Ptp::PortDS", text(intf) + u64(0) + u16(0));
}

inline Bytes childRecord(std::uint64_t parent, int attribute, const Bytes& argument,
                         std::uint64_t id) {
  return Record{parent, attribute, 1, 0, 151, 0, argument + u64(id)}.bytes();
}

}  // namespace Trees

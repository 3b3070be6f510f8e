// An observer of any entity that writes down each call that it gets, as "onTtl" or
// "onPathTrace(3)".
#pragma once

#include <Ptp/Ptp.h>
#include <gmock/gmock.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace Support {

using Calls = std::vector<std::string>;

template <class E>
class RecorderBase : public E::Notifiee {
 public:
  /// Holds the entity weakly, so that a test decides when it dies.
  explicit RecorderBase(const Vek::Ptr<E>& entity) {
    this->isWeakReferenceIs(true);
    this->notifierIs(entity);
    this->isRegisteredNotifieeIs(true);
  }

  /// The calls since the last time.
  Calls take() { return std::exchange(calls_, {}); }

  /// Runs at the end of each callback.
  std::function<void()> reaction;
  /// Makes each callback raise, so that its attribute's identifier is recorded, as "raised 263".
  bool raises = false;
  /// Lets that exception out of the notification pass.
  bool rethrows = false;

  void onNotificationException(Vek::AttributeId id) override {
    calls_.push_back("raised " + std::to_string(id));
    if (rethrows) {
      throw;
    }
  }

 protected:
  void record(const std::string& call) {
    calls_.push_back(call);
    if (reaction) {
      reaction();
    }
    if (raises) {
      throw std::runtime_error(call);
    }
  }

  template <class Key>
  void record(const std::string& call, const Key& key) {
    std::ostringstream text;
    if constexpr (Vek::isPtr<Key>) {
      text << (key ? "record" : "null");
    } else {
      text << key;
    }
    record(call + "(" + text.str() + ")");
  }

 private:
  Calls calls_;
};

template <class E>
class Recorder;

// clang-format off
#define RECORD_ONE(number, attr, Name) void on##Name() override { record("on" #Name); }
#define RECORD_KEYED(number, attr, Name, Key)                                   \
  void on##Name(Model::Passed<Key> key) override { record("on" #Name, key); }   \
  void on##Name##vekImmediate() override { record("on" #Name "vekImmediate"); } \
  RECORD_ONE(number, attr, Name)
#define RECORD_ROW(kind, ...) PTP_CALLBACK_##kind(RECORD_ONE, RECORD_KEYED, __VA_ARGS__)
#define RECORDER(Type, TABLE)                                                   \
  template <>                                                                   \
  class Recorder<Type> : public RecorderBase<Type> {                            \
   public:                                                                      \
    using RecorderBase::RecorderBase;                                           \
    TABLE(RECORD_ROW)                                                           \
  };
// clang-format on

using namespace Ptp;  // the tables name their types from inside it

RECORDER(DefaultDS, PTP_DEFAULT_DS_ATTRIBUTES)
RECORDER(CurrentDS, PTP_CURRENT_DS_ATTRIBUTES)
RECORDER(ParentDS, PTP_PARENT_DS_ATTRIBUTES)
RECORDER(TimePropertiesDS, PTP_TIME_PROPERTIES_DS_ATTRIBUTES)
RECORDER(PortDS, PTP_PORT_DS_ATTRIBUTES)
RECORDER(ForeignMasterDS, PTP_FOREIGN_MASTER_DS_ATTRIBUTES)
RECORDER(IntfConfig, PTP_INTF_CONFIG_ATTRIBUTES)
RECORDER(Config, PTP_CONFIG_ATTRIBUTES)
RECORDER(IntfStatus, PTP_INTF_STATUS_ATTRIBUTES)
RECORDER(Status, PTP_STATUS_ATTRIBUTES)
RECORDER(HwIntfConfig, PTP_HW_INTF_CONFIG_ATTRIBUTES)
RECORDER(HwConfig, PTP_HW_CONFIG_ATTRIBUTES)
RECORDER(HwIntfStatus, PTP_HW_INTF_STATUS_ATTRIBUTES)
RECORDER(HwStatus, PTP_HW_STATUS_ATTRIBUTES)
RECORDER(HwTime, PTP_HW_TIME_ATTRIBUTES)

#undef RECORDER
#undef RECORD_ROW
#undef RECORD_KEYED
#undef RECORD_ONE

/// A new entity and its recorder.
template <class E>
struct Watched {
  explicit Watched(Vek::Ptr<E> made) : entity(std::move(made)), recorder(entity) {}
  E* operator->() const { return entity.ptr(); }
  Calls take() { return recorder.take(); }

  Vek::Ptr<E> entity;
  Recorder<E> recorder;
};

}  // namespace Support

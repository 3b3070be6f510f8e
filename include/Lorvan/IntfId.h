// Identifies a network interface by its name, such as "Ethernet1". The default is the empty name.
//
// Each identifier holds its own name. Peers supply names, so a table of all the names ever seen
// would let them grow the process without bound.
#pragma once

#include <Vek/NboAttrLog/Out.h>
#include <Vek/String8.h>

#include <compare>
#include <iosfwd>
#include <utility>

namespace Lorvan {

class IntfId {
 public:
  constexpr IntfId() = default;
  IntfId(const char* name) : name_(name) {}
  explicit IntfId(Vek::String8 name) : name_(std::move(name)) {}
  IntfId(Vek::NboAttrLog::In* in, Vek::StreamBogon /*tag*/) : name_(in->nextString()) {}

  static Vek::VekType* _fwkType();
  Vek::VekType* fwkType() const { return _fwkType(); }

  const Vek::String8& stringValue() const { return name_; }
  Vek::U32 hash() const { return name_.hash(); }

  bool operator==(const IntfId&) const = default;
  /// The order of the names' bytes: "Ethernet10" comes before "Ethernet2".
  std::strong_ordering operator<=>(const IntfId& other) const { return name_ <=> other.name_; }

 private:
  Vek::String8 name_;
};

Vek::String8 valueToStrep(const IntfId& intf);
IntfId sequenceToValue(Vek::String8::IteratorConst& position,
                       const Vek::String8::IteratorConst& end, IntfId* tag);
std::ostream& operator<<(std::ostream& stream, const IntfId& intf);

inline Vek::NboAttrLog::Out& operator<<(Vek::NboAttrLog::Out& out, const IntfId& intf) {
  return out << intf.stringValue();
}

/// Lets the writer through a `Ptr<Out>` be named in this namespace too.
using Vek::NboAttrLog::operator<<;

}  // namespace Lorvan

// A stream gets an address or an interface as people write it; its strep is that text as a string.
#include <Lorvan/EthAddr.h>
#include <Lorvan/IntfId.h>
#include <Lorvan/IpAddr.h>
#include <Vek/Text.h>

namespace Lorvan {

Vek::String8 IpAddr::stringValue() const {
  const auto& [a, b, c, d] = bytes();
  return Vek::format("%d.%d.%d.%d", a, b, c, d);
}

Vek::String8 EthAddr::stringValue() const {
  const auto& [a, b, c, d, e, f] = bytes();
  return Vek::format("%02x:%02x:%02x:%02x:%02x:%02x", a, b, c, d, e, f);
}

Vek::String8 valueToStrep(const IpAddr& address) { return valueToStrep(address.stringValue()); }
Vek::String8 valueToStrep(const EthAddr& address) { return valueToStrep(address.stringValue()); }
Vek::String8 valueToStrep(const IntfId& intf) { return valueToStrep(intf.stringValue()); }

std::ostream& operator<<(std::ostream& stream, const IpAddr& address) {
  return stream << address.stringValue();
}

std::ostream& operator<<(std::ostream& stream, const EthAddr& address) {
  return stream << address.stringValue();
}

std::ostream& operator<<(std::ostream& stream, const IntfId& intf) {
  return stream << intf.stringValue();
}

}  // namespace Lorvan

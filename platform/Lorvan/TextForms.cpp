// A stream gets an address or an interface as people write it; its strep is that text as a string.
#include <Lorvan/EthAddr.h>
#include <Lorvan/IntfId.h>
#include <Lorvan/IpAddr.h>
#include <Vek/Text.h>

#include <charconv>
#include <tuple>

namespace Lorvan {
namespace {

using Iterator = Vek::String8::IteratorConst;

Vek::String8 readString(Iterator& position, Iterator end) {
  return Vek::sequenceToValue(position, end, static_cast<Vek::String8*>(nullptr));
}

template <class Address>
Address parseAddress(const Vek::String8& text, char separator, int base) {
  typename Address::Bytes bytes{};
  Iterator at = text.begin();
  for (Vek::U8& byte : bytes) {
    const auto [next, error] = std::from_chars(at, text.end(), byte, base);
    const bool atEnd = next == text.end();
    if (error != std::errc() || (&byte == &bytes.back() ? !atEnd : atEnd || *next != separator)) {
      Vek::throwRangeException("not an address: " + valueToStrep(text));
    }
    at = atEnd ? next : next + 1;
  }
  return std::make_from_tuple<Address>(bytes);
}

}  // namespace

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

IpAddr sequenceToValue(Iterator& position, const Iterator& end, IpAddr* /*tag*/) {
  return parseAddress<IpAddr>(readString(position, end), '.', 10);
}

EthAddr sequenceToValue(Iterator& position, const Iterator& end, EthAddr* /*tag*/) {
  return parseAddress<EthAddr>(readString(position, end), ':', 16);
}

IntfId sequenceToValue(Iterator& position, const Iterator& end, IntfId* /*tag*/) {
  return IntfId(readString(position, end));
}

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

// Enumeration tables: each enumerator is declared once, as one row
//
//     X(number, name)
//
// In code the enumerator is `name_`; texts use `name`. An enumeration is 32 bits wide and can hold
// any number: only the conversions from a number and from a name insist on an enumerator.
#pragma once

#include <Ptp/Model/Table.h>
#include <Vek/NboAttrLog/Out.h>
#include <Vek/String8.h>
#include <Vek/Text.h>
#include <Vek/Types.h>

#include <array>
#include <iosfwd>
#include <span>
#include <string_view>

namespace Ptp {
namespace Model {

struct Enumerator {
  Vek::U32 number;
  std::string_view name;
};

/// Has `shortName`, `fullName` and `enumerators` (in table order) for each enumeration.
template <class E>
struct EnumTable {};

template <class E>
concept EnumType = requires {
  EnumTable<E>::enumerators;
};

[[noreturn]] void throwNoEnumerator(std::string_view type);
Vek::U32 enumeratorNumber(std::string_view type, std::span<const Enumerator> enumerators,
                          const Vek::String8& name);
Vek::String8 enumeratorName(std::string_view type, std::span<const Enumerator> enumerators,
                            Vek::U32 number);

constexpr const Enumerator* findEnumerator(std::span<const Enumerator> enumerators,
                                           Vek::U32 number) {
  for (const Enumerator& enumerator : enumerators) {
    if (enumerator.number == number) {
      return &enumerator;
    }
  }
  return nullptr;
}

template <EnumType E>
struct Enumeration : EnumTable<E> {
  using EnumTable<E>::shortName;
  using EnumTable<E>::enumerators;

  static bool isEnumerator(Vek::U32 number) {
    return findEnumerator(enumerators, number) != nullptr;
  }
  /// Both conversions raise `Vek::RangeException` with the short type name.
  static E fromNumber(Vek::U32 number) {
    if (!isEnumerator(number)) [[unlikely]] {
      throwNoEnumerator(shortName);
    }
    return static_cast<E>(number);
  }
  static E fromName(const Vek::String8& name) {
    return static_cast<E>(enumeratorNumber(shortName, enumerators, name));
  }
};

}  // namespace Model

/// The enumerator's name; for a number that has none, as "PortState(12)".
template <Model::EnumType E>
Vek::String8 stringValue(E value) {
  using Table = Model::EnumTable<E>;
  return Model::enumeratorName(Table::shortName, Table::enumerators, value);
}

/// `stringValue` between single quotes.
template <Model::EnumType E>
Vek::String8 valueToStrep(const E& value) {
  return Vek::valueToStrep(stringValue(value));
}

template <Model::EnumType E>
E sequenceToValue(Vek::String8::IteratorConst& position, const Vek::String8::IteratorConst& end,
                  E* /*tag*/) {
  return Model::Enumeration<E>::fromName(
      Vek::sequenceToValue(position, end, static_cast<Vek::String8*>(nullptr)));
}

template <Model::EnumType E>
std::ostream& operator<<(std::ostream& stream, const E& value) {
  return stream << stringValue(value);
}

template <Model::EnumType E>
Vek::NboAttrLog::Out& operator<<(Vek::NboAttrLog::Out& out, const E& value) {
  return out << static_cast<Vek::U32>(value);
}

}  // namespace Ptp

#define PTP_ENUMERATOR(number, name) name##_ = (number),
#define PTP_ENUMERATOR_ROW(number, name) Model::Enumerator{number, #name},

/// Defines an enumeration, its table, its descriptor and its two `<Type>Instance` conversions.
#define PTP_ENUMERATION(Type, TABLE)                                         \
  enum Type : unsigned int { TABLE(PTP_ENUMERATOR) };                        \
  template <>                                                                \
  struct Model::EnumTable<Type> {                                            \
    static constexpr std::string_view shortName = #Type;                     \
    static constexpr std::string_view fullName = "Ptp::" #Type;              \
    static constexpr std::array enumerators{TABLE(PTP_ENUMERATOR_ROW)};      \
  };                                                                         \
  using Type##_GenericIf_ = Model::EnumWrapper<Type>;                        \
  using Type##__Type = Model::ValueDescriptor<Type>;                         \
  Vek::VekType* _fwkType_##Type();                                           \
  inline Vek::VekType* _fwkType(Type* /*tag*/) { return _fwkType_##Type(); } \
  inline Type Type##Instance(unsigned int number) {                          \
    return Model::Enumeration<Type>::fromNumber(number);                     \
  }                                                                          \
  inline Type Type##Instance(const Vek::String8& name) {                     \
    return Model::Enumeration<Type>::fromName(name);                         \
  }

// The tables of value types. Beside constants and functions (Table.h) their rows are
//
//     X(FIELD,       id, name, type, default)    read with `name()`, set with `nameIs(value)`
//     X(FIXED_FIELD, id, name, type, default)    has no setter
//     X(NET_FIELD,   id, name, type, default)    a FIELD whose number is held in network order
//
// A type declares a constructor that takes its fields in table order. Its text form, its parser and
// its attribute-log encoding (the fields in order, with nothing between them) follow from the rows.
#pragma once

#include <Lorvan/NetNumber.h>
#include <Ptp/Model/Table.h>
#include <Vek/NboAttrLog/Out.h>
#include <Vek/String8.h>
#include <Vek/Text.h>

#include <iosfwd>
#include <type_traits>

namespace Ptp {
namespace Model {

template <class T>
concept ValueType = T::isValueType;

/// A descriptor adds `get(owner)` and, if its kind is `Kind::field`, `set(owner, value)`.
template <Kind FieldKind, class T>
struct FieldRow {
  static constexpr Kind kind = FieldKind;
  static constexpr bool isArgument = true;
  using Value = T;
};

/// The rows of a value type's fields, which are also the arguments of its constructor.
template <class T>
using FieldsOf = ArgumentRows<typename T::Attr::Rows>;

template <class T>
inline T nextField(Vek::NboAttrLog::In* in) {
  if constexpr (Vek::Integer<T>) {
    return in->nextInteger<T>();
  } else {
    return T(in, Vek::StreamBogon());
  }
}

template <class T, class... Field>
T nextFields([[maybe_unused]] Vek::NboAttrLog::In* in, RowList<Field...> /*fields*/) {
  // Braces, unlike parentheses, read the fields from left to right.
  return T{nextField<typename Field::Value>(in)...};
}

}  // namespace Model

/// The strep of a type with one field is that field's; with none it is empty; with several it is
/// as "Value('Ptp::FpgaAndSystemTime', ** {'fpgaTime': 1, 'systemTime': 2})".
template <Model::ValueType T>
Vek::String8 valueToStrep(const T& value) {
  return value.strep();
}

template <Model::ValueType T>
std::ostream& operator<<(std::ostream& stream, const T& value) {
  return stream << value.strep();
}

template <Model::ValueType T>
Vek::NboAttrLog::Out& operator<<(Vek::NboAttrLog::Out& out, const T& value) {
  Model::forEachRow(Model::FieldsOf<T>(), [&](auto field) { out << field.get(value); });
  return out;
}

/// Lets the writer through a `Ptr<Out>` be named in this namespace too.
using Vek::NboAttrLog::operator<<;

}  // namespace Ptp

#define PTP_FIELD_STORAGE(attr, Type, Held, initial) \
 private:                                            \
  Held attr##_ = Held(initial);                      \
                                                     \
 public:                                             \
  constexpr Type attr() const { return static_cast<Type>(attr##_); }
#define PTP_FIELD_SETTER(attr, Type) \
  constexpr void attr##Is(Type newValue) { attr##_ = newValue; }
#define PTP_FIELD_GET(attr) \
  static constexpr Value get(const Owner& owner) { return owner.attr(); }

#define PTP_MEMBERS_FIXED_FIELD(number, attr, Type, initial) \
  PTP_FIELD_STORAGE(attr, Type, Type, initial)
#define PTP_ROW_FIXED_FIELD(number, attr, Type, initial)       \
  struct attr : Model::FieldRow<Model::Kind::argument, Type> { \
    PTP_ROW_IDENTITY(number, attr)                             \
    PTP_FIELD_GET(attr)                                        \
  };

#define PTP_MEMBERS_FIELD(number, attr, Type, initial) \
  PTP_FIELD_STORAGE(attr, Type, Type, initial)         \
  PTP_FIELD_SETTER(attr, Type)
#define PTP_ROW_FIELD(number, attr, Type, initial)                                        \
  struct attr : Model::FieldRow<Model::Kind::field, Type> {                               \
    PTP_ROW_IDENTITY(number, attr)                                                        \
    PTP_FIELD_GET(attr)                                                                   \
    static constexpr void set(Owner& owner, Value newValue) { owner.attr##Is(newValue); } \
  };

#define PTP_MEMBERS_NET_FIELD(number, attr, Type, initial)        \
  PTP_FIELD_STORAGE(attr, Type, Lorvan::NetNumber<Type>, initial) \
  PTP_FIELD_SETTER(attr, Type)
#define PTP_ROW_NET_FIELD PTP_ROW_FIELD

/// Completes a value type from its table. The text constructor and `strep` are defined in
/// model/ValueText.cpp.
#define PTP_VALUE_TYPE(Type, TABLE)                                                    \
  PTP_TABLE(Type, TABLE, Vek::AttributeIds::firstValueAttribute)                       \
  static constexpr bool isValueType = true;                                            \
  using GenericIf_ = Model::ValueWrapper<Type>;                                        \
  using _Type = Model::ValueDescriptor<Type>;                                          \
  static Vek::VekType* _fwkType();                                                     \
  Vek::VekType* fwkType() const { return _fwkType(); }                                 \
  constexpr Type() = default;                                                          \
  Type(Vek::NboAttrLog::In* in, Vek::StreamBogon /*tag*/)                              \
      : Type(Model::nextFields<Type>(in, Model::FieldsOf<Type>())) {}                  \
  Type(Vek::String8::IteratorConst& position, const Vek::String8::IteratorConst& end); \
  Vek::String8 strep() const;

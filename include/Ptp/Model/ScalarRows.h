// The kinds of entity attribute that hold one value.
//
//     X(VALUE, id, name, Name, type, default)
//     X(RANGED, id, name, Name, type, default, lowest, highest)
//     X(AT_LEAST, id, name, Name, type, default, lowest)
//     X(COUNTER, id, name, Name, type)                     starts at 0, and has `nameInc(delta)`
//     X(TRIGGER, id, name, Name, type, default, function)  a change runs `function`, then notifies
//     X(REFERENCE, id, name, Name, Entity)                 counted, not owned; starts null
//     X(ARGUMENT, id, name, type)                          given to the constructor; no setter
//     X(ARGUMENT_VALUE, id, name, Name, type)              given to the constructor; has a setter
//     X(DERIVED, id, name)                                 the entity declares `name() const`
//     X(KEY, id, name)                                     the same; makes the entity a map member
//
// `name()` returns the value and counts one read. `nameIs(value)` does nothing if the value equals
// the one held (NaN never does); otherwise it stores it, advances the version and calls `onName()`
// on each observer. A value outside the range raises `Vek::RangeException` and changes nothing.
// Only an integer type that fits `S64` can have a range.
#pragma once

#include <Lorvan/IntfId.h>
#include <Ptp/Model/Table.h>
#include <Vek/Entity.h>
#include <Vek/HashMap.h>

namespace Ptp::Model {

using Protocol = Vek::Entity::Protocol;

/// In a type column: a `double` that holds a time on the clock `Vek::now()`.
struct Seconds;

/// What an attribute of the declared type holds.
template <class Declared>
using Stored = std::conditional_t<std::is_same_v<Declared, Seconds>, double, Declared>;

template <class T>
inline constexpr bool isPassedByValue =
    (std::is_trivially_copyable_v<T> && sizeof(T) <= 4) || std::is_same_v<T, Lorvan::IntfId>;

/// How a value of the declared type is passed.
template <class Declared, class T = Stored<Declared>>
using Passed = std::conditional_t<isPassedByValue<T>, T, const T&>;

/// Runs the notification pass of an attribute that has one callback.
template <class Row>
void notifyChange(const Vek::Entity& entity) {
  Protocol::notify(entity, Row::id, static_cast<Protocol::Callback>(Row::callback));
}

[[noreturn]] void throwOutOfRange(std::string_view type, std::string_view attribute,
                                  std::string_view violation);

template <class Row, class Owner, class T>
struct ArgumentRow {
  static constexpr Kind kind = Kind::argument;
  static constexpr bool isArgument = true;
  using Declared = T;
  using Value = Stored<T>;

  static const Value& get(const Owner& entity) {
    Protocol::countRead(entity);
    return entity.*Row::member;
  }
};

template <class Row, class Owner, class T>
struct ValueRow : ArgumentRow<Row, Owner, T> {
  static constexpr Kind kind = Kind::value;
  static constexpr bool isArgument = false;

  static void set(Owner& entity, Passed<T> value) { Row::assign(entity, value); }

  /// The setter without its side effects on other attributes: how a copy follows its source.
  static void assign(Owner& entity, Passed<T> value) {
    if (store(entity, value)) {
      notifyChange<Row>(entity);
    }
  }

 protected:
  static bool store(Owner& entity, Passed<T> value) {
    if (entity.*Row::member == value) {
      return false;
    }
    if constexpr (requires { Row::violation; }) {
      if (!Row::accepts(value)) [[unlikely]] {
        throwOutOfRange(Owner::Attr::shortName, Row::name, Row::violation);
      }
    }
    entity.*Row::member = value;
    Protocol::countChange(entity);
    return true;
  }
};

/// A descriptor adds `accepts(S64)`, and the `violation` that an error names.
template <class Row, class Owner, class T>
struct RangedRow : ValueRow<Row, Owner, T> {
  static_assert(
      requires(Stored<T> value) { S64{value}; },
      "a range is checked as S64, which cannot hold every value of this row's type");
};

template <class Row, class Owner, class T>
struct CounterRow : ValueRow<Row, Owner, T> {
  /// Wraps at the counter's width, counts a read and leaves the version.
  static T add(Owner& entity, T delta) {
    const auto sum = static_cast<T>(Row::get(entity) + delta);
    if (delta != 0) {
      entity.*Row::member = sum;
      notifyChange<Row>(entity);
    }
    return sum;
  }
};

template <class Row, class Owner, class T>
struct TriggerRow : ValueRow<Row, Owner, T> {
  static void set(Owner& entity, Passed<T> value) {
    if (TriggerRow::store(entity, value)) {
      const Vek::Ptr<Owner> hold(&entity);
      (entity.*Row::trigger)();
      notifyChange<Row>(entity);
    }
  }
};

template <class Row, class Owner, class Entity>
struct ReferenceRow : ValueRow<Row, Owner, Vek::Ptr<const Entity>> {
  static constexpr Kind kind = Kind::reference;
  using Target = Entity;

  static void assign(Owner& entity, const Vek::Ptr<const Entity>& value) {
    const Vek::Ptr<Owner> hold(&entity);  // the old target's observers run when it is released
    ReferenceRow::ValueRow::assign(entity, value);
  }
};

template <class Row, class Getter, Kind RowKind>
struct DerivedRow {
  static constexpr Kind kind = RowKind;
  using Value = typename Signature<Getter>::Result;

  template <class Owner>
  static Value get(const Owner& entity) {
    return (entity.*Row::getter)();
  }
};

}  // namespace Ptp::Model

// clang-format off
#define PTP_STORED_MEMBERS(attr, Type, ...)                                       \
 private:                                                                         \
  Model::Stored<Type> attr##_ = __VA_ARGS__;                                      \
 public:                                                                          \
  Model::Stored<Type> attr() const { return Attr::attr::get(*this); }
#define PTP_STORED_ROW(number, attr)                                              \
  PTP_ROW_IDENTITY(number, attr)                                                  \
  static constexpr auto member = &Self::attr##_;
#define PTP_OBSERVED_ROW(number, attr, Name)                                      \
  PTP_STORED_ROW(number, attr)                                                    \
  static constexpr auto callback = &NotifieeConst::on##Name;

#define PTP_MEMBERS_VALUE(number, attr, Name, Type, initial, ...)                 \
  PTP_STORED_MEMBERS(attr, Type, initial)                                         \
  void attr##Is(Model::Passed<Type> value) { Attr::attr::set(*this, value); }
#define PTP_ROW_VALUE(number, attr, Name, Type, initial)                          \
  struct attr : Model::ValueRow<attr, Self, Type> { PTP_OBSERVED_ROW(number, attr, Name) };

#define PTP_MEMBERS_RANGED PTP_MEMBERS_VALUE
#define PTP_ROW_RANGED(number, attr, Name, Type, initial, low, high)              \
  struct attr : Model::RangedRow<attr, Self, Type> {                              \
    PTP_OBSERVED_ROW(number, attr, Name)                                          \
    static constexpr std::string_view violation = "< " #low " or > " #high;       \
    static constexpr auto lowest = (low);                                         \
    static constexpr auto highest = (high);                                       \
    static constexpr Model::Stored<Type> initialValue = initial;                  \
    static constexpr bool accepts(S64 value) { return value >= lowest && value <= highest; } \
  };

#define PTP_MEMBERS_AT_LEAST PTP_MEMBERS_VALUE
#define PTP_ROW_AT_LEAST(number, attr, Name, Type, initial, low)                  \
  struct attr : Model::RangedRow<attr, Self, Type> {                              \
    PTP_OBSERVED_ROW(number, attr, Name)                                          \
    static constexpr std::string_view violation = "< " #low;                      \
    static constexpr auto lowest = (low);                                         \
    static constexpr Model::Stored<Type> initialValue = initial;                  \
    static constexpr bool accepts(S64 value) { return value >= lowest; }          \
  };

#define PTP_MEMBERS_COUNTER(number, attr, Name, Type)                             \
  PTP_MEMBERS_VALUE(number, attr, Name, Type, 0)                                  \
  Type attr##Inc(Type delta = 1) { return Attr::attr::add(*this, delta); }
#define PTP_ROW_COUNTER(number, attr, Name, Type)                                 \
  struct attr : Model::CounterRow<attr, Self, Type> { PTP_OBSERVED_ROW(number, attr, Name) };

#define PTP_MEMBERS_TRIGGER PTP_MEMBERS_VALUE
#define PTP_ROW_TRIGGER(number, attr, Name, Type, initial, function)              \
  struct attr : Model::TriggerRow<attr, Self, Type> {                             \
    PTP_OBSERVED_ROW(number, attr, Name)                                          \
    static constexpr auto trigger = &Self::function;                              \
  };

#define PTP_MEMBERS_REFERENCE(number, attr, Name, Type)                           \
  PTP_MEMBERS_VALUE(number, attr, Name, Vek::Ptr<const Type>, nullptr)
#define PTP_ROW_REFERENCE(number, attr, Name, Type)                               \
  struct attr : Model::ReferenceRow<attr, Self, Type> { PTP_OBSERVED_ROW(number, attr, Name) };

#define PTP_MEMBERS_ARGUMENT(number, attr, Type) PTP_STORED_MEMBERS(attr, Type, {})
#define PTP_ROW_ARGUMENT(number, attr, Type)                                      \
  struct attr : Model::ArgumentRow<attr, Self, Type> { PTP_STORED_ROW(number, attr) };

#define PTP_MEMBERS_ARGUMENT_VALUE(number, attr, Name, Type)                      \
  PTP_MEMBERS_VALUE(number, attr, Name, Type, {})
#define PTP_ROW_ARGUMENT_VALUE(number, attr, Name, Type)                          \
  struct attr : Model::ValueRow<attr, Self, Type> {                               \
    PTP_OBSERVED_ROW(number, attr, Name)                                          \
    static constexpr bool isArgument = true;                                      \
  };

#define PTP_COMPUTED_ROW(number, attr, rowKind)                                   \
  struct attr : Model::DerivedRow<attr, decltype(&Self::attr), rowKind> {         \
    PTP_ROW_IDENTITY(number, attr)                                                \
    static constexpr auto getter = &Self::attr;                                   \
  };

#define PTP_MEMBERS_DERIVED(...)
#define PTP_ROW_DERIVED(number, attr) PTP_COMPUTED_ROW(number, attr, Model::Kind::derived)

#define PTP_MEMBERS_KEY(number, attr)                                             \
 private:                                                                         \
  friend struct Vek::HashMapVTable<ThisEntity, Lorvan::IntfId>;                   \
  Vek::HashLink<ThisEntity> vekLink_;
#define PTP_ROW_KEY(number, attr) PTP_COMPUTED_ROW(number, attr, Model::Kind::key)
// clang-format on

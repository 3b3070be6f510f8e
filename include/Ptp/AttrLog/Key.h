// A collection's key, or a child's constructor argument, in the one form that the attribute log's
// algorithms work with.
#pragma once

#include <Lorvan/IntfId.h>
#include <Ptp/Model/Table.h>
#include <Vek/Entity.h>

#include <functional>
#include <tuple>

namespace Ptp::AttrLog {

/// The parts that a collection's keys do not use stay empty.
struct Key {
  Key() = default;
  explicit Key(U32 index) : number(index) {}
  explicit Key(const Lorvan::IntfId& intf) : text(intf.stringValue()) {}
  explicit Key(const Vek::Name& name) : text(name) {}
  explicit Key(const Vek::Ptr<const Vek::Entity>& referenced) : entity(referenced) {}

  template <class T>
  T as() const {
    if constexpr (Vek::isPtr<T>) {
      using Target = std::remove_cvref_t<decltype(*T())>;
      return const_cast<Target*>(static_cast<const Target*>(entity.ptr()));
    } else if constexpr (std::is_class_v<T>) {
      return T(text);
    } else {
      return static_cast<T>(number);
    }
  }

  bool operator==(const Key&) const = default;
  bool operator<(const Key& other) const {
    return entity == other.entity ? std::tie(number, text) < std::tie(other.number, other.text)
                                  : std::less<>()(entity.ptr(), other.entity.ptr());
  }

  U32 number = 0;
  Vek::String8 text;
  Vek::Ptr<const Vek::Entity> entity;
};

}  // namespace Ptp::AttrLog

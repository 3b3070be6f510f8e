// The wrappers of values and of argument lists. Each holds a copy, so no change reaches it and a
// change through it reaches nothing else.
#pragma once

#include <Vek/GenericIf.h>
#include <Vek/Text.h>

#include <cstddef>

namespace Vek {

/// Storage for the wrappers of values. A read by name or identifier makes one for its result, and
/// the heap would cost more than the read: the blocks of those that die on a thread are kept there
/// for the next ones.
void* valueWrapperStorage(std::size_t size);
void valueWrapperStorageDel(void* block, std::size_t size) noexcept;

template <class T>
class GenericIfValue : public GenericIf {
 public:
  static void* storageFor(std::size_t size) { return valueWrapperStorage(size); }
  static void operator delete(void* block, std::size_t size) {
    valueWrapperStorageDel(block, size);
  }

  GenericIfValue(const VekType* type, T value, bool isConst)
      : GenericIf(type, isConst, &value_), value_(std::move(value)) {
    NotifieeConst::isRegisteredNotifieeIs(true);
  }

  /// Works on a const wrapper too.
  void valIs(const T& value) { value_ = value; }

  String8 strRep() const override { return valueToStrep(value_); }
  using GenericIf::clone;
  Ptr<GenericIf> clone() override { return wrap(value_, isConst()); }

 protected:
  T value_;
};

/// Cannot be changed, so no list contains itself.
class GenericIf::List_ : public GenericIf {
 public:
  explicit List_(List list, bool isConst = false)
      : GenericIf(List::_fwkType(), isConst, &list_), list_(std::move(list)) {}
  ~List_() override;

  /// As "[1, 'Ethernet1', None]". It is for people: nothing reads it back.
  String8 strRep() const override;
  using GenericIf::clone;
  Ptr<GenericIf> clone() override { return make<List_>(list_, isConst()); }

 private:
  List list_;
};

}  // namespace Vek

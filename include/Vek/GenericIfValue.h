// The wrappers of values and of argument lists. Each holds a copy, so no change reaches it and a
// change through it reaches nothing else.
#pragma once

#include <Vek/GenericIf.h>
#include <Vek/Text.h>

namespace Vek {

template <class T>
class GenericIfValue : public GenericIf {
 public:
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

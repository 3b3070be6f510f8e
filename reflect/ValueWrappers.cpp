// The wrappers of the value types and enumerations, and the descriptors' factories for them.
#include <Ptp/Model/TypeList.h>
#include <Ptp/Model/Wrappers.h>

#include "reflect/Handlers.h"

namespace Ptp::Model {
namespace {

// Stands for the value itself rather than for one of its attributes, as a comparison needs it.
constexpr Vek::AttributeId wholeValue = 0;
constexpr Vek::AttributeId enumerationValue = 1;

template <class T>
using WrapperOf = std::conditional_t<EnumType<T>, EnumWrapper<T>, ValueWrapper<T>>;

}  // namespace

using Vek::GenericIf;
using Vek::Ptr;

template <class T>
Ptr<GenericIf> ValueWrapper<T>::genericIfListConstructor(const GenericIf::Key& list) {
  // An empty list makes the default value, however many fields there are. Any other list must be
  // complete: with three fields, two arguments raise the error for the third, and four that for a
  // surplus.
  if (GenericIf::listIn(list.ptr()).empty()) {
    return GenericIf_Is(T(), false);
  }
  const auto fields = Reflect::takeArguments(list.ptr(), FieldsOf<T>(), T::Attr::shortName,
                                             {T::Attr::fullName}, Reflect::Null::refused);
  return GenericIf_Is(std::make_from_tuple<T>(fields), false);
}

template <class T>
Ptr<GenericIf> ValueWrapper<T>::attributeOp(const GenericIf::AttributeOp& request,
                                            const GenericIf::Key& key,
                                            const Ptr<GenericIf>& value) {
  this->requireAllowed(request.op);
  if (const auto serve = Reflect::handlerOf<T>(typename T::Attr::Rows(), request.id)) {
    // The request points at the value inside this wrapper, so a set changes that copy, and
    // object() never finds it null.
    return serve({&this->value_, key.ptr(), value.ptr(), request.op, this->isConst()});
  }
  if constexpr (std::equality_comparable<T>) {
    // Reached only if no row has this identifier. The operand arrives as the key, and take()
    // raises the type error if it is missing or offers no T.
    if (request.id == wholeValue && request.op == GenericIf::OpId::opEqual) {
      constexpr Reflect::Place place = {T::Attr::fullName, {}, "the value to compare with"};
      return Vek::wrap(this->value_ == Reflect::take<T>(key.ptr(), "vekOpArg", place),
                       this->isConst());
    }
  }
  return GenericIf::attributeOp(request, key, value);
}

// The enumerators are registered as attributes of the type, but are none of a value.
template <class E>
Vek::AttributeId EnumWrapper<E>::attributeId(const Vek::String8& name) const {
  if (name != "value") {
    throw Vek::UnknownAttrException(
        Vek::String8(EnumTable<E>::fullName) + ": expected the name value, given " + name, name);
  }
  return enumerationValue;
}

template <class E>
Vek::Name EnumWrapper<E>::attributeName(Vek::AttributeId id) const {
  // Unlike attributeId(), this does not raise for an unknown identifier but gives an empty name.
  return id == enumerationValue ? Vek::Name("value") : Vek::Name();
}

template <class E>
Ptr<GenericIf> EnumWrapper<E>::attributeOp(const GenericIf::AttributeOp& request,
                                           const GenericIf::Key& /*key*/,
                                           const Ptr<GenericIf>& /*value*/) {
  // An identifier of 7, for example, ends the message with "expected the identifier 1 of value,
  // given 7".
  if (request.id != enumerationValue) {
    throw Vek::UnknownAttrException(
        Vek::String8(EnumTable<E>::fullName) +
            Vek::format(": expected the identifier %d of value, given %d", enumerationValue,
                        request.id),
        Vek::String8(EnumTable<E>::shortName));
  }
  return Vek::wrap(this->value_);
}

template <class T>
Ptr<GenericIf> ValueDescriptor<T>::genericIf(const void* value, bool isConst) const {
  // Without a value the default is wrapped. For an enumeration that is zero, whether or not an
  // enumerator has it.
  return Vek::make<WrapperOf<T>>(value ? *static_cast<const T*>(value) : T(), isConst);
}

template <class T>
Ptr<GenericIf> ValueDescriptor<T>::genericIf(const GenericIf* list, bool isConst) const {
  if constexpr (EnumType<T>) {
    // An enumeration has no fields to fill from a list, so the base class answers.
    return VekType::genericIf(list, isConst);
  } else {
    return ValueWrapper<T>::genericIfListConstructor(list);
  }
}

// A type without fields has one value, whose text is empty; the Value form is read as well.
template <class T>
Ptr<GenericIf> ValueDescriptor<T>::genericIf(const Vek::String8& text, bool isConst) const {
  if constexpr (!EnumType<T>) {
    // Blank text counts as empty, so spaces or a line break alone give T() too. For a type with
    // fields the same text goes to strepToValue().
    if (FieldsOf<T>::size == 0 &&
        text.view().find_first_not_of(" \t\n\r") == std::string_view::npos) {
      return Vek::wrap(T(), isConst);
    }
  }
  return Vek::wrap(Vek::strepToValue<T>(text), isConst);
}

#define PTP_INSTANTIATE_VALUE(Type)  \
  template class ValueWrapper<Type>; \
  template class ValueDescriptor<Type>;
// Matches WrapperOf, which picks EnumWrapper here. ValueWrapper would not compile, as it needs the
// nested Attr that an enumeration cannot have.
#define PTP_INSTANTIATE_ENUMERATION(Type) \
  template class EnumWrapper<Type>;       \
  template class ValueDescriptor<Type>;
PTP_TYPES(PTP_INSTANTIATE_VALUE, PTP_INSTANTIATE_ENUMERATION, PTP_SKIP_TYPE)

}  // namespace Ptp::Model

// The descriptors of the platform's own types. Each is bound to its name when it is first asked
// for, and at the latest when the library is loaded.
#pragma once

#include <Vek/EntityText.h>
#include <Vek/GenericIfEntity.h>
#include <Vek/GenericIfValue.h>
#include <Vek/NboAttrLog/In.h>
#include <Vek/VekType.h>

#include <string_view>

namespace Vek {

class PlatformType : public VekType {
 public:
  PlatformType(std::string_view fullName, VekType* base, VekTypeFlags flags, U32 size);

 private:
  friend VekType* publish(const Ptr<PlatformType>& type);

  std::string_view nameToBind_;
};

template <class T>
class PlatformValueType : public PlatformType {
 public:
  explicit PlatformValueType(std::string_view fullName)
      : PlatformType(fullName, nullptr, {.isValue = true, .hasGenericIfSupport = true}, sizeof(T)) {
  }

  Ptr<GenericIf> genericIf(const void* value, bool isConst) const override {
    return make<GenericIfValue<T>>(this, value ? *static_cast<const T*>(value) : T(), isConst);
  }
  Ptr<GenericIf> genericIf(const String8& text, bool isConst) const override {
    return make<GenericIfValue<T>>(this, strepToValue<T>(text), isConst);
  }
};

/// An entity without attributes of its own.
template <class E>
class PlatformEntityType : public PlatformType {
 public:
  PlatformEntityType(std::string_view fullName, VekType* base)
      : PlatformType(fullName, base, {.isEntity = true, .hasGenericIfSupport = true}, sizeof(E)) {}

  Ptr<GenericIf> genericIf(const String8& text, bool isConst) const override {
    return genericIf_(strepToValue<Ptr<E>>(text).ptr(), isConst);
  }
  Ptr<GenericIf> genericIf_(PtrInterface* object, bool isConst) const override {
    return make<GenericIfEntity>(this, object, isConst);
  }
};

/// An entity whose constructor takes its name.
template <class E>
class NamedEntityType : public PlatformEntityType<E> {
 public:
  explicit NamedEntityType(std::string_view fullName)
      : PlatformEntityType<E>(fullName, Entity::_fwkType()) {
    this->constructorArgNameQEnq("name");
    this->constructorArgTypeQEnq(Name::_fwkType()->fullName());
  }

  Ptr<Entity> newEntity(const Name& name, Dir* /*directory*/) const override {
    return make<E>(name);
  }
  Ptr<Entity> newEntity(const Ptr<NboAttrLog::In>& in,
                        PtrInterface::NotifieeConst::Vek_BitSet /*flags*/, unsigned /*number*/,
                        PtrInterface* /*owner*/) const override {
    return make<E>(this->requireInput(in).nextString());
  }
};

/// Binds a new descriptor to its name, and lists it with its base.
VekType* publish(const Ptr<PlatformType>& type);

/// The one descriptor of the class `Descriptor`, which the first call builds from the arguments.
template <class Descriptor, class... Arguments>
VekType* platformType(Arguments... arguments) {
  static VekType* const type = publish(make<Descriptor>(arguments...));
  return type;
}

}  // namespace Vek

#include "platform/Vek/registry/PlatformType.h"

#include <Vek/Builtin.h>

#include <array>

namespace Vek {
namespace {

Name shortNameOf(std::string_view fullName) {
  const std::size_t colon = fullName.rfind(':');
  return Name(colon == std::string_view::npos ? fullName : fullName.substr(colon + 1));
}

class PtrInterfaceType : public PlatformType {
 public:
  PtrInterfaceType() : PlatformType("Vek::PtrInterface", nullptr, {}, sizeof(PtrInterface)) {}
};

class EntityType : public PlatformEntityType<Entity> {
 public:
  EntityType() : PlatformEntityType("Vek::Entity", PtrInterface::_fwkType()) {
    const Ptr<VekAttr> adapter =
        attrScope().attrIs("vekNboAttrLogSaForMsgChannel", PtrInterface::_fwkType(), nullptr, {},
                           AttributeIds::adapterForMsgChannel);
    adapter->introspectionFlagsIs(VekAttr::VekAttrIntrospectionFlags::function);
    adapter->argNameQEnq("msgChannel");
    adapter->argTypeQEnq(PtrInterface::_fwkType()->fullName());
    attributeQEnq(adapter);
  }
};

}  // namespace

PlatformType::PlatformType(std::string_view fullName, VekType* base, VekTypeFlags flags, U32 size)
    : VekType(shortNameOf(fullName), nullptr, base, flags), nameToBind_(fullName) {
  sizeIs(size);
}

VekType* publish(const Ptr<PlatformType>& type) {
  type->typeNodeIs(Name(type->nameToBind_));
  if (VekType* base = type->baseType()) {
    base->derivedTypeQEnq(type);
  }
  return type.ptr();
}

VekType* PtrInterface::_fwkType() { return platformType<PtrInterfaceType>(); }

VekType* Entity::_fwkType() { return platformType<EntityType>(); }

VekType* Name::_fwkType() { return platformType<PlatformValueType<Name>>("Vek::Name"); }

// clang-format off
#define VEK_BUILTINS(X)                                           \
  X(bool, "bool")  X(double, "F64")                               \
  X(U8,  "U8")     X(U16, "U16")   X(U32, "U32")   X(U64, "U64")  \
  X(S8,  "S8")     X(S16, "S16")   X(S32, "S32")   X(S64, "S64")  \
  X(String8, "Vek::String8")
// clang-format on

#define VEK_DEFINE_BUILTIN(T, fullName)                  \
  template <>                                            \
  VekType* Builtin<T>::_fwkType() {                      \
    return platformType<PlatformValueType<T>>(fullName); \
  }
VEK_BUILTINS(VEK_DEFINE_BUILTIN)

// There is no such value to wrap.
template <>
VekType* Builtin<void*>::_fwkType() {
  return platformType<PlatformType>("void*", nullptr, VekType::VekTypeFlags{.isValue = true},
                                    static_cast<U32>(sizeof(void*)));
}

#define VEK_BUILTIN_TYPE(T, fullName) typeOf<T>(),
[[maybe_unused]] static const std::array boundAtLoad = {
    VEK_BUILTINS(VEK_BUILTIN_TYPE) typeOf<void>(), typeOf<Name>(), typeOf<Entity>()};

}  // namespace Vek

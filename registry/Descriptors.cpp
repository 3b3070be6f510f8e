// The descriptor accessors, and the entity factories.
#include <Ptp/Model/Descriptors.h>
#include <Ptp/Model/LogValue.h>
#include <Ptp/Model/TypeList.h>

#include <tuple>

#include "registry/Registration.h"

namespace Ptp {
namespace {

using Vek::Ptr;
using Vek::VekType;

/// The registration asks for every descriptor, so it may be the one to fill `singleton`.
[[gnu::cold]] void create(VekType*& singleton, Ptr<VekType> (*build)()) {
  Registry::vekInitPtp();
  if (singleton) {
    return;
  }
  const Ptr<VekType> type = build();
  // Set before the type is queued under its base, so that a nested call for this descriptor finds
  // it rather than building a second.
  singleton = type.ptr();
  if (VekType* base = type->baseType()) {
    base->derivedTypeQEnq(type);
  }
}

template <class Descriptor>
VekType* instanceOf() {
  // Null from compile time on, so the accessor can be called from another static initialiser,
  // whatever the order in which they run.
  static constinit VekType* singleton = nullptr;
  if (!singleton) [[unlikely]] {
    create(singleton, []() -> Ptr<VekType> { return Vek::make<Descriptor>(); });
  }
  return singleton;
}

template <class E, class... Argument>
Ptr<E> readEntity(Vek::NboAttrLog::In& in, Model::RowList<Argument...> /*arguments*/) {
  // Braces, unlike parentheses, read the arguments from left to right.
  const std::tuple<typename Argument::Value...> values{
      Model::readValue<typename Argument::Declared>(in)...};
  return std::apply([](const auto&... value) { return Vek::make<E>(value...); }, values);
}

}  // namespace

template <class E>
Ptr<Vek::Entity> Model::EntityDescriptor<E>::newEntity(const Vek::Name& name,
                                                       Vek::Dir* directory) const {
  // An entity that cannot be built from a name alone is left to the base class, which is also the
  // only user of the directory.
  if constexpr (std::constructible_from<E, Vek::Name>) {
    return Vek::make<E>(name);
  } else {
    return VekType::newEntity(name, directory);
  }
}

template <class E>
Ptr<Vek::Entity> Model::EntityDescriptor<E>::newEntity(
    [[maybe_unused]] const Ptr<Vek::NboAttrLog::In>& in,
    PtrInterface::NotifieeConst::Vek_BitSet /*flags*/, unsigned /*number*/,
    PtrInterface* /*owner*/) const {
  // Without arguments the input is not looked at, so it may be null. Otherwise requireInput()
  // comes before the first read.
  if constexpr (ArgumentsOf<E>::size == 0) {
    return Vek::make<E>();
  } else {
    return readEntity<E>(requireInput(in), ArgumentsOf<E>());
  }
}

#define PTP_DEFINE_ACCESSOR(Type) \
  VekType* Type::_fwkType() { return instanceOf<_Type>(); }
// An enumeration cannot have a static member function, so its accessor is a free one that carries
// the type's name in its own.
#define PTP_DEFINE_ENUMERATION_ACCESSOR(Type) \
  VekType* _fwkType_##Type() { return instanceOf<Type##__Type>(); }
PTP_TYPES(PTP_DEFINE_ACCESSOR, PTP_DEFINE_ENUMERATION_ACCESSOR, PTP_DEFINE_ACCESSOR)

#define PTP_INSTANTIATE(Type) template class Model::EntityDescriptor<Type>;
PTP_ENTITIES(PTP_INSTANTIATE)

}  // namespace Ptp

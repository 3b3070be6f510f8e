// What an entity's wrapper holds and serves. GenericIfNotification.cpp reports its changes.
#include <Vek/EntityText.h>
#include <Vek/GenericIfEntity.h>

#include "platform/Vek/reflect/GenericIfNotification.h"

namespace Vek {

GenericIfEntity::GenericIfEntity(const VekType* type, const PtrInterface* object, bool isConst,
                                 std::span<const Report> reports)
    : GenericIf(type, isConst), reports_(reports) {
  bindTo(entityIn(object));
}

GenericIfEntity::~GenericIfEntity() = default;

const Entity* GenericIfEntity::entityIn(const PtrInterface* object) const {
  const VekType* actual = object ? object->fwkType() : nullptr;
  return actual && actual->isA(type()) ? static_cast<const Entity*>(object) : nullptr;
}

void GenericIfEntity::notifierIs(const Ptr<const PtrInterface>& notifier) {
  const Ptr<GenericIfEntity> hold(this);  // the old entity's observers run when it is released
  const Entity* entity = entityIn(notifier.ptr());
  if (genericIfAdapter()) {
    genericIfAdapter()->notifierIs(entity);
  }
  bindTo(entity);
  isRegisteredNotifieeIs(false);
}

void* GenericIfEntity::voidPtrIs(const Ptr<const VekType>& wanted) const {
  if (!type()->isA(wanted.ptr())) {
    const String8 expected = wanted ? wanted->fullName() : String8("no type");
    throwTypeException(type()->name().view(), expected.view(), type()->fullName().view());
  }
  return const_cast<Entity*>(obj());
}

Ptr<GenericIf> GenericIfEntity::attributeOp(const AttributeOp& request, const Key& key,
                                            const Ptr<GenericIf>& value) {
  if (request.id != AttributeIds::hasAttrLogInterface) {
    return GenericIf::attributeOp(request, key, value);
  }
  constexpr std::string_view name = "vekHasAttrLogInterface";
  requireAllowed(request.op);
  if (request.op != OpId::opGet) {
    throwOpNotSupportedException(name, request.op);
  }
  // A function that may also be read like a value.
  if (key && !listIn(key.ptr()).empty()) {
    throwUnknownArgException(name);
  }
  if (!obj()) {
    throwTypeException(type()->name().view());
  }
  return wrap(obj()->vekHasAttrLogInterface(), isConst());
}

String8 GenericIfEntity::strRep() const { return valueToStrepOfPtr(obj()); }

}  // namespace Vek

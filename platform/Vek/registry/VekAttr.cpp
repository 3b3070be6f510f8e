#include <Vek/Exception.h>
#include <Vek/VekAttr.h>
#include <Vek/VekType.h>

namespace Vek {

Ptr<VekAttr> VekAttr::attrIs(const Name& name, const Ptr<VekType>& valueType, VekAttr* keyAttr,
                             const AttrFlags& flags, AttributeId id) {
  if (members_.find(name)) {
    throwNameInUseException(owner_->fullName() + " already has the attribute " + name);
  }
  Ptr<VekAttr> member = make<VekAttr>(owner_);
  member->name_ = name;
  member->name_.referencesLeak();
  member->id_ = id;
  member->valueType_ = valueType.ptr();
  member->keyAttr_ = keyAttr;
  member->flags_ = flags;
  members_.newMember(*member, name);
  return member;
}

Ptr<VekAttr> VekAttr::attrDel(const Name& name) {
  VekAttr* member = members_.find(name);
  return member ? members_.deleteMember(*member) : nullptr;
}

Ptr<VekAttr> VekAttr::copyFor(const Ptr<VekType>& heir) const {
  Ptr<VekAttr> copy = heir->attrScope().attrIs(name_, valueType_, nullptr, flags_, id_);
  copy->keyType_ = keyType_;
  copy->keyAttr_ = keyAttr_;
  copy->introspectionFlags_ = introspectionFlags_;
  copy->keyName_ = keyName_;
  copy->keyArgument_ = keyArgument_;
  copy->argNames_ = argNames_;
  copy->argTypes_ = argTypes_;
  return copy;
}

}  // namespace Vek

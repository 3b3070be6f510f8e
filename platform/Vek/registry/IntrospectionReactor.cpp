#include <Vek/Exception.h>
#include <Vek/IntrospectionReactor.h>

namespace Vek {
namespace {

void require(bool holds, const char* rule) {
  if (!holds) {
    throwInternalException(String8("type registration: ") + rule);
  }
}

}  // namespace

Ptr<IntrospectionReactor> IntrospectionReactor::global() {
  static IntrospectionReactor* const reactor = [] {
    const auto created = make<IntrospectionReactor>();
    created->referencesLeak();
    return created.ptr();
  }();
  return reactor;
}

IntrospectionReactor::NameSpace* IntrospectionReactor::findNameSpace(const Name& name) const {
  for (const Ptr<NameSpace>& nameSpace : nameSpaces_) {
    if (nameSpace->name() == name) {
      return nameSpace.ptr();
    }
  }
  return nullptr;
}

void IntrospectionReactor::handleNameSpace(const char* name) {
  require(!openNameSpace_, "a namespace is still open");
  openNameSpace_ = findNameSpace(name);
  if (!openNameSpace_) {
    openNameSpace_ = nameSpaces_.emplace_back(make<NameSpace>(name)).ptr();
  }
}

void IntrospectionReactor::handleType(const Ptr<VekType>& type, const Ptr<const VekType>& base) {
  require(openNameSpace_ && !openType_, "a type belongs directly in a namespace");
  require(type && base == type->baseType(), "a type has the base that it was built with");
  type->scopeIs(*openNameSpace_);
  openNameSpace_->types_.push_back(type.ptr());
  openType_ = type.ptr();
}

void IntrospectionReactor::handleAttr(const Ptr<VekAttr>& attribute) {
  require(attribute && attribute->owner() == openType_ && !openAttr_,
          "an attribute belongs directly in its type");
  require(openType_->attrWithId(attribute->id()) == attribute,
          "an attribute has an identifier of its own");
  openAttr_ = attribute.ptr();
}

void IntrospectionReactor::handleAttrContextExit() {
  require(openAttr_ != nullptr, "no attribute is open");
  openAttr_ = nullptr;
}

void IntrospectionReactor::handleScopeExit() {
  require(openNameSpace_ && !openAttr_, "no type or namespace can be closed");
  if (openType_) {
    openType_ = nullptr;
  } else {
    openNameSpace_ = nullptr;
  }
}

Ptr<VekAttr> IntrospectionReactor::defNoninstantiatingAttr(
    const Ptr<VekType>& owner, const Name& name, const Ptr<VekType>& valueType,
    const Ptr<VekType>& keyType, const VekAttr::AttrFlags& flags,
    VekAttr::VekAttrIntrospectionFlags introspectionFlags, AttributeId id) {
  require(owner && owner == openType_, "an attribute belongs directly in its type");
  Ptr<VekAttr> attribute = owner->attrScope().attrIs(name, valueType, nullptr, flags, id);
  attribute->keyTypeIs(keyType.ptr());
  attribute->introspectionFlagsIs(introspectionFlags);
  owner->attributeQEnq(attribute);
  handleAttr(attribute);
  handleAttrContextExit();
  return attribute;
}

}  // namespace Vek

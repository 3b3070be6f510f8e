#include <Vek/Exception.h>
#include <Vek/NboAttrLog/In.h>
#include <Vek/VekType.h>

#include <map>

namespace Vek {
namespace {

struct TypeTree {
  std::map<String8, VekType*> byName;
  std::vector<VekType*> inOrder;
};

// Never destroyed: static objects of any library may look a type up as they come and go.
TypeTree& typeTree() {
  static auto* const tree = new TypeTree;
  return *tree;
}

}  // namespace

VekType::VekType(const Name& name, const Entity* scope, VekType* baseType, VekTypeFlags flags)
    : Entity(name), fullName_(name), baseType_(baseType), flags_(flags) {
  if (scope) {
    scopeIs(*scope);
  }
}

Ptr<VekType> VekType::find(const Name& fullName) {
  const auto found = typeTree().byName.find(fullName);
  return found == typeTree().byName.end() ? nullptr : found->second;
}

const std::vector<VekType*>& VekType::boundTypes() { return typeTree().inOrder; }

void VekType::typeNodeIs(const Name& fullName) {
  const auto [node, isNew] = typeTree().byName.emplace(fullName, this);
  if (node->second != this) {
    throwNameInUseException("another type has the name " + fullName);
  }
  if (isNew) {
    referencesLeak();
    typeTree().inOrder.push_back(this);
    fullName_ = fullName;
  }
}

void VekType::scopeIs(const Entity& nameSpace) { fullName_ = nameSpace.name() + "::" + name(); }

Ptr<const VekAttr> VekType::attrWithId(AttributeId id) const {
  for (const Ptr<VekAttr>& attribute : attributes_) {
    if (attribute->id() == id) {
      return attribute;
    }
  }
  return nullptr;
}

Ptr<Entity> VekType::newEntity(const Name& /*name*/, Dir* /*directory*/) const {
  throwInternalException(fullName_ + " cannot be created from a name");
}

Ptr<Entity> VekType::newEntity(const Ptr<NboAttrLog::In>& /*in*/,
                               PtrInterface::NotifieeConst::Vek_BitSet /*flags*/,
                               unsigned /*number*/, PtrInterface* /*owner*/) const {
  throw AttrLogEntityException(fullName_ + " cannot be created from an attribute log");
}

void VekType::childAttrLogIs(const Ptr<const VekAttr>& attribute,
                             const Ptr<PtrInterface>& /*child*/,
                             const Ptr<NboAttrLog::Out>& /*out*/) const {
  throw AttrLogEntityException("not a child attribute: " +
                               (attribute ? attribute->name() : Name("(none)")));
}

NboAttrLog::In& VekType::requireInput(const Ptr<NboAttrLog::In>& in) const {
  if (!in) {
    throw AttrLogEntityException("no input to read the arguments of " + fullName_ + " from");
  }
  return *in;
}

}  // namespace Vek

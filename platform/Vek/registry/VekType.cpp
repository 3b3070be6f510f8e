#include <Vek/Exception.h>
#include <Vek/GenericIf.h>
#include <Vek/NboAttrLog/In.h>
#include <Vek/VekType.h>

#include <algorithm>
#include <cctype>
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
  referencesLeak();
  name.referencesLeak();
  if (scope) {
    scopeIs(*scope);
  }
}

Ptr<VekType> VekType::find(const Name& fullName) {
  const auto found = typeTree().byName.find(fullName);
  return found == typeTree().byName.end() ? nullptr : found->second;
}

namespace {

std::string_view lastStep(std::string_view name) {
  const std::size_t scope = name.rfind("::");
  return scope == std::string_view::npos ? name : name.substr(scope + 2);
}

bool sameIgnoringCase(std::string_view left, std::string_view right) {
  return std::equal(left.begin(), left.end(), right.begin(), right.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

/// The bound names that differ from the name only in letter case or in their namespace.
std::vector<std::string_view> likeNamesOf(std::string_view name) {
  std::vector<std::string_view> like;
  for (const VekType* type : VekType::boundTypes()) {
    const std::string_view bound = type->fullName().view();
    if (sameIgnoringCase(bound, name) || sameIgnoringCase(lastStep(bound), lastStep(name))) {
      like.push_back(bound);
    }
  }
  return like;
}

String8 joined(const std::vector<std::string_view>& names, std::string_view last) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    text.append(i == 0 ? "" : i + 1 == names.size() ? last : ", ").append(names[i]);
  }
  return text;
}

}  // namespace

ValidPtr<VekType> VekType::named(const Name& fullName) {
  if (Ptr<VekType> type = find(fullName)) {
    return type;
  }
  const String8 given = "expected the name of a bound type, given " + fullName;
  if (const auto like = likeNamesOf(fullName.view()); !like.empty()) {
    throwRangeException(given + ": did you mean " + joined(like, " or ") + "?");
  }
  std::vector<std::string_view> all;
  for (const VekType* type : boundTypes()) {
    all.push_back(type->fullName().view());
  }
  throwRangeException(given + ": the bound types are " + joined(all, ", "));
}

const std::vector<VekType*>& VekType::boundTypes() { return typeTree().inOrder; }

void VekType::typeNodeIs(const Name& fullName) {
  const auto [node, isNew] = typeTree().byName.emplace(fullName, this);
  if (node->second != this) {
    throwNameInUseException("another type has the name " + fullName);
  }
  if (isNew) {
    typeTree().inOrder.push_back(this);
    fullNameIs(fullName);
  }
}

void VekType::scopeIs(const Entity& nameSpace) { fullNameIs(nameSpace.name() + "::" + name()); }

// Registering and binding both give the name, and a permanent text that is replaced is lost.
void VekType::fullNameIs(const String8& fullName) {
  if (fullName != fullName_) {
    fullName_ = fullName;
    fullName_.referencesLeak();
  }
}

bool VekType::isA(const VekType* type) const {
  return type == this || (baseType_ && baseType_->isA(type));
}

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

Ptr<GenericIf> VekType::genericIf(const void* /*value*/, bool /*isConst*/) const {
  throw TypeException(fullName_ + " is not made from a value", name());
}

Ptr<GenericIf> VekType::genericIf(const GenericIf* /*list*/, bool /*isConst*/) const {
  throw TypeException(fullName_ + " is not made from a list of arguments", name());
}

Ptr<GenericIf> VekType::genericIf(const String8& /*text*/, bool /*isConst*/) const {
  throw TypeException(fullName_ + " is not made from a text", name());
}

Ptr<GenericIf> VekType::genericIf_(PtrInterface* /*object*/, bool /*isConst*/) const {
  throw TypeException(fullName_ + " does not wrap an object", name());
}

Ptr<GenericIf> VekType::genericIf(const char* text, bool isConst) const {
  return genericIf(String8(text), isConst);
}

Ptr<GenericIf> VekType::genericIf(PtrInterface* object, bool isConst) {
  if (!object) {
    return nullptr;
  }
  const VekType* type = object->fwkType();
  return (type ? type : PtrInterface::_fwkType())->genericIf_(object, isConst);
}

Ptr<GenericIf> VekType::genericIf(const PtrInterface* object) {
  return genericIf(const_cast<PtrInterface*>(object), true);
}

Ptr<GenericIf> VekType::fromText(const String8& text) const { return genericIf(text, false); }

Ptr<GenericIf> VekType::fromList(const std::vector<Ptr<GenericIf>>& arguments) const {
  return genericIf(GenericIf::wrapList({arguments.begin(), arguments.end()}).ptr(), false);
}

NboAttrLog::In& VekType::requireInput(const Ptr<NboAttrLog::In>& in) const {
  if (!in) {
    throw AttrLogEntityException("no input to read the arguments of " + fullName_ + " from");
  }
  return *in;
}

}  // namespace Vek

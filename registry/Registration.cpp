/*
 * Walks the constant table allTypes and reports it to the global reactor, namespace first, then
 * type by type and attribute by attribute. All descriptors are created, in name order, before the
 * first type is registered, so a type may refer to one that comes later in the table. Scopes nest:
 * each type's scope closes before the next type opens, and the namespace closes last.
 */
#include "registry/Registration.h"

#include <Vek/IntrospectionReactor.h>

#include <algorithm>

#include "registry/TypeTable.h"

namespace Ptp::Registry {
namespace {

using Model::Kind;
using Reactor = Vek::IntrospectionReactor;
using Vek::Name;
using Vek::Ptr;
using Vek::VekAttr;
using Vek::VekType;

// Constant-initialised, so a call during the initialisation of other static objects finds it
// false, and no later initialiser resets it.
constinit bool registrationBegun = false;

/// The order of creation shows in the list of types derived from `Vek::Entity`.
void createDescriptorsAlphabetically() {
  auto types = allTypes;
  std::sort(types.begin(), types.end(), [](const TypeEntry& left, const TypeEntry& right) {
    return left.fullName < right.fullName;
  });
  for (const TypeEntry& type : types) {
    type.descriptor();
  }
}

void enlist(Reactor& reactor, VekType& owner, const Ptr<VekAttr>& attribute) {
  owner.attributeQEnq(attribute);
  reactor.handleAttr(attribute);
  reactor.handleAttrContextExit();
}

/// A child, a collection of children, or a function that has parameters.
void registerWithParameters(Reactor& reactor, VekType& owner, const AttrEntry& entry) {
  constexpr const char* keyName = "intf";
  const bool isKeyed = entry.kind == Kind::children;
  const Name name(entry.name);
  VekAttr& scope = owner.attrScope();
  scope.attrDel(name);
  const Ptr<VekAttr> attribute =
      scope.attrIs(name, entry.valueType(), isKeyed ? scope.attr(keyName).ptr() : nullptr,
                   entry.role.flags, entry.id);
  for (const Parameter& parameter : entry.parameters) {
    attribute->argNameQEnq(Name(parameter.name));
    attribute->argTypeQEnq(parameter.type()->fullName());
  }
  if (isKeyed) {
    attribute->keyTypeIs(entry.keyType());
    attribute->keyNameIs(keyName);
    // The key counts as a constructor argument only if the first parameter bears its name. front()
    // needs a parameter, and registerAttribute sends only rows that have one.
    if (entry.parameters.front().name == keyName) {
      attribute->keyArgumentIs(0);
    }
  }
  attribute->introspectionFlagsIs(entry.role.introspection);
  enlist(reactor, owner, attribute);
}

// A window falls through both branches: attrEntry gives parameters to functions and children only.
void registerAttribute(Reactor& reactor, VekType& owner, const AttrEntry& entry) {
  if (!entry.parameters.empty()) {
    registerWithParameters(reactor, owner, entry);
  } else if (entry.kind != Kind::window) {
    reactor.defNoninstantiatingAttr(&owner, Name(entry.name), entry.valueType(),
                                    entry.keyType ? entry.keyType() : nullptr, entry.role.flags,
                                    entry.role.introspection, entry.id);
  }
}

void registerInherited(Reactor& reactor, VekType& entity) {
  for (const Ptr<VekAttr>& inherited : entity.baseType()->attributeQ()) {
    enlist(reactor, entity, inherited->copyFor(&entity));
  }
  registerAttribute(reactor, entity, hasAttrLogInterface);
}

void registerType(Reactor& reactor, const TypeEntry& entry) {
  VekType& type = *entry.descriptor();
  reactor.handleType(&type, type.baseType());
  type.sizeIs(entry.size);
  type.isValueIs(entry.kind != TypeKind::entity);
  type.isEnumTypeIs(entry.kind == TypeKind::enumeration);
  type.isEntityIs(entry.kind == TypeKind::entity);
  type.hasGenericIfSupportIs(true);
  for (const Parameter& parameter : entry.constructor) {
    type.constructorArgNameQEnq(Name(parameter.name));
    type.constructorArgTypeQEnq(parameter.type()->fullName());
  }
  if (type.isEntity()) {
    registerInherited(reactor, type);
  }
  for (const AttrEntry& attribute : entry.attributes) {
    registerAttribute(reactor, type, attribute);
  }
  // Looked up by name, so this must follow the loop that registers the attributes. Enumerations
  // come here too, since isValueIs is set for both kinds other than entity.
  if (type.isValue()) {
    type.valAttrIs(type.attr("value").ptr());
  }
  reactor.handleScopeExit();
}

}  // namespace

void vekInitPtp() {
  if (registrationBegun) {
    return;
  }
  const Ptr<Reactor> reactor = Reactor::global();
  // Leaves the flag false, so that a later call can try again.
  if (!reactor->isReady()) {
    return;
  }
  // Set before the descriptors are asked for: each may call back into this function, and that call
  // must return at once.
  registrationBegun = true;
  createDescriptorsAlphabetically();
  reactor->handleNameSpace("Ptp");
  for (const TypeEntry& type : allTypes) {
    registerType(*reactor, type);
  }
  reactor->handleScopeExit();
}

}  // namespace Ptp::Registry

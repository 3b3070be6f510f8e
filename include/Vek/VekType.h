// The descriptor of a type: its name, kind and attributes, and the factories of its instances.
//
// Each type has one descriptor, which its `_fwkType()` returns and which is never freed. A library
// binds its types to their full names when it is loaded, so a tool needs none of its headers:
//
//     Vek::Ptr<Vek::VekType> type = Vek::VekType::named("Ptp::PortDS");
//
// Descriptors change only while a library is being loaded; at other times any thread may read them.
// For that, descriptors and all their names are permanent.
#pragma once

#include <Vek/Entity.h>
#include <Vek/VekAttr.h>

#include <vector>

namespace Vek {

class Dir;
class GenericIf;
namespace NboAttrLog {
class In;
class Out;
}  // namespace NboAttrLog

class VekType : public Entity {
 public:
  struct VekTypeFlags {
    bool isValue = false;
    bool isEnumType = false;
    bool isEntity = false;
    bool hasGenericIfSupport = false;
  };

  /// The type that is bound to the name, or null. Where the name must be bound, `named` says what
  /// is wrong with it instead.
  static Ptr<VekType> find(const Name& fullName);
  /// The type that is bound to the name. Raises `RangeException` for any other name, with the
  /// names that it may have been meant for, or else with all of them.
  static ValidPtr<VekType> named(const Name& fullName);
  /// All bound types, in the order in which they were bound.
  static const std::vector<VekType*>& boundTypes();
  /// Binds the type to a name. Raises `NameInUseException` if another type has it.
  void typeNodeIs(const Name& fullName);

  /// As "Ptp::PortDS", where `name()` is "PortDS".
  String8 fullName() const override { return fullName_; }
  /// Puts the type in a namespace, which gives it its full name.
  void scopeIs(const Entity& nameSpace);

  VekType* baseType() const { return baseType_; }
  /// True for the type itself and for its bases.
  bool isA(const VekType* type) const;
  const std::vector<VekType*>& derivedTypeQ() const { return derivedTypes_; }
  void derivedTypeQEnq(const Ptr<VekType>& type) { derivedTypes_.push_back(type.ptr()); }

  /// The bytes of one instance.
  U32 size() const { return size_; }
  void sizeIs(U32 size) { size_ = size; }
  /// Enumerations are values too.
  bool isValue() const { return flags_.isValue; }
  void isValueIs(bool is) { flags_.isValue = is; }
  bool isEnumType() const { return flags_.isEnumType; }
  void isEnumTypeIs(bool is) { flags_.isEnumType = is; }
  bool isEntity() const { return flags_.isEntity; }
  void isEntityIs(bool is) { flags_.isEntity = is; }
  bool hasGenericIfSupport() const { return flags_.hasGenericIfSupport; }
  void hasGenericIfSupportIs(bool has) { flags_.hasGenericIfSupport = has; }

  /// The parameters of the type's constructor; a type goes by its full name.
  const std::vector<Name>& constructorArgNameQ() const { return constructorArgNames_; }
  const std::vector<Name>& constructorArgTypeQ() const { return constructorArgTypes_; }
  void constructorArgNameQEnq(Name name) {
    constructorArgNames_.emplace_back(std::move(name)).referencesLeak();
  }
  void constructorArgTypeQEnq(Name type) {
    constructorArgTypes_.emplace_back(std::move(type)).referencesLeak();
  }

  /// The attributes in the order of their registration, the inherited ones first.
  const std::vector<Ptr<VekAttr>>& attributeQ() const { return attributes_; }
  void attributeQEnq(const Ptr<VekAttr>& attribute) { attributes_.push_back(attribute); }
  VekAttr& attrScope() { return attrScope_; }
  const VekAttr& attrScope() const { return attrScope_; }
  /// The attribute of that name, or null.
  Ptr<const VekAttr> attr(const Name& name) const { return attrScope_.attr(name); }
  /// The attribute with that identifier, or null.
  Ptr<const VekAttr> attrWithId(AttributeId id) const;
  /// The one field of a type that only wraps a value; otherwise null.
  const VekAttr* valAttr() const { return valAttr_; }
  void valAttrIs(const VekAttr* attribute) { valAttr_ = attribute; }

  /// A new root entity of that name, which is not entered in the directory. Raises
  /// `InternalException` for a type whose instances have no name.
  virtual Ptr<Entity> newEntity(const Name& name, Dir* directory) const;
  /// A new entity from the constructor arguments that stand next in the input. Raises
  /// `AttrLogEntityException` for a type that is no entity, or that has arguments and no input.
  virtual Ptr<Entity> newEntity(const Ptr<NboAttrLog::In>& in,
                                PtrInterface::NotifieeConst::Vek_BitSet flags, unsigned number,
                                PtrInterface* owner) const;
  /// Announces a child through its parent's adapter on the output. Raises `AttrLogEntityException`
  /// if the attribute holds no children.
  virtual void childAttrLogIs(const Ptr<const VekAttr>& attribute, const Ptr<PtrInterface>& child,
                              const Ptr<NboAttrLog::Out>& out) const;

  // The factories of reflective wrappers. One that does not suit the type raises `TypeException`.
  /// Wraps a copy of the value at the address; for null, the type's default.
  virtual Ptr<GenericIf> genericIf(const void* value, bool isConst) const;
  /// Builds a value or an entity from a wrapped argument list. The wrapper is never const.
  virtual Ptr<GenericIf> genericIf(const GenericIf* list, bool isConst) const;
  /// Wraps the value or the entity that the text denotes, or raises `RangeException`.
  virtual Ptr<GenericIf> genericIf(const String8& text, bool isConst) const;
  /// Keeps a literal from being taken for the address of a value.
  Ptr<GenericIf> genericIf(const char* text, bool isConst) const;
  /// For null and for an object of another type the wrapper holds no entity.
  virtual Ptr<GenericIf> genericIf_(PtrInterface* object, bool isConst) const;

  /// Wraps an entity as its own type. Null gives an empty reference.
  static Ptr<GenericIf> genericIf(PtrInterface* object, bool isConst);
  static Ptr<GenericIf> genericIf(const PtrInterface* object);

  /// Short forms that give a writable wrapper.
  Ptr<GenericIf> fromText(const String8& text) const;
  Ptr<GenericIf> fromList(const std::vector<Ptr<GenericIf>>& arguments) const;

 protected:
  VekType(const Name& name, const Entity* scope, VekType* baseType, VekTypeFlags flags);

  /// The input, which must not be null.
  NboAttrLog::In& requireInput(const Ptr<NboAttrLog::In>& in) const;

 private:
  void fullNameIs(const String8& fullName);

  VekAttr attrScope_{this};
  String8 fullName_;
  VekType* baseType_;
  VekTypeFlags flags_;
  U32 size_ = 0;
  const VekAttr* valAttr_ = nullptr;
  std::vector<VekType*> derivedTypes_;
  std::vector<Ptr<VekAttr>> attributes_;
  std::vector<Name> constructorArgNames_;
  std::vector<Name> constructorArgTypes_;
};

}  // namespace Vek

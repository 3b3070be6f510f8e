// The descriptor of one attribute of a type.
//
// A descriptor is also a scope in which further descriptors are filed by name; each type has one
// that holds its attributes. Descriptors are filled in while their type is registered, are constant
// afterwards, and are permanent, as are their names.
#pragma once

#include <Vek/HashMap.h>
#include <Vek/Name.h>
#include <Vek/Ptr.h>

#include <optional>
#include <vector>

namespace Vek {

class VekAttr : public PtrInterface {
 public:
  /// Kept for tools as they were registered; the platform itself reads no bit of them.
  struct AttrFlags {
    U32 w0 = 0;
    U32 w1 = 0;
  };
  enum class VekAttrIntrospectionFlags : U32 {
    computed = 0,
    stored = 2,
    function = 8,
    keyedChildren = 34,
  };

  /// The scope of a type.
  explicit VekAttr(VekType* owner) : owner_(owner) { referencesLeak(); }

  const Name& name() const { return name_; }
  AttributeId id() const { return id_; }
  VekType* owner() const { return owner_; }
  /// Of a collection, the type of its elements; of a function, that of its result.
  VekType* valueType() const { return valueType_; }
  AttrFlags flags() const { return flags_; }

  VekAttrIntrospectionFlags introspectionFlags() const { return introspectionFlags_; }
  void introspectionFlagsIs(VekAttrIntrospectionFlags flags) { introspectionFlags_ = flags; }
  bool isFunction() const { return introspectionFlags_ == VekAttrIntrospectionFlags::function; }

  bool isCollection() const { return keyType_ != nullptr; }
  VekType* keyType() const { return keyType_; }
  void keyTypeIs(VekType* type) { keyType_ = type; }
  /// The attribute of a child under which its collection files it.
  const Name& keyName() const { return keyName_; }
  void keyNameIs(Name name) {
    keyName_ = std::move(name);
    keyName_.referencesLeak();
  }
  const VekAttr* keyAttr() const { return keyAttr_; }
  /// Which argument of a child's constructor is its key, if one is.
  std::optional<U32> keyArgument() const { return keyArgument_; }
  void keyArgumentIs(U32 position) { keyArgument_ = position; }

  /// The parameters of a function or of a child's constructor; a type goes by its full name.
  const std::vector<Name>& argNameQ() const { return argNames_; }
  const std::vector<Name>& argTypeQ() const { return argTypes_; }
  void argNameQEnq(Name name) { argNames_.emplace_back(std::move(name)).referencesLeak(); }
  void argTypeQEnq(Name type) { argTypes_.emplace_back(std::move(type)).referencesLeak(); }

  /// The descriptor of that name in this scope, or null.
  Ptr<VekAttr> attr(const Name& name) { return members_.find(name); }
  Ptr<const VekAttr> attr(const Name& name) const { return members_.find(name); }
  /// The same, without taking a reference.
  const VekAttr* rawAttr(const String8& name) const { return members_.find(name); }
  /// Files a new descriptor in this scope. Raises `NameInUseException` if the name is taken.
  Ptr<VekAttr> attrIs(const Name& name, const Ptr<VekType>& valueType, VekAttr* keyAttr,
                      const AttrFlags& flags, AttributeId id);
  /// Returns the descriptor that was removed, or null.
  Ptr<VekAttr> attrDel(const Name& name);

  /// Files a copy of this descriptor in the scope of a type that inherits the attribute.
  Ptr<VekAttr> copyFor(const Ptr<VekType>& heir) const;

  const String8& fwkKey() const { return name_; }

 private:
  friend struct HashMapVTable<VekAttr, String8>;

  Name name_;
  HashLink<VekAttr> vekLink_;
  AttributeId id_ = 0;
  VekType* owner_;
  VekType* valueType_ = nullptr;
  VekType* keyType_ = nullptr;
  const VekAttr* keyAttr_ = nullptr;
  AttrFlags flags_;
  VekAttrIntrospectionFlags introspectionFlags_ = VekAttrIntrospectionFlags::computed;
  Name keyName_;
  std::optional<U32> keyArgument_;
  std::vector<Name> argNames_;
  std::vector<Name> argTypes_;
  HashMap<VekAttr, String8, VekAttr> members_;
};

}  // namespace Vek

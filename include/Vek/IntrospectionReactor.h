// Where a library registers its namespace, types and attributes.
//
// Registration is nested: a namespace holds types, a type holds attributes, and each is closed
// before the next is opened. A call out of that order raises `InternalException`. The reactor can
// be used during static initialisation, and from within a registration.
#pragma once

#include <Vek/VekType.h>

#include <functional>
#include <vector>

namespace Vek {

class IntrospectionReactor : public PtrInterface {
 public:
  class NameSpace : public Entity {
   public:
    explicit NameSpace(const Name& name) : Entity(name) {
      referencesLeak();
      name.referencesLeak();
    }

    /// In the order of their registration.
    const std::vector<const VekType*>& types() const { return types_; }

   private:
    friend class IntrospectionReactor;

    std::vector<const VekType*> types_;
  };

  /// The process's reactor; never null.
  static Ptr<IntrospectionReactor> global();

  /// A library registers nothing while this is false. It is true unless a host supplies a test.
  bool isReady() const { return !readiness_ || readiness_(); }
  void readinessIs(std::function<bool()> test) { readiness_ = std::move(test); }

  /// The registered namespace of that name, or null.
  Ptr<const NameSpace> nameSpace(const Name& name) const { return findNameSpace(name); }

  void handleNameSpace(const char* name);
  void handleType(const Ptr<VekType>& type, const Ptr<const VekType>& base);
  /// Opens an attribute that the open type already lists.
  void handleAttr(const Ptr<VekAttr>& attribute);
  void handleAttrContextExit();
  /// Closes the open type, or else the open namespace.
  void handleScopeExit();

  /// Registers an attribute that creates no entity and has no parameters, in one step.
  Ptr<VekAttr> defNoninstantiatingAttr(const Ptr<VekType>& owner, const Name& name,
                                       const Ptr<VekType>& valueType, const Ptr<VekType>& keyType,
                                       const VekAttr::AttrFlags& flags,
                                       VekAttr::VekAttrIntrospectionFlags introspectionFlags,
                                       AttributeId id);

 private:
  NameSpace* findNameSpace(const Name& name) const;

  std::function<bool()> readiness_;
  std::vector<Ptr<NameSpace>> nameSpaces_;
  NameSpace* openNameSpace_ = nullptr;
  const VekType* openType_ = nullptr;
  const VekAttr* openAttr_ = nullptr;
};

}  // namespace Vek

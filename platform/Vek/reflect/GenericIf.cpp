/*
 * Supplies the parts of a generic wrapper that handle its type at run time: handing out the
 * wrapped value under a type check, translating between attribute names and identifiers, and
 * throwing the exceptions. The attribute operations here serve nothing; they check the request and
 * then throw.
 */
#include <Vek/GenericIf.h>
#include <Vek/Text.h>

namespace Vek {
namespace {

// Out of line, so that a lookup by name does not pay for building the message.
[[noreturn, gnu::cold, gnu::noinline]] void throwUnknownName(const VekType& type,
                                                             const String8& name) {
  throw UnknownAttrException(type.fullName() + ": expected the name of an attribute, given " + name,
                             name);
}

}  // namespace

void* GenericIf::voidPtrIs(const Ptr<const VekType>& type) const {
  // Types are compared by identity, since a void pointer gives the caller no later chance to
  // notice a wrong type.
  if (type != type_) {
    const String8 expected = type ? type->fullName() : String8("no type");
    throwTypeException(type_->name().view(), expected.view(), type_->fullName().view());
  }
  return value_;
}

void* GenericIf::contentAsOther(const VekType* type) const { return voidPtrIs(type); }

void GenericIf::refuseAs(const VekType* expected, const VekType* given) const {
  const String8 givenName = given ? given->fullName() : String8("nothing");
  // With no given type the expected one supplies the name, and type_ is not touched.
  throwTypeException((given ? type_ : expected)->name().view(), expected->fullName().view(),
                     givenName.view());
}

AttributeId GenericIf::attributeId(const String8& name) const {
  const VekAttr* attribute = type_->attrScope().rawAttr(name);
  if (!attribute) [[unlikely]] {
    throwUnknownName(*type_, name);
  }
  return attribute->id();
}

// Unlike attributeId this does not throw: an unknown identifier gives an empty name, which
// attributeString and nameOfKnown test for.
Name GenericIf::attributeName(AttributeId id) const {
  const Ptr<const VekAttr> attribute = type_->attrWithId(id);
  return attribute ? attribute->name() : Name();
}

String8 GenericIf::attributeString(AttributeId id) const {
  const String8 name = attributeName(id);
  // An attribute without a name still gets a readable label: identifier 7 becomes "attribute 7".
  return name.empty() ? format("attribute %d", id) : name;
}

Ptr<GenericIf> GenericIf::attributeOp(const AttributeOp& request, const Key& /*key*/,
                                      const Ptr<GenericIf>& /*value*/) {
  // The order decides which exception is seen: a refusal by requireAllowed comes before an unknown
  // identifier, and that before an operation that is not served.
  requireAllowed(request.op);
  throwOpNotSupportedException(nameOfKnown(request.id).view(), request.op);
}

GenericIf::AttributeIteratorConst GenericIf::attributeIteratorConst(AttributeId id) const {
  const Name name = nameOfKnown(id);
  throw OpNotSupportedException(name + " is no collection", name, OpId::opGet);
}

GenericIf::AttributeIteratorConst GenericIf::attributeIteratorKeyConst(AttributeId id,
                                                                       const Key& /*key*/) const {
  // The qualified call stays with this class's refusal, even if a derived class has its own
  // attributeIteratorConst, so a key is not silently ignored by a walk over the whole collection.
  return GenericIf::attributeIteratorConst(id);
}

Name GenericIf::nameOfKnown(AttributeId id) const {
  if (Name name = attributeName(id); !name.empty()) {
    return name;
  }
  throw UnknownAttrException(
      type_->fullName() + format(": expected the identifier of an attribute, given %d", id),
      type_->name());
}

// The exceptions thrown here and below take a message and, beside it, the bare text; for this one
// the two are the same.
void GenericIf::throwConstException(std::string_view text) {
  throw ConstException(String8(text), String8(text));
}

void GenericIf::throwBadIndexAttrException(std::string_view text) {
  throw BadIndexAttrException(String8(text) + " takes no key", String8(text));
}

void GenericIf::throwOpNotSupportedException(std::string_view text, OpId op) {
  throw OpNotSupportedException(String8(text) + format(" does not serve operation %d", op),
                                String8(text), op);
}

void GenericIf::throwTypeException(std::string_view text) {
  throw TypeException("missing or of the wrong type: " + String8(text), String8(text));
}

void GenericIf::throwTypeException(std::string_view text, std::string_view expected,
                                   std::string_view given) {
  throw TypeException("expected " + String8(expected) + ", given " + String8(given), String8(text));
}

void GenericIf::throwUnknownArgException(std::string_view text) {
  throw UnknownArgException("too many arguments for " + String8(text), String8(text));
}

void GenericIf::throwUnknownAttrException(std::string_view text) {
  throw UnknownAttrException("unknown attribute: " + String8(text), String8(text));
}

}  // namespace Vek

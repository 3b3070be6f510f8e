/*
 * Gives attribute iterators their value semantics and lets a wrapper work on iterators of its own
 * type. An iterator owns its cursor and copying clones it, so copies advance independently. The
 * attributeIterator_ methods pass the iterator through own, which throws if it is empty or of
 * another type, before they use its cursor.
 */
#include <Vek/GenericIf.h>

namespace Vek {

using Iterator = GenericIf::AttributeIteratorConst;

Iterator::AttributeIteratorConst(const Iterator& other)
    : wrapper_(other.wrapper_),
      id_(other.id_),
      cursor_(other.cursor_ ? other.cursor_->clone() : nullptr) {}

// The argument is a copy made before anything here changes, so a clone that throws leaves the
// target as it was, and self-assignment works.
Iterator& Iterator::operator=(Iterator other) noexcept {
  std::swap(wrapper_, other.wrapper_);
  std::swap(id_, other.id_);
  std::swap(cursor_, other.cursor_);
  return *this;
}

Iterator& Iterator::operator++() {
  if (*this) {
    cursor_->advance();
  }
  return *this;
}

GenericIf::AttributeIterator GenericIf::attributeIterator(AttributeId id) {
  return AttributeIterator(attributeIteratorConst(id));
}

GenericIf::AttributeIterator GenericIf::attributeIteratorKey(AttributeId id, const Key& key) {
  return AttributeIterator(attributeIteratorKeyConst(id, key));
}

const Iterator& GenericIf::own(const Iterator& at) const {
  // Types are compared rather than wrappers, so an iterator begun on one wrapper can be used
  // through another of the same type.
  if (!at.wrapper_ || at.wrapper_->type_ != type_) {
    const String8 expected = "an iterator of " + type_->fullName();
    const String8 given =
        at.wrapper_ ? "one of " + at.wrapper_->type_->fullName() : String8("an empty one");
    throwTypeException(type_->name().view(), expected.view(), given.view());
  }
  return at;
}

// A walk that began on a const wrapper yields nothing writable, whichever wrapper is asked.
Ptr<GenericIf> GenericIf::attributeIterator_iterObj(const Iterator& at) {
  return own(at) ? at.cursor_->element(isConst_ || at.wrapper_->isConst_) : nullptr;
}

Ptr<const GenericIf> GenericIf::attributeIterator_iterObj(const Iterator& at) const {
  return self().attributeIterator_iterObj(at);
}

GenericIf::Key GenericIf::attributeIterator_iterKey(const Iterator& at) const {
  return own(at).key();
}

void GenericIf::attributeIterator_iterInc(const Iterator& at) const {
  if (own(at)) {
    at.cursor_->advance();
  }
}

bool GenericIf::attributeIterator_nonNull(const Iterator& at) const {
  return static_cast<bool>(own(at));
}

std::unique_ptr<GenericIf::Cursor> GenericIf::attributeIterator_iterClone(
    const Iterator& at) const {
  return own(at).cursor_ ? at.cursor_->clone() : nullptr;
}

void GenericIf::attributeIterator_iterDel(const Iterator& at) const { own(at).cursor_.reset(); }

}  // namespace Vek

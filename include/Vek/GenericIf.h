// A reflective wrapper: a value or an entity whose attributes are reached by name or identifier.
//
// The wrapper of a value holds a copy; the wrapper of an entity holds the entity itself, and a
// change through it takes the same road as any other. Keys, values and results are wrappers too.
// They must have exactly the expected type, for nothing is converted. An empty reference stands
// for no key, no value, no result and the null entity. Misuse raises a `GenericIfException`.
//
// A const wrapper refuses changes, and what it returns is const; an enumeration's changes nothing
// whatever it is asked, and answers with a writable copy. `<Vek/Reflection.h>` has an example.
#pragma once

#include <Vek/Builtin.h>
#include <Vek/GenericIfException.h>
#include <Vek/Notifiee.h>
#include <Vek/VekType.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

namespace Vek {

class ActivityConfig;

class GenericIf : public PtrInterface::NotifieeConst {
 public:
  struct AttributeOp {
    enum OpId : S32 {
      opGet = 0,      ///< also calls a function, with its argument list as the key
      opCount = 1,    ///< of a collection's members
      opVersion = 2,  ///< advances when a collection gains or loses a member
      opContains = 3,
      opEqual = 100,  ///< on identifier 0 of a value, with the other value as the key
      opSet = 0x80,   ///< also finds or creates a child, with its argument list as the value
      opDel = 0x81,
      opEnq = 0x82,
      opDeq = 0x83,
    };

    AttributeId id;
    OpId op;
  };
  using OpId = AttributeOp::OpId;
  using Key = Ptr<const GenericIf>;

  /// Arguments, matched by position.
  class List : public std::vector<Ptr<GenericIf>> {
   public:
    using vector::vector;
    static VekType* _fwkType();
  };
  class List_;

  /// Where a result of that type may be put in place of being wrapped.
  struct Sink {
    const VekType* type;
    void* value;
    bool isFilled = false;
  };

  class Cursor;
  class AttributeIteratorConst;
  class AttributeIterator;

  /// Hears that an attribute has changed. For a collection the key is that of the member; if it is
  /// empty, any member may have changed.
  using Listener = std::function<void(GenericIf& wrapper, AttributeId id, const Key& key)>;

  const VekType* type() const { return type_; }
  bool isConst() const { return isConst_; }
  /// The text form. `type()->fromText` reads it back, except for a number that names no enumerator,
  /// an entity that is not filed under `Dir::root()`, and a list.
  virtual String8 strRep() const = 0;
  /// Another wrapper of the same value or entity, as const as this one. Nothing else is copied.
  virtual Ptr<GenericIf> clone() = 0;
  Ptr<const GenericIf> clone() const { return self().clone(); }

  /// The address of the value or entity, which is null for no entity. Raises `TypeException` if
  /// it cannot be taken as that type.
  virtual void* voidPtrIs(const Ptr<const VekType>& type) const;
  /// The same; quick for a value.
  void* contentAs(const VekType* type) const {
    return type == type_ && value_ ? value_ : contentAsOther(type);
  }
  /// A copy of the value; if `T` is a `Ptr`, the entity.
  template <class T>
  T as() const;

  /// Raises `UnknownAttrException` if the type has no attribute of that name.
  virtual AttributeId attributeId(const String8& name) const;
  String8 attributeString(AttributeId id) const;

  /// The one operation on attributes. The short forms below spell out its uses.
  virtual Ptr<GenericIf> attributeOp(const AttributeOp& request, const Key& key,
                                     const Ptr<GenericIf>& value);

  // `Attr` is a name or an identifier. A `String8` that is kept is looked up faster than a literal.
  template <class Attr>
  Ptr<GenericIf> get(const Attr& attr, const Key& key = nullptr) const {
    return self().attributeOp({idOf(attr), OpId::opGet}, key, nullptr);
  }
  /// As `get(attr, key)->as<T>()`, but an entity's attribute is read without making a wrapper.
  template <class T, class Attr>
  requires(!isPtr<T>) T getAs(const Attr& attr, const Key& key = nullptr)
  const;
  template <class Attr>
  Ptr<GenericIf> call(const Attr& attr, List arguments = {}) const {
    return get(attr, wrapList(std::move(arguments)));
  }
  template <class Attr>
  U32 count(const Attr& attr) const {
    return self().attributeOp({idOf(attr), OpId::opCount}, nullptr, nullptr)->template as<U32>();
  }
  template <class Attr>
  bool contains(const Attr& attr, const Key& key) const {
    return self().attributeOp({idOf(attr), OpId::opContains}, key, nullptr)->template as<bool>();
  }
  template <class Attr>
  void set(const Attr& attr, const Ptr<GenericIf>& value) {
    attributeOp({idOf(attr), OpId::opSet}, nullptr, value);
  }
  template <class Attr>
  void set(const Attr& attr, const Key& key, const Ptr<GenericIf>& value) {
    attributeOp({idOf(attr), OpId::opSet}, key, value);
  }
  /// Finds or creates the child that has these constructor arguments.
  template <class Attr>
  Ptr<GenericIf> childIs(const Attr& attr, List arguments) {
    return attributeOp({idOf(attr), OpId::opSet}, nullptr, wrapList(std::move(arguments)));
  }
  /// `del` and `deq` return what they removed.
  template <class Attr>
  Ptr<GenericIf> del(const Attr& attr, const Key& key = nullptr) {
    return attributeOp({idOf(attr), OpId::opDel}, key, nullptr);
  }
  template <class Attr>
  void enq(const Attr& attr, const Ptr<GenericIf>& value) {
    attributeOp({idOf(attr), OpId::opEnq}, nullptr, value);
  }
  template <class Attr>
  Ptr<GenericIf> deq(const Attr& attr) {
    return attributeOp({idOf(attr), OpId::opDeq}, nullptr, nullptr);
  }
  /// For `for (auto& member : wrapper->walk("intfConfig"))`.
  template <class Attr>
  AttributeIterator walk(const Attr& attr);

  /// Walks a collection from its first member.
  virtual AttributeIteratorConst attributeIteratorConst(AttributeId id) const;
  /// Walks from the member of that key; if there is none, the walk is empty.
  virtual AttributeIteratorConst attributeIteratorKeyConst(AttributeId id, const Key& key) const;
  AttributeIterator attributeIterator(AttributeId id);
  AttributeIterator attributeIteratorKey(AttributeId id, const Key& key);

  // The steps of a walk, which an iterator also offers itself. They raise `TypeException` for an
  // iterator that a wrapper of another type made. At the end there is no element and no key, and
  // advancing does nothing.
  Ptr<GenericIf> attributeIterator_iterObj(const AttributeIteratorConst& at);
  Ptr<const GenericIf> attributeIterator_iterObj(const AttributeIteratorConst& at) const;
  Key attributeIterator_iterKey(const AttributeIteratorConst& at) const;
  void attributeIterator_iterInc(const AttributeIteratorConst& at) const;
  bool attributeIterator_nonNull(const AttributeIteratorConst& at) const;
  std::unique_ptr<Cursor> attributeIterator_iterClone(const AttributeIteratorConst& at) const;
  void attributeIterator_iterDel(const AttributeIteratorConst& at) const;

  /// Replaces the listener. Only an entity changes, so a value's listener is never called.
  virtual void listenerIs(Listener /*listener*/) {}  // NOLINT(performance-unnecessary-value-param)
  /// Defers the reports of changes until the activity is run. With null, the default, they are made
  /// at once, and so are those that were waiting.
  virtual void activityConfigIs(const Ptr<ActivityConfig>& /*activity*/) {}
  /// The reports themselves, which call the listener.
  virtual void onAttribute(AttributeId /*id*/) {}
  virtual void onAttribute(AttributeId /*id*/, const Key& /*key*/) {}

  static Ptr<GenericIf> wrapList(List list);
  /// Raises `TypeException` unless the wrapper holds a list.
  static const List& listIn(const GenericIf* wrapper);

  [[noreturn]] static void throwConstException(std::string_view text);
  [[noreturn]] static void throwBadIndexAttrException(std::string_view text);
  [[noreturn]] static void throwOpNotSupportedException(std::string_view text, OpId op);
  [[noreturn]] static void throwTypeException(std::string_view text);
  /// The same, with a message that names what was expected and what was given.
  [[noreturn]] static void throwTypeException(std::string_view text, std::string_view expected,
                                              std::string_view given);
  [[noreturn]] static void throwUnknownArgException(std::string_view text);
  [[noreturn]] static void throwUnknownAttrException(std::string_view text);

 protected:
  /// `value` is where the derived class keeps its value, if it has one.
  GenericIf(const VekType* type, bool isConst, void* value = nullptr)
      : isConst_(isConst), type_(type), value_(value) {}

  /// `opGet`, which may fill the sink and return nothing.
  virtual Ptr<GenericIf> getInto(Sink& /*sink*/, AttributeId id, const Key& key) {
    return attributeOp({id, OpId::opGet}, key, nullptr);
  }

  /// Empty if the identifier is that of no attribute.
  virtual Name attributeName(AttributeId id) const;

  void requireAllowed(OpId op) const {
    if (op >= OpId::opSet && isConst_) [[unlikely]] {
      throwConstException("attempting to modify a const instance");
    }
  }

 private:
  // It is the const flag that guards the content, and not the constness of the wrapper object.
  GenericIf& self() const { return const_cast<GenericIf&>(*this); }

  static AttributeId idOf(AttributeId id) { return id; }
  AttributeId idOf(const String8& name) const { return attributeId(name); }
  void* contentAsOther(const VekType* type) const;
  /// Raises the type error of `as` and `getAs`, which was given `given`, or nothing if null.
  [[noreturn]] void refuseAs(const VekType* expected, const VekType* given) const;
  Name nameOfKnown(AttributeId id) const;
  const AttributeIteratorConst& own(const AttributeIteratorConst& at) const;

  bool isConst_;
  const VekType* type_;
  void* value_;
};

/// A place in a collection. It holds the member that it stands on and that member's entity.
class GenericIf::Cursor {
 public:
  virtual ~Cursor() = default;

  virtual bool isAtEnd() const = 0;
  virtual std::unique_ptr<Cursor> clone() const = 0;
  // These three are not called at the end.
  virtual void advance() = 0;
  virtual Key key() const = 0;
  virtual Ptr<GenericIf> element(bool isConst) const = 0;
};

/// A walk. It visits each member once, whatever is added or removed meanwhile, and is its own
/// range.
class GenericIf::AttributeIteratorConst {
 public:
  AttributeIteratorConst() = default;
  /// Without a cursor the walk is empty.
  AttributeIteratorConst(Ptr<const GenericIf> wrapper, AttributeId id,
                         std::unique_ptr<Cursor> cursor)
      : wrapper_(std::move(wrapper)), id_(id), cursor_(std::move(cursor)) {}
  AttributeIteratorConst(const AttributeIteratorConst& other);
  AttributeIteratorConst(AttributeIteratorConst&&) noexcept = default;
  AttributeIteratorConst& operator=(AttributeIteratorConst other) noexcept;

  AttributeId id() const { return id_; }
  /// False at the end.
  explicit operator bool() const { return cursor_ && !cursor_->isAtEnd(); }
  /// Always const.
  Key key() const { return *this ? cursor_->key() : nullptr; }
  /// As const as the wrapper.
  Ptr<const GenericIf> obj() const { return element(); }
  AttributeIteratorConst& operator++();

  const AttributeIteratorConst& operator*() const { return *this; }
  AttributeIteratorConst begin() const { return *this; }
  static std::default_sentinel_t end() { return {}; }
  bool operator==(std::default_sentinel_t /*end*/) const { return !*this; }

 protected:
  Ptr<GenericIf> element() const { return *this ? cursor_->element(wrapper_->isConst()) : nullptr; }

 private:
  friend class GenericIf;

  Ptr<const GenericIf> wrapper_;
  AttributeId id_ = 0;
  mutable std::unique_ptr<Cursor> cursor_;
};

class GenericIf::AttributeIterator : public AttributeIteratorConst {
 public:
  explicit AttributeIterator(AttributeIteratorConst at) : AttributeIteratorConst(std::move(at)) {}

  Ptr<GenericIf> obj() const { return element(); }
  const AttributeIterator& operator*() const { return *this; }
  AttributeIterator begin() const { return *this; }
};

template <class Attr>
GenericIf::AttributeIterator GenericIf::walk(const Attr& attr) {
  return attributeIterator(idOf(attr));
}

template <class T, class Attr>
requires(!isPtr<T>) T GenericIf::getAs(const Attr& attr, const Key& key)
const {
  const AttributeId id = idOf(attr);
  T value{};
  Sink sink = {typeOf<T>(), &value};
  const Ptr<GenericIf> result = self().getInto(sink, id, key);
  if (sink.isFilled) [[likely]] {
    return value;
  }
  if (!result) {
    refuseAs(sink.type, nullptr);
  }
  return result->as<T>();
}

template <class T>
T GenericIf::as() const {
  void* content = contentAs(typeOf<T>());
  if constexpr (isPtr<T>) {
    // A class that has no descriptor of its own passes the test above as its base.
    T entity = dynamic_cast<decltype(T().ptr())>(static_cast<Entity*>(content));
    if (content && !entity) {
      refuseAs(typeOf<T>(), static_cast<Entity*>(content)->fwkType());
    }
    return entity;
  } else {
    if (!content) [[unlikely]] {
      refuseAs(typeOf<T>(), type_);
    }
    return *static_cast<const T*>(content);
  }
}

/// A wrapper of a copy of the value, or of the entity that a `Ptr` refers to. The wrapper of a
/// const entity is const, and that of null is an empty reference.
template <class T>
Ptr<GenericIf> wrap(const T& value, bool isConst = false) {
  if constexpr (!isPtr<T>) {
    return typeOf<T>()->genericIf(static_cast<const void*>(&value), isConst);
  } else if constexpr (std::is_convertible_v<T, Ptr<PtrInterface>>) {
    return VekType::genericIf(static_cast<PtrInterface*>(value.ptr()), isConst);
  } else {
    return VekType::genericIf(value.ptr());
  }
}

}  // namespace Vek

// The wrappers of the entities, their observers, and the descriptors' factories for them.
#include <Ptp/Model/TypeList.h>
#include <Ptp/Model/Wrappers.h>
#include <Vek/EntityText.h>
#include <Vek/ForwardingObserver.h>

#include "reflect/Cursor.h"
#include "reflect/Handlers.h"

namespace Ptp::Reflect {

using Report = Vek::GenericIfEntity::Report;

// The order of the tests decides: a window is hidden whatever else its row has, and a collection
// reports as one even if it also has a callback. A row with neither a key nor a callback reports
// nothing.
template <class Row>
constexpr Report reportOfRow() {
  if constexpr (Row::kind == Kind::window) {
    return Report::hidden;
  } else if constexpr (Collection<Row>) {
    return Report::collection;
  } else if constexpr (requires { Row::callback; }) {
    return Report::scalar;
  } else {
    return Report::none;
  }
}

template <class... Row>
std::span<const Report> reportsOf(Model::RowList<Row...> /*rows*/) {
  static constexpr std::array reports = {reportOfRow<Row>()...};
  return reports;
}

template <class E>
class Forwarder : public Vek::ForwardingObserver<typename E::Notifiee, Vek::GenericIfEntity> {
 public:
  using Forwarder::ForwardingObserver::ForwardingObserver;

  template <class... Key>
  [[gnu::noinline]] void changed(Vek::AttributeId id, const Key&... key) {
    // The Ptr holds the wrapper while the change is passed on, since what runs meanwhile may
    // release other references to it. Without a wrapper the change is dropped.
    if (const Ptr<Vek::GenericIfEntity> wrapper = this->vekReactorAdapter()) {
      wrapper->changed(id, key...);
    }
  }
};

}  // namespace Ptp::Reflect

namespace Ptp::Model {

using Vek::GenericIf;
using Vek::Ptr;

template <class E>
class EntityWrapper<E>::GenericIf_Adapter_ final
    : public E::template Callbacks<Reflect::Forwarder<E>> {
 public:
  GenericIf_Adapter_(const E* entity, EntityWrapper* wrapper)
      : E::template Callbacks<Reflect::Forwarder<E>>(entity, wrapper) {}

  static Ptr<GenericIf_Adapter_> GenericIf_Adapter_Is(const Ptr<E>& entity,
                                                      const Ptr<EntityWrapper>& wrapper) {
    return Vek::make<GenericIf_Adapter_>(entity.ptr(), wrapper.ptr());
  }
};

template <class E>
EntityWrapper<E>::EntityWrapper(const Ptr<E>& entity, bool isConst)
    : EntityWrapper(entity, isConst, Lazily()) {
  // The delegated constructor has finished here, so virtual calls made by observe() reach this
  // class, and if it throws, the destructor still runs.
  this->observe();
}

template <class E>
EntityWrapper<E>::EntityWrapper(const Ptr<E>& entity, bool isConst, Lazily /*tag*/)
    : E::template Callbacks<Vek::GenericIfEntity>(E::_fwkType(), entity.ptr(), isConst,
                                                  Reflect::reportsOf(typename E::Attr::Rows())) {}

template <class E>
EntityWrapper<E>::~EntityWrapper() {
  // The observer is counted by itself and was built with this wrapper's address, so it has to be
  // detached before the wrapper goes. A wrapper made with Lazily may have none.
  if (this->genericIfAdapter()) {
    this->genericIfAdapter()->cutOff();
  }
}

template <class E>
Ptr<Vek::Entity::NotifieeConst> EntityWrapper<E>::newObserver() {
  return GenericIf_Adapter_::GenericIf_Adapter_Is(obj(), this);
}

template <class E>
Ptr<GenericIf> EntityWrapper<E>::genericIfListConstructor(const Key& list) {
  // All arguments are taken, and the end of the list is checked, before the entity is made: for a
  // constructor of two arguments, a list of one raises the error for the second, and a list of
  // three that for a surplus. Null entities are let through to the constructor.
  const auto arguments = Reflect::takeArguments(list.ptr(), ArgumentsOf<E>(), E::Attr::shortName,
                                                {E::Attr::fullName}, Reflect::Null::legal);
  return Vek::wrap(
      std::apply([](const auto&... argument) { return Vek::make<E>(argument...); }, arguments));
}

template <class E>
Ptr<GenericIf> EntityWrapper<E>::attributeOp(const GenericIf::AttributeOp& request, const Key& key,
                                             const Ptr<GenericIf>& value) {
  this->requireAllowed(request.op);
  if (const auto serve = Reflect::handlerOf<E>(typename E::Attr::Rows(), request.id)) [[likely]] {
    return serve({obj(), key.ptr(), value.ptr(), request.op, this->isConst()});
  }
  return Vek::GenericIfEntity::attributeOp(request, key, value);
}

template <class E>
Ptr<GenericIf> EntityWrapper<E>::getInto(GenericIf::Sink& sink, Vek::AttributeId id,
                                         const Key& key) {
  if (const auto serve = Reflect::handlerOf<E>(typename E::Attr::Rows(), id)) [[likely]] {
    return serve({obj(), key.ptr(), nullptr, Reflect::Op::opGet, this->isConst(), &sink});
  }
  return GenericIf::getInto(sink, id, key);
}

template <class E>
auto EntityWrapper<E>::attributeIteratorConst(Vek::AttributeId id) const -> Iterator {
  if (const auto newCursor = Reflect::cursorFactoryOf<E>(id)) {
    return {this, id, newCursor(obj(), nullptr)};
  }
  return GenericIf::attributeIteratorConst(id);
}

template <class E>
auto EntityWrapper<E>::attributeIteratorKeyConst(Vek::AttributeId id, const Key& key) const
    -> Iterator {
  if (const auto newCursor = Reflect::cursorFactoryOf<E>(id)) {
    // The address of the key is passed, so that even an empty key counts as one and goes through
    // takeKey(); a null address would start on the first member.
    return {this, id, newCursor(obj(), &key)};
  }
  return GenericIf::attributeIteratorKeyConst(id, key);
}

template <class E>
Ptr<GenericIf> EntityDescriptor<E>::genericIf(const GenericIf* list, bool /*isConst*/) const {
  return EntityWrapper<E>::genericIfListConstructor(list);
}

template <class E>
Ptr<GenericIf> EntityDescriptor<E>::genericIf(const Vek::String8& text, bool isConst) const {
  // The temporary Ptr lives to the end of the statement, and so holds the entity that was read
  // until the wrapper has been made.
  return genericIf_(Vek::strepToValue<Ptr<E>>(text).ptr(), isConst);
}

template <class E>
Ptr<GenericIf> EntityDescriptor<E>::genericIf_(PtrInterface* object, bool isConst) const {
  // The cast gives null for a null object or one of another type. The wrapper is then made without
  // an entity, and Request::object() raises the error on use.
  return Vek::make<EntityWrapper<E>>(dynamic_cast<E*>(object), isConst,
                                     typename EntityWrapper<E>::Lazily());
}

// The factories are named one by one, because the descriptor class as a whole is instantiated in
// registry/Descriptors.cpp, where its newEntity() is defined.
#define PTP_INSTANTIATE(Type)                                                                 \
  template class EntityWrapper<Type>;                                                         \
  template Ptr<GenericIf> EntityDescriptor<Type>::genericIf(const GenericIf*, bool) const;    \
  template Ptr<GenericIf> EntityDescriptor<Type>::genericIf(const Vek::String8&, bool) const; \
  template Ptr<GenericIf> EntityDescriptor<Type>::genericIf_(Vek::PtrInterface*, bool) const;
PTP_ENTITIES(PTP_INSTANTIATE)

}  // namespace Ptp::Model

// Serves a request on one attribute: one handler for each kind of row.
//
// A handler makes all its checks and copies its key and value before it touches the object. A
// change runs observers, which may release the wrapper, the arguments and the entity, so a handler
// that has anything to do afterwards holds the entity itself. None of them knows the wrapper.
#pragma once

#include <Ptp/Model/Descriptors.h>

#include "reflect/Arguments.h"

namespace Ptp::Reflect {

using Model::Kind;
using Op = GenericIf::OpId;

// A null result with isFilled set means that the answer is in the sink. The type has to match
// exactly; otherwise the sink stays as it was and the answer is wrapped. Entities are wrapped in
// either case.
template <class T>
Ptr<GenericIf> wrapOrPut(const T& result, bool isConst, GenericIf::Sink* sink) {
  if constexpr (!Vek::isPtr<T>) {
    if (sink && sink->type == Vek::typeOf<T>()) {
      *static_cast<T*>(sink->value) = result;
      sink->isFilled = true;
      return nullptr;
    }
  }
  return Vek::wrap(result, isConst);
}

// The wrappers build it by position, in braces, so the order of the fields matters. The pointers
// do not own what they point to.
template <class Owner>
struct Request {
  Owner* held;  ///< null in a wrapper without an entity
  // For a function this is the list of its arguments.
  const GenericIf* key;
  // For a set on a child or on a collection of children this is the list of the child's
  // constructor arguments.
  const GenericIf* value;
  Op op;
  bool isConst;
  GenericIf::Sink* sink = nullptr;

  Owner& object() const {
    if (!held) [[unlikely]] {
      GenericIf::throwTypeException(Owner::Attr::shortName);
    }
    return *held;
  }
  // Used as a temporary in a call, it holds the entity to the end of the statement, including the
  // wrapping of the result. Raises as object() does if there is no entity.
  Ptr<Owner> hold() const { return &object(); }

  void requireNoKey(const Place& place) const {
    if (key) [[unlikely]] {
      refuseKey(place, place.attribute, key);
    }
  }
  [[noreturn]] void refuse(const Place& place, std::string_view served) const {
    refuseOp(place, place.attribute, op, served);
  }

  template <class T>
  Ptr<GenericIf> answer(const T& result) const {
    return wrapOrPut(result, isConst, sink);
  }
};

template <class Row>
using RequestOn = Request<typename Row::Owner>;

template <class Row>
concept Collection = requires {
  typename Row::Key;
};

/// The attribute of a row, and its key, as the messages name them.
template <class Row>
inline constexpr Place placeOfRow = {Row::Owner::Attr::fullName, Row::name};
template <class Row>
inline constexpr Place placeOfKey = {Row::Owner::Attr::fullName, Row::name, "key"};

template <Collection Row>
typename Row::Key takeKey(const GenericIf* key) {
  return take<typename Row::Key>(key, Row::kind == Kind::children ? "intf" : "vek_index",
                                 placeOfKey<Row>);
}

constexpr std::string_view servedByCollections =
    "opGet, opCount, opVersion, opContains, opSet or opDel";
constexpr std::string_view servedByQueues =
    "opGet, opCount, opVersion, opContains, opSet, opDel, opEnq or opDeq";

/// Any attribute that has one value, whether or not it can be set.
template <class Row>
Ptr<GenericIf> serveScalar(const RequestOn<Row>& request) {
  request.requireNoKey(placeOfRow<Row>);
  if (request.op == Op::opGet) {
    if constexpr (Row::kind == Kind::constant) {
      // Read from the row alone, so it is answered even without an entity.
      return request.answer(Row::constant);
    } else {
      return request.answer(Row::get(request.object()));
    }
  }
  // Whether a row can be set is decided at compile time by its having a set. The last refusal of
  // this handler is then reached only for rows without one.
  if constexpr (requires { &Row::set; }) {
    if (request.op == Op::opSet) {
      const auto value = take<typename Row::Value>(request.value, Row::name, placeOfRow<Row>);
      Row::set(request.object(), value);
      return nullptr;
    }
    request.refuse(placeOfRow<Row>, "opGet or opSet");
  }
  request.refuse(placeOfRow<Row>, "opGet");
}

template <class Row>
Ptr<GenericIf> serveFunction(const RequestOn<Row>& request) {
  if (request.op != Op::opGet) {
    request.refuse(placeOfRow<Row>, "opGet");
  }
  const auto call = [&](const auto&... argument) {
    if constexpr (std::is_member_function_pointer_v<decltype(Row::function)>) {
      // The entity is asked for only here, after the arguments were taken, so a faulty argument is
      // reported before a missing entity, and a function that is no member needs no entity.
      return (request.object().*Row::function)(argument...);
    } else {
      return Row::function(argument...);
    }
  };
  const auto arguments =
      takeArguments(request.key, ParametersOf<Row>(), Row::name, placeOfRow<Row>, Null::refused);
  if constexpr (std::is_void_v<typename Row::Value>) {
    std::apply(call, arguments);
    return nullptr;
  } else {
    return request.answer(std::apply(call, arguments));
  }
}

template <class Row>
Ptr<GenericIf> findOrCreateChild(const RequestOn<Row>& request) {
  const auto arguments =
      takeArguments(request.value, Model::ArgumentsOf<typename Row::Target>(), Row::name,
                    placeOfRow<Row>, Null::refused, " of the child to find or make");
  return request.answer(Row::set(*request.hold(), std::get<0>(arguments)));
}

template <class Row>
Ptr<GenericIf> serveChild(const RequestOn<Row>& request) {
  request.requireNoKey(placeOfRow<Row>);
  switch (request.op) {
    case Op::opGet:
      return request.answer(Row::get(request.object()));
    case Op::opSet:
      return findOrCreateChild<Row>(request);
    case Op::opDel:
      return request.answer(Row::del(*request.hold()));
    default:
      request.refuse(placeOfRow<Row>, "opGet, opSet or opDel");
  }
}

template <class Row>
Ptr<GenericIf> setMember(const RequestOn<Row>& request) {
  if constexpr (Row::kind == Kind::children) {
    // The arguments in the value take the place of a key, so one given as well is refused.
    request.requireNoKey(placeOfRow<Row>);
    return findOrCreateChild<Row>(request);
  } else {
    // The key is read first, so its error wins if both are wrong. Both are copies by the time set
    // runs the observers.
    const auto key = takeKey<Row>(request.key);
    const auto value = take<typename Row::Value>(request.value, Row::name, placeOfRow<Row>);
    Row::set(*request.hold(), key, value);
    return nullptr;
  }
}

template <class Row>
Ptr<GenericIf> serveCollection(const RequestOn<Row>& request) {
  switch (request.op) {
    case Op::opGet: {
      const auto key = takeKey<Row>(request.key);
      return request.answer(Row::get(request.object(), key));
    }
    case Op::opCount:
      return request.answer(Row::members(request.object()).size());
    case Op::opVersion:
      return request.answer(Row::members(request.object()).version());
    case Op::opContains: {
      const auto key = takeKey<Row>(request.key);
      return request.answer(Row::members(request.object()).find(key) != nullptr);
    }
    case Op::opSet:
      return setMember<Row>(request);
    case Op::opDel: {
      const auto key = takeKey<Row>(request.key);
      return request.answer(Row::del(*request.hold(), key));
    }
    default:
      // serveQueue() passes on what it does not serve itself, so a queue's refusal ends up here
      // and has to name opEnq and opDeq too.
      if constexpr (Row::kind == Kind::queue) {
        request.refuse(placeOfRow<Row>, servedByQueues);
      } else {
        request.refuse(placeOfRow<Row>, servedByCollections);
      }
  }
}

template <class Row>
Ptr<GenericIf> serveQueue(const RequestOn<Row>& request) {
  switch (request.op) {
    case Op::opEnq: {
      const auto value = take<typename Row::Value>(request.value, Row::name, placeOfRow<Row>);
      Row::enq(*request.hold(), value);
      return nullptr;
    }
    case Op::opDeq:
      return request.answer(Row::deq(*request.hold()));
    default:
      return serveCollection<Row>(request);
  }
}

template <class Owner>
using Handler = Ptr<GenericIf> (*)(const Request<Owner>& request);

/// Null for a window, which reflection does not show.
template <class Row>
constexpr Handler<typename Row::Owner> handlerOfRow() {
  if constexpr (Row::kind == Kind::window) {
    return nullptr;
  } else if constexpr (Row::kind == Kind::function) {
    return &serveFunction<Row>;
  } else if constexpr (Row::kind == Kind::child) {
    return &serveChild<Row>;
  } else if constexpr (Row::kind == Kind::queue) {
    // Has to come before the test for a collection, which a queue passes too; in the other order
    // opEnq and opDeq would be refused.
    return &serveQueue<Row>;
  } else if constexpr (Collection<Row>) {
    return &serveCollection<Row>;
  } else {
    return &serveScalar<Row>;
  }
}

/// The handler of the identifier, or null.
template <class Owner, class... Row>
Handler<Owner> handlerOf(Model::RowList<Row...> rows, Vek::AttributeId id) {
  // Entry n belongs to row n, so the identifiers must be consecutive in the order of the rows.
  // Only a key row stands apart: it has to be the last, and is found by fwkKey.
  static constexpr std::array<Handler<Owner>, sizeof...(Row)> handlers = {handlerOfRow<Row>()...};
  constexpr bool endsWithKey = ((Row::kind == Kind::key) || ...);
  // Unsigned, so one comparison covers both ends. With a first identifier of 10 and four rows, the
  // last a key, 12 gives 2 and is served, 13 gives 3 and fails the test for less than 3, and 9
  // wraps round to a huge number and fails too.
  const U32 index = static_cast<U32>(id) - Model::FirstRow<decltype(rows)>::id;
  if (index < handlers.size() - (endsWithKey ? 1 : 0)) [[likely]] {
    // Null for a window, so the wrapper treats it like an identifier that has no row.
    return handlers[index];
  }
  return endsWithKey && id == Vek::AttributeIds::fwkKey ? handlers.back() : nullptr;
}

}  // namespace Ptp::Reflect

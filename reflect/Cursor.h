// Walks a queue, a map or a collection of children.
#pragma once

#include <memory>

#include "reflect/Handlers.h"

namespace Ptp::Reflect {

template <class Row>
class Cursor final : public GenericIf::Cursor {
 public:
  using Owner = typename Row::Owner;

  Cursor(const Owner& entity, typename Row::Member* member)
      : entity_(&entity), at_(Row::members(entity), member) {}

  bool isAtEnd() const override { return !at_; }
  std::unique_ptr<GenericIf::Cursor> clone() const override {
    return std::make_unique<Cursor>(*this);
  }
  void advance() override { ++at_; }
  GenericIf::Key key() const override { return Vek::wrap(at_->fwkKey(), true); }
  Ptr<GenericIf> element(bool isConst) const override {
    if constexpr (Row::kind == Kind::children) {
      return Vek::wrap(at_.ptr(), isConst);
    } else {
      return Vek::wrap(at_->value(), isConst);
    }
  }

 private:
  Ptr<const Owner> entity_;  // the wrapper may be given another
  typename Row::Iterator at_;
};

/// Stands on the member of `*key`, or without a key on the first. Null if there is no entity.
template <class Row>
std::unique_ptr<GenericIf::Cursor> newCursor(const typename Row::Owner* entity,
                                             const GenericIf::Key* key) {
  if (!key) {
    return entity ? std::make_unique<Cursor<Row>>(*entity, Row::members(*entity).first()) : nullptr;
  }
  const auto start = takeKey<Row>(key->ptr());
  return entity ? std::make_unique<Cursor<Row>>(*entity, Row::members(*entity).find(start))
                : nullptr;
}

template <class Owner>
using CursorFactory = std::unique_ptr<GenericIf::Cursor> (*)(const Owner*, const GenericIf::Key*);

/// Null unless the identifier is that of a collection.
template <class Owner>
CursorFactory<Owner> cursorFactoryOf(Vek::AttributeId id) {
  CursorFactory<Owner> found = nullptr;
  Model::forEachRow(typename Owner::Attr::Rows(), [&]<class Row>(Row) {
    if constexpr (Collection<Row>) {
      found = id == Row::id ? &newCursor<Row> : found;
    }
  });
  return found;
}

}  // namespace Ptp::Reflect

// The text form of the value types, printed and parsed from their tables.
#include <Ptp/Constants.h>
#include <Ptp/Model/TypeList.h>
#include <Ptp/Values.h>
#include <Vek/Exception.h>
#include <Vek/Text.h>

#include <algorithm>
#include <array>
#include <span>

namespace Ptp {
namespace {

using Vek::String8;
using Iterator = String8::IteratorConst;

/// What the form "Value('Ptp::Type', ** {'field': strep, ...})" needs to know of a type.
struct ValueForm {
  // These are views, so whatever they refer to must outlive the form.
  std::string_view shortName;
  std::string_view fullName;
  std::span<const std::string_view> fields;
};

template <class T, class... Field>
ValueForm valueFormOf(Model::RowList<Field...> /*fields*/) {
  // Static because the returned form keeps a span over this array, which would dangle if the array
  // were local to the call.
  static constexpr auto fields = Model::names(Field::name...);
  return {T::Attr::shortName, T::Attr::fullName, fields};
}

// Fields "a" and "b" of "Ptp::T" with streps 1 and 2 give "Value('Ptp::T', ** {'a': 1, 'b': 2})".
// `streps` must be in the order of `form.fields` and no longer than it.
String8 printValueForm(const ValueForm& form, std::span<const String8> streps) {
  std::string text = "Value('";
  text.append(form.fullName).append("', ** {");
  for (std::size_t i = 0; i < streps.size(); ++i) {
    text.append(i == 0 ? "'" : ", '").append(form.fields[i]).append("': ").append(streps[i].view());
  }
  return text.append("})");
}

template <class T, class... Field>
String8 print(const T& value, Model::RowList<Field...> fields) {
  using Ptp::valueToStrep;
  using Vek::valueToStrep;
  // The braces evaluate the fields in table order, which `printValueForm` relies on to pair names
  // with values.
  const std::array<String8, sizeof...(Field)> streps = {valueToStrep(Field::get(value))...};
  if constexpr (sizeof...(Field) == 0) {
    return {};
  } else if constexpr (sizeof...(Field) == 1) {
    // A type with one field prints as that field alone, without the Value form; `parse` makes the
    // same distinction.
    return streps.front();
  } else {
    return printValueForm(valueFormOf<T>(fields), streps);
  }
}

/// Reads a Value form up to each field's value, which the caller reads.
class ValueFormReader {
 public:
  // Consumes everything up to the opening brace. The position is held by reference, so the reader
  // and the code that parses the field values advance the same iterator.
  ValueFormReader(const ValueForm& form, Iterator& position, Iterator end)
      : form_(form), position_(position), end_(end) {
    need(" Value");
    need(" (");
    need(std::string(" '").append(form_.fullName).append("'"));
    need(" ,");
    need(" **");
    need(" {");
  }

  /// The name of the field whose value comes next; empty once the whole form is read.
  std::string_view nextField() {
    need(" ");
    // Must come before the dereference below, as the text may stop inside the form.
    if (position_ == end_) {
      Vek::throwRangeException("premature end of value type " + String8(form_.shortName));
    }
    if (*position_ == '}') {
      need("} ");
      need(") ");
      return {};
    }
    // A comma is required before every field but the first; the exchange clears the flag on the
    // first pass.
    if (!std::exchange(atFirstField_, false)) {
      need(", ");
    }
    // The null pointer only selects the overload that reads a String8.
    const String8 name = Vek::sequenceToValue(position_, end_, static_cast<String8*>(nullptr));
    need(" : ");
    const auto field = std::find(form_.fields.begin(), form_.fields.end(), name.view());
    if (field == form_.fields.end()) {
      Vek::throwRangeException(String8(form_.shortName) + " has no such attribute: " + name);
    }
    // Returns the table's own text, since a view of the local `name` would dangle.
    return *field;
  }

 private:
  void need(std::string_view pattern) { Vek::needString(position_, end_, pattern); }

  ValueForm form_;
  Iterator& position_;
  Iterator end_;
  bool atFirstField_ = true;
};

/// One field of a value being parsed. It is 0, not the type's default, unless the text gives it.
template <class Field>
struct ParsedField {
  void read(Iterator& position, Iterator end) {
    // Adds the field's name to a range error, so that a failure inside a nested value can be
    // traced to its field; other exceptions pass through unchanged.
    try {
      value = Vek::sequenceToValue(position, end, &value);
    } catch (const Vek::RangeException& error) {
      Vek::rethrowFromDeserializeAttr(error, Field::name);
    }
  }
  void readIfNamed(std::string_view name, Iterator& position, Iterator end) {
    if (name == Field::name) {
      read(position, end);
    }
  }

  typename Field::Value value{};
};

// Fields may come in any order and may be left out; one given twice keeps its later value. Lookup
// in the tuple is by type, so no two fields of a value may share a Field type.
template <class T, class... Field>
T parse(Iterator& position, Iterator end, Model::RowList<Field...> fields) {
  [[maybe_unused]] std::tuple<ParsedField<Field>...> parsed;
  if constexpr (sizeof...(Field) == 1) {
    std::get<0>(parsed).read(position, end);
  } else {
    ValueFormReader reader(valueFormOf<T>(fields), position, end);
    // Each round offers the name to every field, and the one that matches reads the value.
    // `nextField` has already rejected unknown names, so one of them does consume the text.
    for (auto name = reader.nextField(); !name.empty(); name = reader.nextField()) {
      (std::get<ParsedField<Field>>(parsed).readIfNamed(name, position, end), ...);
    }
  }
  // Arguments follow the table's order, not the text's, so the constructor's parameters must match
  // the table.
  return T(std::get<ParsedField<Field>>(parsed).value...);
}

}  // namespace

// Gives a value type its parsing constructor, which delegates to the constructor from fields, and
// its `strep`.
#define PTP_DEFINE_TEXT_FORM(Type)                                   \
  Type::Type(Iterator& position, const Iterator& end)                \
      : Type(parse<Type>(position, end, Model::FieldsOf<Type>())) {} \
  String8 Type::strep() const { return print(*this, Model::FieldsOf<Type>()); }
PTP_VALUE_TYPES(PTP_DEFINE_TEXT_FORM)
#undef PTP_DEFINE_TEXT_FORM

}  // namespace Ptp

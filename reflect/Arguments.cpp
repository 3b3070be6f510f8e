// The messages of the errors of taking keys, values and arguments.
#include "reflect/Arguments.h"

#include <Vek/Text.h>
#include <Vek/VekType.h>

#include <utility>

namespace Ptp::Reflect {
namespace {

Vek::String8 joined(std::span<const std::string_view> names) {
  std::string text;
  for (const std::string_view name : names) {
    text.append(text.empty() ? "" : ", ").append(name);
  }
  return Vek::String8(text);
}

Vek::String8 nameOfOp(GenericIf::OpId op) {
  using Op = GenericIf::OpId;
  static constexpr std::pair<Op, const char*> names[] = {
      {Op::opGet, "opGet"},           {Op::opCount, "opCount"}, {Op::opVersion, "opVersion"},
      {Op::opContains, "opContains"}, {Op::opEqual, "opEqual"}, {Op::opSet, "opSet"},
      {Op::opDel, "opDel"},           {Op::opEnq, "opEnq"},     {Op::opDeq, "opDeq"}};
  for (const auto& [code, name] : names) {
    if (code == op) {
      return Vek::format("%s (%d)", name, op);
    }
  }
  return Vek::format("operation %d", op);
}

}  // namespace

void refuseOp(const Place& place, std::string_view text, GenericIf::OpId op,
              std::string_view served) {
  throw Vek::OpNotSupportedException(messageAbout(place, served, nameOfOp(op).view()),
                                     Vek::String8(text), op);
}

void refuseKey(const Place& place, std::string_view text, const GenericIf* key) {
  throw Vek::BadIndexAttrException(messageAbout(place, "no key", nameOfGiven(key)),
                                   Vek::String8(text));
}

Vek::String8 messageAbout(const Place& place, std::string_view expected, std::string_view given) {
  std::string text(place.holder);
  if (!place.attribute.empty()) {
    text.append(".").append(place.attribute);
  }
  if (!place.role.empty()) {
    text.append(", ").append(place.role);
  }
  if (!place.name.empty()) {
    text.append(" ").append(place.name);
  }
  return Vek::String8(text.append(": expected ").append(expected).append(", given ").append(given));
}

std::string_view nameOfGiven(const GenericIf* given) {
  return given ? given->type()->fullName().view() : "nothing";
}

void refuseGiven(const Place& place, std::string_view text, const Vek::VekType& expected,
                 const GenericIf* given) {
  throw Vek::TypeException(messageAbout(place, expected.fullName().view(), nameOfGiven(given)),
                           Vek::String8(text));
}

const void* contentOfOther(const GenericIf* given, const Vek::VekType& expected,
                           std::string_view name, const Place& place) {
  if (given) {
    try {
      if (const void* content = given->contentAs(&expected)) {
        return content;
      }
    } catch (const Vek::TypeException& error) {
      refuseGiven(place, error.text().view(), expected, given);
    }
  }
  refuseGiven(place, name, expected, given);
}

ArgumentReader::ArgumentReader(const GenericIf* list, const Place& place,
                               std::span<const std::string_view> names, Null null,
                               std::string_view purpose)
    : list_([&]() -> const GenericIf::List& {
        try {
          return GenericIf::listIn(list);
        } catch (const Vek::TypeException& error) {
          const Vek::String8 expected =
              "a list of the arguments (" + joined(names) + ")" + Vek::String8(purpose);
          throw Vek::TypeException(messageAbout(place, expected.view(), nameOfGiven(list)),
                                   error.text());
        }
      }()),
      place_(place),
      names_(names),
      null_(null) {}

void ArgumentReader::requireEnd(std::string_view receiver) const {
  if (position_ != list_.size()) {
    const Vek::String8 expected =
        Vek::format("%zu argument%s (", names_.size(), names_.size() == 1 ? "" : "s") +
        joined(names_) + ")";
    throw Vek::UnknownArgException(
        messageAbout(place_, expected.view(), Vek::valueToStrep(list_.size()).view()),
        Vek::String8(receiver));
  }
}

}  // namespace Ptp::Reflect

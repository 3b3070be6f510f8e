// The registration as a host sees it without any header of the model, and as it should be.
#pragma once

#include <Vek/IntrospectionReactor.h>
#include <Vek/VekType.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Listing {

inline std::string parameters(const std::vector<Vek::Name>& names,
                              const std::vector<Vek::Name>& types) {
  std::ostringstream text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    text << (i == 0 ? "" : ", ") << names[i] << ": " << types.at(i);
  }
  return "(" + text.str() + ")";
}

inline void print(std::ostream& text, const Vek::VekAttr& attr) {
  text << "  " << attr.id() << ' ' << attr.name()
       << (attr.argNameQ().empty() ? "" : parameters(attr.argNameQ(), attr.argTypeQ())) << ' '
       << attr.valueType()->fullName();
  if (attr.keyType()) {
    text << " by " << attr.keyType()->fullName();
  }
  text << std::hex << " 0x" << attr.flags().w0 << " 0x" << attr.flags().w1 << std::dec << ' '
       << static_cast<unsigned>(attr.introspectionFlags());
  if (!attr.keyName().empty()) {
    text << " keyName " << attr.keyName();
  }
  if (attr.keyArgument()) {
    text << " keyArgument " << *attr.keyArgument();
  }
  text << '\n';
}

inline void print(std::ostream& text, const Vek::VekType& type) {
  text << type.fullName() << parameters(type.constructorArgNameQ(), type.constructorArgTypeQ());
  if (type.isEntity()) {
    text << " entity of " << type.baseType()->fullName();
  }
  if (type.isValue()) {
    text << (type.isEnumType() ? " enumeration" : " value") << " size " << type.size();
  }
  if (type.valAttr()) {
    text << " wraps " << type.valAttr()->name();
  }
  text << '\n';
  for (const auto& attr : type.attributeQ()) {
    if (!type.baseType() || !type.baseType()->attr(attr->name())) {
      print(text, *type.attr(attr->name()));
    }
  }
}

inline std::string registered() {
  std::ostringstream text;
  if (const auto nameSpace = Vek::IntrospectionReactor::global()->nameSpace("Ptp")) {
    for (const Vek::VekType* type : nameSpace->types()) {
      print(text, *type);
    }
  }
  return text.str();
}

inline std::string expected() {
  std::ostringstream text;
  text << std::ifstream(PTP_TESTS_DIR "/registry/registration.txt").rdbuf();
  return text.str();
}

/// In definition order.
inline std::vector<std::string> expectedTypeNames() {
  std::vector<std::string> names;
  std::istringstream text(expected());
  for (std::string line; std::getline(text, line);) {
    if (line.starts_with("Ptp::")) {
      names.push_back(line.substr(0, line.find('(')));
    }
  }
  return names;
}

inline std::vector<std::string> ptpNamesOf(const std::vector<Vek::VekType*>& types) {
  std::vector<std::string> names;
  for (const Vek::VekType* type : types) {
    if (type->fullName().view().starts_with("Ptp::")) {
      names.emplace_back(type->fullName().view());
    }
  }
  return names;
}

}  // namespace Listing

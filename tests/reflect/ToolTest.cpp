// What a tool can do that includes no header of the model.
#include <gmock/gmock.h>

#include <map>

#include "tests/reflect/Outcome.h"

namespace Reflection {
namespace {

using Vek::VekAttr;
using Vek::VekType;

/// An instance of any type; as a value, it is the default of no attribute.
Wrapper sampleOf(const VekType& type) {
  // Keyed by full type name. A type outside Ptp that is not listed here falls back to the text
  // "7", so a new non-numeric type used by the model needs a row of its own.
  static const std::map<std::string, const char*> texts = {{"bool", "True"},
                                                           {"F64", "0.25"},
                                                           {"U32", "77"},
                                                           {"Vek::Name", "'sample'"},
                                                           {"Lorvan::IntfId", "'Ethernet7'"},
                                                           {"Lorvan::IpAddr", "'10.0.0.7'"}};
  // This test comes first because an enum in Ptp would otherwise reach the list branch below, and
  // an enum is read from a text. The text is the quoted name of its last attribute, so the type
  // must have at least one.
  if (type.isEnumType()) {
    return type.fromText(Vek::valueToStrep(type.attributeQ().back()->name()));
  }
  // Outside Ptp a value is read from text, which ends the recursion. What is left is a Ptp type
  // that is no enum, and it is built from its constructor arguments.
  if (!type.fullName().view().starts_with("Ptp::")) {
    const auto text = texts.find(str(type.fullName()));
    return type.fromText(text == texts.end() ? "7" : text->second);
  }
  std::vector<Wrapper> arguments;
  // The samples keep the order of the constructor's parameters. The result of find is dereferenced
  // at once, so each argument type has to be registered, and a type that took itself as an
  // argument would recurse without end.
  for (const Vek::Name& argument : type.constructorArgTypeQ()) {
    arguments.push_back(sampleOf(*VekType::find(argument)));
  }
  return type.fromList(arguments);
}

// One sample per declared argument, in order, and an empty list for an attribute without
// arguments. Samples are the same on repeated calls, which lets a caller build a key separately
// and still expect it to match.
GenericIf::List argumentsOf(const VekAttr& attr) {
  GenericIf::List arguments;
  for (const Vek::Name& argument : attr.argTypeQ()) {
    arguments.push_back(sampleOf(*VekType::find(argument)));
  }
  return arguments;
}

// Takes one member through its whole life: added, read, counted, walked and deleted. The
// collection must be empty on entry, since the count and the walk both expect exactly one member
// afterwards.
void exerciseCollection(GenericIf& object, const VekAttr& attr) {
  const bool holdsChildren = !attr.argTypeQ().empty();
  const Wrapper key = sampleOf(*attr.keyType());
  if (holdsChildren) {
    // A collection with argument types creates its children itself, so there is no value to set.
    // The new child's fwkKey has to print like the key sample, because the later get and del look
    // it up by that key.
    EXPECT_EQ(object.childIs(attr.name(), argumentsOf(attr))->get("fwkKey")->strRep(),
              key->strRep());
  } else {
    object.set(attr.name(), key, sampleOf(*attr.valueType()));
  }
  const Wrapper element = object.get(attr.name(), key);
  EXPECT_EQ(element->type(), attr.valueType());
  // Only a plain value is compared with a fresh sample. The short circuit matters: for a child,
  // sampleOf would build an unrelated entity, whose text need not match.
  EXPECT_TRUE(holdsChildren || element->strRep() == sampleOf(*attr.valueType())->strRep());
  EXPECT_EQ(object.count(attr.name()), 1U);
  std::vector<std::string> walked;
  for (const auto& member : object.walk(attr.name())) {
    walked.push_back(str(member.key()->strRep() + member.obj()->strRep()));
  }
  // Key and element texts are joined into one string per member, so a single comparison covers the
  // number of members, their keys and their values.
  EXPECT_THAT(walked, testing::ElementsAre(str(key->strRep() + element->strRep())));
  EXPECT_TRUE(object.contains(attr.name(), key));
  // Deleting hands back the removed member. The element wrapper read earlier still holds its
  // object, so both can be printed after the removal.
  EXPECT_EQ(object.del(attr.name(), key)->strRep(), element->strRep());
  EXPECT_FALSE(object.contains(attr.name(), key));
}

// Covers an attribute that takes no arguments and is no collection: writes it if it has a setter,
// expects a refusal if not, and then reads it in both cases.
void exerciseScalar(GenericIf& object, const VekAttr& attr) {
  constexpr Vek::U32 hasSetter = 0x2;
  if ((attr.flags().w0 & hasSetter) != 0) {
    const Wrapper value = sampleOf(*attr.valueType());
    object.set(attr.name(), value);
    // Written by name but read by id, so that the two ways of addressing an attribute are shown to
    // reach the same one.
    EXPECT_EQ(object.get(attr.id())->strRep(), value->strRep());
  } else {
    // The value offered is the attribute's current one, so its type fits and cannot be the cause
    // of the refusal.
    EXPECT_THROW(object.set(attr.name(), object.get(attr.id())), Vek::OpNotSupportedException);
  }
  const Wrapper value = object.get(attr.name());
  EXPECT_EQ(value->type(), attr.valueType());
  // Only values are read back from their text. An entity may print as an address in angle
  // brackets, which names nothing that could be looked up.
  if (value->type()->isValue()) {
    EXPECT_EQ(value->type()->fromText(value->strRep())->strRep(), value->strRep());
  }
}

// Picks the check by the kind of attribute, and the order of the tests counts: functions and
// collections may have argument types too, so the branch for a single child can ask for arguments
// only after both are ruled out.
void exercise(const VekType& type, const VekAttr& attr) {
  if (type.isEnumType()) {
    // For an enum the attribute is an enumerator. Its quoted name is read as a value, and that
    // value must print as the same quoted name.
    const Vek::String8 text = Vek::valueToStrep(attr.name());
    EXPECT_EQ(type.fromText(text)->get("value")->strRep(), text);
    return;
  }
  // A new object for each attribute, so that what one check leaves behind cannot affect the next.
  const Wrapper object = sampleOf(type);
  EXPECT_EQ(object->attributeString(object->attributeId(attr.name())), attr.name());
  if (attr.isFunction()) {
    const Wrapper result = object->call(attr.name(), argumentsOf(attr));
    // A function without a result returns a null wrapper, which has no type to ask; its declared
    // value type is then "void*".
    EXPECT_EQ(result ? result->type()->fullName() : "void*", attr.valueType()->fullName());
  } else if (attr.isCollection()) {
    exerciseCollection(*object, attr);
  } else if (!attr.argTypeQ().empty()) {
    EXPECT_EQ(object->childIs(attr.name(), argumentsOf(attr))->type(), attr.valueType());
    // The three operands run from left to right and depend on that order: the child is there, is
    // deleted, and is then gone.
    EXPECT_TRUE(object->get(attr.name()) && object->del(attr.name()) && !object->get(attr.name()));
  } else {
    exerciseScalar(*object, attr);
  }
}

TEST(Tool, WorksOnEveryRegisteredAttribute) {
  int attributes = 0;
  for (const VekType* type : Vek::IntrospectionReactor::global()->nameSpace("Ptp")->types()) {
    for (const auto& attr : type->attributeQ()) {
      SCOPED_TRACE(str(type->name() + "." + attr->name()));
      // Calling this attribute is refused as unsupported, so it is checked apart and left out of
      // the total below.
      if (attr->name() == "vekNboAttrLogSaForMsgChannel") {
        EXPECT_THROW(sampleOf(*type)->call(attr->name()), Vek::OpNotSupportedException);
      } else {
        // An exception fails this one attribute only, and the loop goes on. The attribute is
        // counted even when its checks fail, so the total tells how many were visited, not how
        // many passed.
        EXPECT_NO_THROW(exercise(*type, *attr));
        ++attributes;
      }
    }
  }
  // Without a fixed total the test would also pass if the namespace were empty. The number has to
  // change when an attribute is added to or removed from a Ptp type.
  EXPECT_EQ(attributes, 336);
}

TEST(Tool, ReadsAndPrintsTexts) {
  // Each row is a type name, the text to read and the expected outcome: the type and its printed
  // form, or the error. Columns in errors count from zero: in "-5 x" the number takes columns 0
  // and 1, so the junk starts at the blank in column 2. Printed forms are normalized, so "-1.5e-3"
  // comes back as -0.0015.
  const std::vector<std::array<const char*, 3>> cases = {
      {"bool", " false", "bool False"},
      {"bool", "1", "range error: expected True or False"},
      {"F64", "-1.5e-3", "F64 -0.0015"},
      {"F64", "1e999", "range error: expected a number that fits a double"},
      {"S8", "-128", "S8 -128"},
      {"Lorvan::IpAddr", "'224.0.1.129'", "IpAddr '224.0.1.129'"},
      {"Lorvan::IpAddr", "'1.2.3'", "range error: not an address: '1.2.3'"},
      {"Lorvan::IpAddr", "'1.2.3.4.'", "range error: not an address: '1.2.3.4.'"},
      {"Lorvan::IpAddr", "'1.2.3.256'", "range error: not an address: '1.2.3.256'"},
      {"Lorvan::EthAddr", "'1:80:C2:0:0:e'", "EthAddr '01:80:c2:00:00:0e'"},
      {"Ptp::PortState", "'psMaster'", "PortState 'psMaster'"},
      {"Ptp::PortState", "'master'", "range error: PortState"},
      {"Ptp::TimeInterval", "-5 x", "range error: junk at column 2 deserializing -5 x"},
      {"Ptp::Config", "None", "Config"},
      {"Ptp::Config", "'/tool/config'", "Config"},
      {"Ptp::Status", "'/tool/config'",
       "range error: cannot convert '/tool/config' to Ptp::Status"},
      {"Ptp::Config", "'/tool/config/x'", "range error: no entity at '/tool/config/x'"},
      {"Ptp::Config", "'tool'", "range error: no entity at 'tool'"},
      {"Ptp::Config", "None,", "range error: junk at column 4 deserializing None,"},
      {"void*", "0", "type error: void*"},
  };
  // The rows that read '/tool/config' look the entity up by its path, so the directory and the
  // config have to be filed before the loop runs.
  const auto directory = Vek::make<Vek::Dir>("tool");
  Vek::Dir::root()->entryIs(directory);
  const Wrapper config = build("Ptp::Config", {parse("Vek::Name", "'config'")});
  // Until it is filed the config has no path and prints as an address. Once it is in the
  // directory, the same entity prints as '/tool/config'.
  EXPECT_THAT(str(config->strRep()), testing::StartsWith("<Ptp::Config at "));
  directory->entryIs(config->as<Ptr<Vek::Entity>>());

  for (const auto& texts : cases) {
    EXPECT_EQ(outcomeOf([&] { return parse(texts[0], texts[1]); }), texts[2]);
  }
  EXPECT_EQ(parse("Ptp::Config", "'/tool/config'")->strRep(), "'/tool/config'");
  EXPECT_EQ(parse("Ptp::Config", "None")->strRep(), "None");
  EXPECT_EQ(describe(VekType::find("Ptp::Role")->genericIf("'master'", true)),
            "const Role 'master'");
  // A null element prints as None and a nested list as [...], whatever it holds, here nothing.
  EXPECT_EQ(list({parse("U8", "1"), nullptr, list()})->clone()->strRep(), "[1, None, [...]]");
}

// Such a type has one value, and its text is empty.
TEST(Tool, ReadsBackTheTextOfATypeWithoutFields) {
  for (const char* name :
       {"Ptp::Constants", "Ptp::ManagementActionField", "Ptp::FlagFieldOffset"}) {
    SCOPED_TRACE(name);
    const VekType& type = *VekType::find(name);
    const Wrapper value = build(name);
    // An assertion rather than an expectation, since the next check reads this very text back and
    // would prove little if it were not empty.
    ASSERT_EQ(str(value->strRep()), "");
    EXPECT_EQ(type.fromText(value->strRep())->type(), &type);
    EXPECT_EQ(type.fromText(" \n")->type(), &type);
    EXPECT_EQ(type.fromText("Value('" + std::string(name) + "', ** {})")->type(), &type);
    // Blank text is accepted, but any other content has to be the Value form; a bare number is out
    // of range for a type without fields.
    EXPECT_THROW(type.fromText("0"), Vek::RangeException);
  }
}

// A path is the names from the root, each after a slash; an entity without a name ends it.
TEST(Tool, AnEntityFiledUnderTheRootReadsBackWhateverItsName) {
  for (const char* name : {"x/y", "/"}) {
    const auto config = build("Ptp::Config", {Vek::wrap(Vek::Name(name))});
    // The lambda returns the config only if filing succeeds, so a name wrongly accepted would show
    // up as a described entity instead of the error text.
    EXPECT_EQ(outcomeOf([&] {
                Vek::Dir::root()->entryIs(config->as<Ptr<Vek::Entity>>());
                return config;
              }),
              "range error: cannot file an entity under the name '" + std::string(name) +
                  "': a name in a directory holds no '/'");
    // The refusal must come before anything is linked: the entity still has no parent.
    EXPECT_FALSE(config->as<Ptr<Vek::Entity>>()->parent());
  }
  const auto directory = Vek::make<Vek::Dir>("unnamed");
  Vek::Dir::root()->entryIs(directory);
  const auto config = build("Ptp::Config", {Vek::wrap(Vek::Name())});
  directory->entryIs(config->as<Ptr<Vek::Entity>>());
  // The path is the directory's path, a slash and the empty name, which is why it ends in a slash.
  // The next check compares pointers, so reading must find this same entity and not an equal one.
  EXPECT_EQ(str(config->strRep()), "'/unnamed/'");
  EXPECT_EQ(parse("Ptp::Config", "'/unnamed/'")->as<Ptr<Vek::Entity>>(),
            config->as<Ptr<Vek::Entity>>());
}

// Filing a directory below itself would close a loop of parents. Both ways are tried, through a
// child and directly, and the full name at the end shows that the refused calls left the tree as
// it was.
TEST(Tool, NoDirectoryIsFiledBelowItself) {
  const auto outer = Vek::make<Vek::Dir>("outer");
  const auto inner = Vek::make<Vek::Dir>("inner");
  outer->entryIs(inner);
  EXPECT_THROW(inner->entryIs(outer), Vek::NameInUseException);
  EXPECT_THROW(outer->entryIs(outer), Vek::NameInUseException);
  EXPECT_EQ(inner->fullName(), "outer/inner");
}

// Each level holds the one below twice, so 200,000 levels cost as many lists, while a walk along
// all paths would double its work per level.
TEST(Tool, ListsMayBeNestedToAnyDepth) {
  const Wrapper innermost = list({parse("U8", "1")});
  Wrapper nest = innermost;
  for (int depth = 0; depth < 200'000; ++depth) {
    nest = list({nest, nest});
  }
  // Dropping the outermost list releases the whole chain. A release that called itself once per
  // level could exhaust the stack here. The count of 1 that follows shows that both references
  // from the level above are gone.
  nest = nullptr;
  EXPECT_EQ(innermost->references(), 1U);
  EXPECT_EQ(innermost->strRep(), "[1]");
}

TEST(Tool, BuildsFromLists) {
  const Wrapper intf = parse("Lorvan::IntfId", "'Ethernet1'");
  const Wrapper clock = parse("Ptp::ClockIdentity", "9");
  const Wrapper byte = parse("U8", "6");
  const Wrapper identity = build("Ptp::PortIdentity", {clock, parse("U16", "1")});
  EXPECT_EQ(describe(identity->call("stringValue")), "String8 '0000000000000009:1'");

  // Each row is a type, the argument list and the expected outcome. A missing argument is reported
  // by its parameter's name, a wrong one by the type it has, and one too many as surplus. With
  // {clock, nullptr, nullptr} for PortDS, both wrong and too long, the wrong type is what gets
  // reported. For IntfStatus a null argument is accepted, but leaving it out is not.
  const std::vector<std::tuple<const char*, Wrapper, const char*>> cases = {
      {"Ptp::DefaultDS", nullptr, "type error: Vek::GenericIf::List_"},
      {"Ptp::ClockQuality", clock, "type error: Vek::GenericIf::List_"},
      {"Ptp::DefaultDS", list({nullptr}), "surplus: DefaultDS"},
      {"Ptp::Constants", list({nullptr}), "surplus: Constants"},
      {"Ptp::PortDS", list(), "type error: intf"},
      {"Ptp::PortDS", list({intf}), "type error: portIdentity"},
      {"Ptp::PortDS", list({clock, nullptr, nullptr}), "type error: ClockIdentity"},
      {"Ptp::PortDS", list({intf, identity, intf}), "surplus: PortDS"},
      {"Ptp::PortDS", list({intf, identity}), "PortDS"},
      {"Ptp::IntfStatus", list(), "type error: portDS"},
      {"Ptp::IntfStatus", list({nullptr}), "IntfStatus"},
      {"Ptp::IntfStatus", list({parse("Ptp::PortDS", "None")}), "IntfStatus"},
      {"Ptp::Config", list({nullptr}), "type error: name"},
      {"Ptp::Config", list({parse("Vek::String8", "'c'")}), "type error: String8"},
      {"Ptp::ClockQuality", list({byte}), "type error: clockAccuracy"},
      {"Ptp::ClockQuality", list({byte, byte, byte}), "type error: U8"},
      {"Ptp::ClockQuality", list(),
       "ClockQuality Value('Ptp::ClockQuality', ** {'clockClass': 248, 'clockAccuracy': 254, "
       "'offsetScaledLogVariance': 65535})"},
      {"Ptp::PathTraceLength", list({byte}), "PathTraceLength 6"},
      {"Ptp::PortState", list(), "type error: PortState"},
  };
  for (const auto& row : cases) {
    // The first row's wrapper is null, so a null pointer is passed on; it gives the same error as
    // an argument that is not a list.
    const GenericIf* arguments = std::get<1>(row).ptr();
    EXPECT_EQ(
        outcomeOf([&] { return VekType::find(std::get<0>(row))->genericIf(arguments, true); }),
        std::get<2>(row));
  }
}

}  // namespace
}  // namespace Reflection

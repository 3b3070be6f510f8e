/*
 * Checks the two text forms of the Ptp values: the display text from stringValue(), and the strep,
 * which strepToValue parses back. port() and quality() wrap a list of fields in the full form, so
 * that a case shows just its fields. expectStrep covers the way out and back, and parseErrorOf
 * yields the message for a text that is refused. The tests share no state and can run in any
 * order.
 */
#include <Ptp/Constants.h>
#include <Ptp/Values.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/support/RangeError.h"

namespace Ptp {
namespace {

using Support::parseErrorOf;
using Vek::strepToValue;

std::string port(const std::string& fields) {
  return "Value('Ptp::PortIdentity', ** {" + fields + "})";
}

std::string quality(const std::string& fields) {
  return "Value('Ptp::ClockQuality', ** {" + fields + "})";
}

// The strep must equal what operator<< prints, and must come out the same after parsing and
// printing again. The round trip compares texts and not values, so T needs no operator==, which
// PathTraceLength does not have.
template <class T>
void expectStrep(const T& value, const std::string& strep) {
  std::ostringstream stream;
  stream << value;
  EXPECT_EQ(stream.str(), strep);
  EXPECT_EQ(valueToStrep(strepToValue<T>(strep)).view(), strep);
}

// A clock identity is padded with zeros to 16 hex digits, and a port number is decimal. The fields
// of a ClockQuality are hex, padded with spaces to widths of two, two and four, so 0x1a prints as
// "  1a".
TEST(ValueText, DisplayTexts) {
  EXPECT_EQ(ClockIdentity(0xab).stringValue(), "00000000000000ab");
  EXPECT_EQ(PortIdentity(ClockIdentity(~0ULL), 65534).stringValue(), "ffffffffffffffff:65534");
  EXPECT_EQ(ClockQuality().stringValue(), "cls:f8 acc:fe var:ffff");
  EXPECT_EQ(ClockQuality(6, 0, 0x1a).stringValue(), "cls: 6 acc: 0 var:  1a");
}

TEST(ValueText, StrepsParseBack) {
  // The top bit tells the two 64-bit types apart: a clock identity prints it as a large positive
  // number, while a time interval is signed.
  expectStrep(ClockIdentity(1ULL << 63), "9223372036854775808");
  expectStrep(TimeInterval(-5), "-5");
  expectStrep(PathTraceLength(255), "255");
  expectStrep(PortIdentity(ClockIdentity(7), 319), port("'clockIdentity': 7, 'portNumber': 319"));
  expectStrep(ClockQuality(),
              quality("'clockClass': 248, 'clockAccuracy': 254, 'offsetScaledLogVariance': 65535"));
  expectStrep(FpgaAndSystemTime(~0ULL, 2),
              "Value('Ptp::FpgaAndSystemTime', ** "
              "{'fpgaTime': 18446744073709551615, 'systemTime': 2})");
}

TEST(ValueText, OrderRepetitionAndWhiteSpaceAreFree) {
  const PortIdentity expected(ClockIdentity(7), 2);
  // A repeated field takes its last value: portNumber 1 followed by 2 gives 2.
  for (const std::string& text : {
           port("'portNumber': 2, 'clockIdentity': 7"),
           port("'portNumber': 1, 'clockIdentity': 7, 'portNumber': 2"),
           std::string("Value('Ptp::PortIdentity',**{'clockIdentity':7,'portNumber':2})"),
           std::string(" Value ( 'Ptp::PortIdentity' , ** {\n 'clockIdentity' : 7 ,\n"
                       "'portNumber' : 2 } ) "),
       }) {
    EXPECT_EQ(strepToValue<PortIdentity>(text), expected) << text;
  }
}

// A default ClockQuality holds 248, 254 and 65535, but the parser does not start from it. An empty
// list of fields therefore gives 0, 0, 0, and a sender must write out a field even when it has its
// default value.
TEST(ValueText, OmittedFieldsAreZeroWhateverTheDefault) {
  EXPECT_EQ(strepToValue<ClockQuality>(quality("")), ClockQuality(0, 0, 0));
  EXPECT_EQ(strepToValue<ClockQuality>(quality("'clockAccuracy': 3")), ClockQuality(0, 3, 0));
}

TEST(ValueText, NegativeNumbersKeepTheirBitPattern) {
  // A negative number is taken as two's complement in the width of the field: -1 sets all 64 bits,
  // and -32768 in 16 bits is 0x8000.
  EXPECT_EQ(strepToValue<PortIdentity>(port("'clockIdentity': -1, 'portNumber': -32768")),
            PortIdentity(ClockIdentity(~0ULL), 0x8000));
  EXPECT_EQ(strepToValue<PathTraceLength>("-1").value(), 255);
}

TEST(ValueText, ANumberTooWideForItsFieldIsRefusedByName) {
  // The accepted range joins the signed and the unsigned range of the width, so 16 bits take
  // -32768 to 65535. Cut to 16 bits, 65537 would pass for port 1; it has to be refused instead.
  EXPECT_EQ(parseErrorOf<PortIdentity>(port("'portNumber': 65537")),
            "attribute portNumber: expected a U16, an integer from -32768 to 65535, given 65537");
  EXPECT_EQ(parseErrorOf<ClockQuality>(quality("'clockClass': 256")),
            "attribute clockClass: expected a U8, an integer from -128 to 255, given 256");
  EXPECT_EQ(parseErrorOf<ClockQuality>(quality("'offsetScaledLogVariance': -32769")),
            "attribute offsetScaledLogVariance: expected a U16, an integer from -32768 to 65535, "
            "given -32769");
  // The strep of this type is a bare number, yet the message still names a field, "value".
  EXPECT_EQ(parseErrorOf<PathTraceLength>("256"),
            "attribute value: expected a U8, an integer from -128 to 255, given 256");
  // This is 2^63, one more than the largest signed 64-bit number.
  EXPECT_THROW(strepToValue<TimeInterval>("9223372036854775808"), Vek::RangeException);
}

TEST(ValueText, MalformedForms) {
  // Attribute names are case sensitive, and hash is a method but no attribute. An error in a
  // nested value carries both names, the outer attribute first. Columns count from zero: port("")
  // is 33 characters long, so the added x stands at column 33.
  const std::pair<std::string, std::string> cases[] = {
      {port("'portnumber': 1"), "PortIdentity has no such attribute: portnumber"},
      {port("'hash': 1"), "PortIdentity has no such attribute: hash"},
      {port("'': 1"), "PortIdentity has no such attribute: "},
      {port("'clockIdentity': x"), "attribute clockIdentity: attribute value: expected an integer"},
      {port("'portNumber': 1 'clockIdentity': 2"), "expected \",\""},
      {port("'portNumber': 1,"), "expected a quoted string"},
      {quality(""), "expected \"'Ptp::PortIdentity'\""},
      {"Value('Ptp::PortIdentity', ** { ", "premature end of value type PortIdentity"},
      {port("") + "x", "junk at column 33 deserializing " + port("") + "x"},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_EQ(parseErrorOf<PortIdentity>(text), message) << text;
  }
}

TEST(ValueText, EveryTruncatedFormIsRefused) {
  const std::string text = port("'clockIdentity': 77, 'portNumber': 319");
  for (std::size_t size = 0; size < text.size(); ++size) {
    // The constructor advances position as it reads, and leaves it where parsing stopped when it
    // throws. The bytes after the given end are the rest of a valid text, so a parser that looked
    // beyond the end would find what it wants and fail to throw.
    Vek::String8::IteratorConst position = text.data();
    EXPECT_THROW(PortIdentity(position, text.data() + size), Vek::RangeException) << size;
    EXPECT_LE(position, text.data() + size);
  }
}

TEST(ValueText, ATypeWithoutFieldsPrintsNothingAndParsesAnEmptyList) {
  // A type without fields prints as nothing but is parsed from the full form, so here the printed
  // text does not parse back.
  EXPECT_EQ(valueToStrep(Constants()), "");
  EXPECT_EQ(parseErrorOf<Constants>(""), "expected \"Value\"");
  EXPECT_NO_THROW(strepToValue<FlagFieldOffset>("Value('Ptp::FlagFieldOffset', ** {})"));
  EXPECT_EQ(parseErrorOf<Constants>("Value('Ptp::Constants', ** {'maxDscp': 1})"),
            "Constants has no such attribute: maxDscp");
}

}  // namespace
}  // namespace Ptp

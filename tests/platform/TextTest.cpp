/*
 * Pins how values turn into text and back, and how bad text is refused. Whole-text conversions are
 * checked first, in both directions; the readers beneath them, which move a position up to a given
 * end, come last. A refusal is a RangeException, whose wording the error helpers return for
 * comparison.
 */
#include <Vek/Text.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/RangeError.h"

namespace Vek {
namespace {

using Support::parseErrorOf;
using Support::rangeErrorOf;

TEST(Text, FormatHasNoLengthLimit) {
  for (const int width : {1, 127, 128, 129, 5000}) {
    // The width is the whole length, so 1 gives no padding and 5000 gives 4999 blanks before the
    // 7.
    EXPECT_EQ(format("%*d", width, 7).view(), std::string(width - 1, ' ') + "7");
  }
}

TEST(Text, IntegersParseUpToTheEdgesOfTheirType) {
  EXPECT_EQ(valueToStrep(S8(-128)), "-128");
  EXPECT_EQ(valueToStrep(~0ULL), "18446744073709551615");
  EXPECT_EQ(strepToValue<S64>("-9223372036854775808"), std::numeric_limits<S64>::min());
  EXPECT_EQ(strepToValue<S64>(" \t9223372036854775807"), std::numeric_limits<S64>::max());
  EXPECT_EQ(strepToValue<U64>("18446744073709551615"), ~0ULL);
  // Unsigned types take negative text down to the signed minimum of their width and wrap it: for a
  // U8, -128 becomes 256 - 128 = 128.
  EXPECT_EQ(strepToValue<U64>("-9223372036854775808"), 1ULL << 63);
  EXPECT_EQ(strepToValue<U8>("0255"), 255);
  EXPECT_EQ(strepToValue<U8>("-128"), 128);
}

TEST(Text, IntegersBeyondTheirTypeOrMalformedAreRefused) {
  EXPECT_EQ(parseErrorOf<U8>(" 256"), "expected a U8, an integer from -128 to 255, given 256");
  EXPECT_EQ(parseErrorOf<U8>("-129"), "expected a U8, an integer from -128 to 255, given -129");
  // The number is quoted without the blanks around it.
  EXPECT_EQ(parseErrorOf<S8>("128 "), "expected an S8, an integer from -128 to 127, given 128");
  EXPECT_EQ(parseErrorOf<U16>("-99999"),
            "expected a U16, an integer from -32768 to 65535, given -99999");
  EXPECT_EQ(parseErrorOf<S64>("9223372036854775808"),
            "expected an S64, an integer from -9223372036854775808 to 9223372036854775807, given "
            "9223372036854775808");
  EXPECT_THROW(strepToValue<S64>("9223372036854775808"), RangeException);
  EXPECT_THROW(strepToValue<U64>("18446744073709551616"), RangeException);
  EXPECT_THROW(strepToValue<U64>("-9223372036854775809"), RangeException);
  for (const char* text : {"", " ", "-", "--1", "- 1", "x"}) {
    EXPECT_EQ(parseErrorOf<S32>(text), "expected an integer") << text;
  }
  // Columns count from 0, so the % after 12 is at 2. The input's %s must come back as it was, not
  // be taken as a format.
  EXPECT_EQ(parseErrorOf<S32>("12%s"), "junk at column 2 deserializing 12%s");
}

TEST(Text, AnyBytesSurviveQuoting) {
  EXPECT_EQ(valueToStrep(Name("it's \\ \n")), R"('it\'s \\ \x0a')");
  std::string everyByte;
  for (int byte = 0; byte < 256; ++byte) {
    // Byte 0 is included, so neither direction may stop at a NUL.
    everyByte += static_cast<char>(byte);
  }
  EXPECT_EQ(strepToValue<Name>(valueToStrep(everyByte)).view(), everyByte);
  EXPECT_EQ(strepToValue<String8>("''"), "");
}

TEST(Text, MalformedStringsAreRefused) {
  for (const char* text : {"", "bare", "'", "'open", R"('\')", R"('\)", R"('\q')", R"('\x)",
                           R"('\x4')", R"('\x-1')", R"('\xg0')"}) {
    EXPECT_THROW(strepToValue<String8>(text), RangeException) << text;
  }
}

TEST(Text, ReadersStopAtTheEndThatTheyAreGiven) {
  const String8 text = "1234 '\\x41'";
  String8::IteratorConst position = text.begin();
  EXPECT_EQ(sequenceToValue(position, text.begin() + 2, static_cast<U32*>(nullptr)), 12U);
  EXPECT_THROW(needString(position, text.begin() + 3, "34"), RangeException);
  for (int cut = 1; cut < 6; ++cut) {
    // Position 4 is the blank before the quote. Cuts of 1 to 5 take away the closing quote, then
    // the escape, until just the opening quote is left.
    position = text.begin() + 4;
    EXPECT_THROW(sequenceToValue(position, text.end() - cut, static_cast<String8*>(nullptr)),
                 RangeException);
  }
}

TEST(Text, ABlankInAPatternMatchesAnyWhiteSpace) {
  const String8 text = "a\t\n b:c";
  String8::IteratorConst position = text.begin();
  // A blank also matches nothing: the one before the colon has no counterpart in the text, while
  // the one between a and b takes up three characters.
  needString(position, text.end(), " a b : ");
  EXPECT_STREQ(position, "c");
  EXPECT_EQ(rangeErrorOf([&] { needString(position, text.end(), " ** "); }), "expected \"**\"");
}

}  // namespace
}  // namespace Vek

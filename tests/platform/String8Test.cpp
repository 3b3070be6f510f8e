/*
 * Checks the shared text type: copies point at the same bytes, and joining makes a new text and
 * leaves the old one alone. Lengths are explicit, so a zero byte is ordinary content, though
 * c_str() still ends in one. Equal texts have equal hashes however they were built, and copies may
 * be made on several threads while atomic counting is on.
 */
#include <Vek/Name.h>
#include <Vek/String8.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>

namespace Vek {
namespace {

using namespace std::string_view_literals;

// constinit makes the compiler reject an initialisation at run time, so an empty text is ready
// before any dynamic initialisation.
constinit const String8 initialisedAtCompileTime;

TEST(String8, EveryEmptyTextIsTheSame) {
  for (const String8& text : {String8(""), String8(static_cast<const char*>(nullptr)),
                              String8(std::string_view()), String8() + ""}) {
    EXPECT_EQ(text, initialisedAtCompileTime);
    EXPECT_STREQ(text.c_str(), "");
    EXPECT_EQ(text.begin(), text.end());
  }
}

TEST(String8, CopiesShareBytesAndOutliveTheirSource) {
  String8 source = "Ethernet1";
  const Name copy = source;
  // Equal addresses, not just equal characters: the copy shares the bytes.
  EXPECT_EQ(copy.begin(), source.begin());
  source = source + "/2";
  EXPECT_STREQ(copy.c_str(), "Ethernet1");
  EXPECT_STREQ(source.c_str(), "Ethernet1/2");
}

TEST(String8, AZeroByteIsPartOfTheText) {
  // The sv literal carries its length, so the zero byte gets in; a plain literal would end at it,
  // as "<a" does below.
  const String8 text = "<" + String8("a\0b"sv) + String8(">");
  EXPECT_EQ(text.view(), "<a\0b>"sv);
  EXPECT_NE(text, "<a");
  EXPECT_LT(text, String8("<a\0c"sv));
  std::ostringstream stream;
  stream << text;
  EXPECT_EQ(stream.str(), "<a\0b>"sv);
}

TEST(String8, HashSpreadsSimilarNamesOverItsLowAndHighBits) {
  EXPECT_EQ((String8("Ether") + "net1").hash(), String8("Ethernet1").hash());
  std::set<U32> low;
  std::set<U32> high;
  for (int i = 0; i < 256; ++i) {
    const U32 hash = String8("Ethernet" + std::to_string(i)).hash();
    // The lowest and the highest byte are looked at separately, so that a table may pick its
    // bucket from either end of the hash.
    low.insert(hash & 0xff);
    high.insert(hash >> 24);
  }
  // Random numbers would fill about 162 of the 256 buckets.
  EXPECT_GT(low.size(), 140U);
  EXPECT_GT(high.size(), 140U);
}

// A lost count shows as a leak or a use after free under the sanitizers.
TEST(String8, ThreadsShareATextWhileCountsAreAtomic) {
  // Set before the thread starts and cleared after the join, so no count changes while the mode
  // does.
  VFPtrInterface::enableThreadSafePointers = true;
  const String8 shared = "shared";
  const auto copyOften = [&] {
    String8 copy;
    for (int i = 0; i < 100'000; ++i) {
      copy = shared;
    }
  };
  std::thread other(copyOften);
  copyOften();
  other.join();
  VFPtrInterface::enableThreadSafePointers = false;
  EXPECT_STREQ(shared.c_str(), "shared");
}

}  // namespace
}  // namespace Vek

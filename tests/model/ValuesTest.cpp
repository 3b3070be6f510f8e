/*
 * Checks the Ptp value types themselves: their defaults, comparisons, hash, attribute rows and
 * binary log encoding. Each test builds values directly and compares them, or hands them to
 * expectEncoding with the bytes they must produce. Numbers are encoded with the high byte first
 * and fields follow one another without padding.
 */
#include <Ptp/ClockDataSets.h>
#include <Ptp/Constants.h>
#include <Ptp/Values.h>
#include <gmock/gmock.h>

#include "tests/support/Encoding.h"

namespace Ptp {
namespace {

using Support::expectEncoding;

constexpr ClockIdentity someClock(0x001122fffe334455);

// Types without an operator are pinned down too: code that compares these must go through value()
// or the fields.
static_assert(!std::equality_comparable<PathTraceLength>);
static_assert(!std::totally_ordered<ClockQuality> && !std::totally_ordered<FpgaAndSystemTime>);
static_assert(sizeof(Constants) == 1 && sizeof(PathTraceLength) == 1);

TEST(Values, Defaults) {
  EXPECT_EQ(PortIdentity(), PortIdentity(ClockIdentity(0), 0));
  EXPECT_EQ(TimeInterval().value(), 0);
  EXPECT_EQ(PathTraceLength().value(), 0);
  EXPECT_EQ(ClockQuality(), ClockQuality(248, 0xfe, 0xffff));
  EXPECT_EQ(FpgaAndSystemTime(), FpgaAndSystemTime(0, 0));
}

TEST(Values, ComparisonsAreNumericAndSeeEveryField) {
  // Compared byte by byte in little-endian order, 256 (00 01) would come before 1 (01 00).
  EXPECT_LT(PortIdentity(someClock, 1), PortIdentity(someClock, 256));
  // The clock identity decides first; the port number counts only between equal clocks.
  EXPECT_LT(PortIdentity(ClockIdentity(1), 65535), PortIdentity(ClockIdentity(256), 0));
  EXPECT_NE(PortIdentity(someClock, 1), PortIdentity(someClock, 2));
  EXPECT_GT(ClockIdentity(1ULL << 63), ClockIdentity(1));
  EXPECT_LT(TimeInterval(-1), TimeInterval(0));
  // Each of the three others differs from (1, 2, 3) in one field, so a comparison that left out a
  // field would fail here.
  for (const ClockQuality other : {ClockQuality(0, 2, 3), {1, 0, 3}, {1, 2, 0}}) {
    EXPECT_NE(ClockQuality(1, 2, 3), other);
  }
  EXPECT_NE(FpgaAndSystemTime(1, 2), FpgaAndSystemTime(1, 3));
  EXPECT_EQ(Constants(), Constants());
}

TEST(Values, PortIdentityHashesItsBytesInNetworkOrder) {
  EXPECT_EQ(PortIdentity().hash(), 0U);
  EXPECT_EQ(PortIdentity(someClock, 319).hash(), 0x5ceee99aU);
}

// A row gives access to one field as a plain number, without the network byte order showing
// through: 319 goes in and 319 comes out.
TEST(Values, RowsReadAndSetTheNumericValue) {
  using Row = PortIdentity::Attr::portNumber;
  PortIdentity port(someClock, 1);
  Row::set(port, 319);
  EXPECT_EQ(Row::get(port), 319);
  EXPECT_EQ(port, PortIdentity(someClock, 319));
}

TEST(Values, LogEncodings) {
  expectEncoding(someClock, {0x00, 0x11, 0x22, 0xff, 0xfe, 0x33, 0x44, 0x55});
  expectEncoding(PortIdentity(ClockIdentity(7), 319), {0, 0, 0, 0, 0, 0, 0, 7, 0x01, 0x3f});
  expectEncoding(TimeInterval(-2), {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe});
  expectEncoding(PathTraceLength(200), {200});
  expectEncoding(ClockQuality(6, 0x21, 0x4e5d), {6, 0x21, 0x4e, 0x5d});
  expectEncoding(FpgaAndSystemTime(1, 2), {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2});
  expectEncoding(Constants(), {});
}

TEST(Values, WritersCanBeNamedByTheirNamespace) {
  const auto out = Vek::make<Vek::NboAttrLog::Out>();
  // A qualified call skips argument-dependent lookup, so it compiles only if the operator is
  // declared in the namespace itself; a friend defined inside the class would not be found. The
  // result can be chained, as the second PathTraceLength shows.
  Ptp::operator<<(out, PathTraceLength(1)) << PathTraceLength(2);
  Ptp::operator<<(out, CurrentDS::PathTraceMetadata(3, 4));
  Lorvan::operator<<(out, Lorvan::NetU16(5));
  EXPECT_THAT(std::vector(out->pending().begin(), out->pending().end()),
              testing::ElementsAre(1, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 5));
}

}  // namespace
}  // namespace Ptp

// Framing, in both directions. None of it needs an entity.
#include <Vek/Exception.h>
#include <gmock/gmock.h>

#include "tests/support/Link.h"

namespace {

using namespace Support;
using namespace Wire;
using Vek::NboAttrLog::Out;

// A record for an entity and attribute that a fresh End does not know. It is counted as skipped,
// which lets the tests see that a record was taken up.
const Bytes unknown = value(5, 258, u32(7));

TEST(Stream, ARecordIsTakenUpOnlyWhenItsLastByteHasArrived) {
  End end;
  const Bytes bytes = unknown + unknown;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    // Checked before each byte is sent, so the first record counts once all its bytes are in and
    // not sooner.
    EXPECT_EQ(end->skippedRecords(), at / unknown.size());
    end->receive(Bytes{bytes[at]});
  }
  EXPECT_EQ(end->skippedRecords(), 2U);
}

TEST(Stream, TakesTheShortestAndTheLongestRecord) {
  End end;
  // The frame takes 18 bytes of the length, so an empty value gives the shortest record, and 65536
  // - 18 bytes of value give the longest, 65536.
  end->receive(value(5, 258) + value(5, 258, Bytes(65536 - 18, 0)));
  EXPECT_EQ(end->skippedRecords(), 2U);
}

TEST(Stream, BrokenFramingClosesItWithAnError) {
  Bytes badOpening = unknown;
  badOpening[20] = 2;
  Bytes badClosing = unknown;
  badClosing.back() = 1;
  // The lengths 17 and 65537 are one beyond either limit, and 0xffffffff would wrap if anything
  // were added to it.
  for (const Bytes& broken : {u32(17), u32(65537), u32(0xffffffff), badOpening, badClosing}) {
    End end;
    end->receive(unknown + broken + unknown);
    // After the first error further input, and even the end of input, is ignored: one error, one
    // close, and just the record before the break counted.
    end->receive(unknown);
    end->receiveEnd();
    EXPECT_THAT(end.takeErrors(), testing::ElementsAre(testing::StartsWith("broken framing")));
    EXPECT_FALSE(end->isOpen());
    EXPECT_EQ(end.closes, 1);
    EXPECT_EQ(end->skippedRecords(), 1U);
  }
}

TEST(Stream, ItsEndIsAnErrorOnlyInsideARecord) {
  for (std::size_t size = 0; size <= unknown.size(); ++size) {
    End end;
    end->receive(unknown.first(size));
    end->receiveEnd();
    // Ending before the first byte or after the last falls between records and raises no error.
    EXPECT_EQ(end.takeErrors().size(), size % unknown.size() == 0 ? 0U : 1U) << size;
    EXPECT_EQ(end.closes, 1);
  }
}

TEST(Out, ARecordIsWrittenWholeOrNotAtAll) {
  const auto out = Vek::make<Out>();
  const Vek::NboAttrLog::MsgHeader header = {.entityId = Vek::EntityId(5), .attrId = 258};
  writeRecord(*out, header, [&] {
    out << 7U;
    // Nothing is pending while the body is being written, so a transport cannot send half a
    // record.
    EXPECT_TRUE(out->pending().empty());
  });
  EXPECT_THROW(writeRecord(*out, header, [] { throw std::bad_alloc(); }), std::bad_alloc);
  // With a length of four bytes in front the text takes 65519 bytes, one more than the 65518 that
  // a record can hold.
  EXPECT_THROW(writeRecord(*out, header, [&] { out << Vek::String8(std::string(65515, 'x')); }),
               Vek::RangeException);
  EXPECT_EQ(Bytes(out->pending()), unknown);
}

// The limit of 100 does not stop a writer; it decides what hasSufficientBuffer answers. Slices of
// 0 to 46 bytes end anywhere in a record, and no byte may be lost or moved.
TEST(Out, KeepsEveryByteBeyondItsLimitWhileTheTransportTakesThemInSlices) {
  const auto out = Vek::make<Out>(100);
  Bytes expected;
  Bytes taken;
  for (unsigned number = 0; number < 500; ++number) {
    writeRecord(*out, {.entityId = Vek::EntityId(5), .attrId = 258}, [&] { out << number; });
    expected += value(5, 258, u32(number));
    const std::size_t slice = std::min<std::size_t>(number % 47, out->pending().size());
    // Copied before consume(), which takes these bytes out of the buffer.
    taken += Bytes(out->pending().first(slice));
    out->consume(slice);
    ASSERT_EQ(out->hasSufficientBuffer(), expected.size() - taken.size() < 100);
  }
  EXPECT_EQ(taken + Bytes(out->pending()), expected);
}

}  // namespace

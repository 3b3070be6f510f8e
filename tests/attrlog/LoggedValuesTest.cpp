// Each data set's scalars, row by row, against the table in LoggedValues.h.
#include "tests/attrlog/LoggedValues.h"

#include <set>

#include "tests/attrlog/Published.h"

namespace {

using namespace Ptp;
using namespace Support;
using LoggedValues::table;
using Wire::Bytes;

// The record expected for a row, built from the table alone. The 3 is the number that the
// published entity's records carry in these tests.
template <class E>
Bytes recordOf(const LoggedValues::Row<E>& row) {
  const auto [variableWidth, width, body] = row.encoding;
  return Wire::Record{3, row.id, variableWidth, width, 0, 0, Wire::hex(body)}.bytes();
}

template <class E>
class LoggedValue : public testing::Test {};
using DataSets =
    testing::Types<DefaultDS, CurrentDS, ParentDS, TimePropertiesDS, PortDS, ForeignMasterDS>;
TYPED_TEST_SUITE(LoggedValue, DataSets);

// One entity serves all rows, so each comparison also shows that setting one attribute sends no
// other.
TYPED_TEST(LoggedValue, IsWrittenWithItsHeaderAndAppliedWithoutAnEcho) {
  Published source(table<TypeParam>.make());
  for (const auto& row : table<TypeParam>.rows) {
    SCOPED_TRACE(row.id);
    // Taken before the setter runs, so that the difference counts the reads which one change
    // costs.
    const Vek::U32 reads = source->readCount();
    row.set(*source.entity);
    EXPECT_EQ(source.written(), recordOf(row));
    if (row.id != 311) {  // that setter reads for itself
      EXPECT_EQ(source->readCount(), reads + 1);
    }

    // Fails if the sample equals the default, in which case the check after the record arrives
    // would prove nothing.
    EXPECT_FALSE(row.holds(*source.copy));
    source.far->receive(recordOf(row));
    EXPECT_TRUE(row.holds(*source.copy));
    // A change that came from the other end must not be sent back to it.
    EXPECT_EQ(source.far.takeAll(), Bytes());
  }
}

TYPED_TEST(LoggedValue, IsDeferredByItsOwnBit) {
  // A port data set's word keeps bit 59 set even when no scalar is owed, so it is added to each
  // row's own bit: row 322 gives bits 59 and 60.
  constexpr Vek::U64 nothingOwed = std::is_same_v<TypeParam, PortDS> ? 1ULL << 59 : 0;
  for (const SendMode mode : bothSendModes) {
    Published source(table<TypeParam>.make(), {.bufferLimit = 100, .sendMode = mode});
    for (const auto& row : table<TypeParam>.rows) {
      SCOPED_TRACE(row.id);
      source.whileStalled([&] { row.set(*source.entity); });
      EXPECT_EQ(source.dirtyWord(), nothingOwed | 1ULL << row.bit);
      // Draining also clears the row's bit, without which the next row would find two.
      EXPECT_EQ(source.drain().forth, recordOf(row));
    }
  }
}

TYPED_TEST(LoggedValue, IsSentAgainOnRequestAndByIdentifier) {
  Published source(table<TypeParam>.make());
  for (const auto& row : table<TypeParam>.rows) {
    SCOPED_TRACE(row.id);
    row.set(*source.entity);
    source.written();
    // As long as the real body but all zeros, so an answer that merely returned the request's
    // bytes would not match.
    const Bytes zeros(Wire::hex(row.encoding.body).size(), 0);
    source.near->receive(Wire::resendRequest(Wire::theirs(3), row.id, zeros));
    EXPECT_EQ(source.written(), recordOf(row));

    // The type matters as well as the number, since 259 is an ordinary attribute in other data
    // sets.
    const bool isPortIdentity = std::is_same_v<TypeParam, PortDS> && row.id == 259;
    source.adapter->doNotification(row.id, nullptr);
    EXPECT_EQ(source.written(), isPortIdentity ? Bytes() : recordOf(row));
  }
}

TYPED_TEST(LoggedValue, IsRefusedIfItEndsEarly) {
  Published source(table<TypeParam>.make());
  const Vek::U32 version = source.copy->version();
  for (const auto& row : table<TypeParam>.rows) {
    const Bytes body = Wire::hex(row.encoding.body);
    // One byte short; a bool is left with no body at all.
    source.far->receive(Wire::value(3, row.id, body.first(body.size() - 1)));
    EXPECT_EQ(source.far.takeErrors(), Errors{"record ends early"}) << row.id;
    EXPECT_FALSE(row.holds(*source.copy)) << row.id;
  }
  // Checked once after all rows: not one of the refused records may have counted as a change.
  EXPECT_EQ(source.copy->version(), version);
}

TYPED_TEST(LoggedValue, NothingElseIsLogged) {
  std::set<int> expected;
  for (const auto& row : table<TypeParam>.rows) {
    expected.insert(row.id);
  }
  if (std::is_same_v<TypeParam, PortDS>) {
    // Erased from the expected set only, so the test fails if a publication also sends it as a
    // record of its own.
    expected.erase(259);  // it travels in the orphan record
  }
  End end;
  end->publish(table<TypeParam>.make());
  const Wire::Records records = Wire::decode(end.takeAll());
  const Bytes type = Wire::u8(1) + Wire::text(table<TypeParam>.typeName);
  EXPECT_EQ(records.at(0).body.first(type.size()), type);
  std::set<int> found;
  for (const Wire::Record& record : records) {
    // Lower numbers are not scalars of the table and are passed over.
    if (record.attribute >= 258) {
      found.insert(record.attribute);
    }
  }
  EXPECT_EQ(found, expected);

  Published source(table<TypeParam>.make());
  source.owe(0);
  for (const int id : table<TypeParam>.unlogged) {
    source.adapter->doNotification(id, nullptr);
    if (id != 258) {  // below the first logged identifier, a pass starts at that one
      EXPECT_EQ(source.adapter->handleAttrFlowOut(id), 0) << id;
    }
    source.far->receive(Wire::value(3, id));
  }
  EXPECT_EQ(source.written(), Bytes());
  // Each unlogged identifier that arrived was skipped and counted once, and none was taken for a
  // value.
  EXPECT_EQ(source.far->skippedRecords(), table<TypeParam>.unlogged.size());
}

}  // namespace

// The logged attributes of the nine configuration, status and hardware entities.
#include <functional>

#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

// One row of a table: the attribute's id on the wire, its bit in the flow's dirty word, and the
// record that the change must give. A row has either a byte count in `width`, or `variableWidth` 1
// and `width` 0. The body is the value in hex, high byte first: -7 in two bytes is fff9.
template <class E>
struct Logged {
  int id;
  int bit;
  int variableWidth;
  int width;
  std::string_view body;
  std::function<void(E&)> change;
};

// Pastes a setter call into a lambda, so that `SET(ttlIs(64))` runs `entity.ttlIs(64)`. The lambda
// is generic, and the row's `std::function` settles the entity type when it is converted.
#define SET(...) [](auto& entity) { entity.__VA_ARGS__; }

// Each change gives its record at once, or its dirty bit and the record later. A copy that applies
// the record passes the same one on, and sends nothing back. `synced` has the has-synced bits,
// which are set in a flow that owes no collection.
template <class E>
void expectLogged(const std::function<Ptr<E>()>& make, U64 synced,
                  const std::vector<Logged<E>>& table) {
  for (const Logged<E>& row : table) {
    SCOPED_TRACE(row.id);
    // The ends and the entity are new for each row, so that no earlier change leaves a dirty bit
    // or a record behind.
    Link link;
    End onward;
    // With scheduled sending a change just marks its bit until the output is taken, which lets the
    // dirty word be read in between.
    End deferring({.sendMode = SendMode::scheduled});
    const Ptr<E> entity = make();
    link.share(entity);  // a port status brings its port first
    published(onward, link.far.copy<E>());
    published(deferring, entity, Flag::flowOutOnly);
    // The id is read from the near end but expected on all three streams, so each of them has to
    // number the entity alike.
    const Records expected = {{adapterOf(entity, link.near)->entityId().value(), row.id,
                               row.variableWidth, row.width, 0, 0, hex(row.body)}};

    row.change(*entity);
    // These checks must come before `takeAll`, which sends what is owed. For priority1 of `Config`
    // the word is 1 << 13 for the collection and 1 << 4 for the attribute, 8208 in all.
    ASSERT_TRUE(adapterOf(entity, deferring)->flowOut());
    EXPECT_EQ(adapterOf(entity, deferring)->flowOut()->vekDirtyBitSet0().value(),
              synced | 1U << row.bit);
    EXPECT_EQ(decode(deferring.takeAll()), expected);

    const Link::Traffic traffic = link.drain();
    EXPECT_EQ(decode(traffic.forth), expected);
    EXPECT_THAT(traffic.back, IsEmpty());
    EXPECT_EQ(decode(onward.takeAll()), expected);

    // A negated id stands for a removal, which a plain attribute does not have, so the two calls
    // together may give one record. The value has not changed since, so it is the same record
    // again.
    adapterOf(entity, link.near)->doNotification(-row.id, nullptr);
    adapterOf(entity, link.near)->doNotification(row.id, nullptr);
    EXPECT_EQ(decode(link.near.takeAll()), expected);
  }
}

// clang-format off
TEST(TreeAttributes, IntfConfig) {
  // The ids have gaps but the bits do not: 263 has bit 3 and 266 has bit 4, so a bit cannot be had
  // from the id by subtraction. Enumerators take four bytes whatever their value, and the time 1.5
  // goes as the eight bytes of an IEEE double.
  expectLogged<IntfConfig>([] { return intfConfigFactory("Et1"); }, 0, {
      {261,  1, 0, 2, "fff9",             SET(logSyncIntervalIs(-7))},
      {262,  2, 0, 1, "09",               SET(syncReceiptTimeoutIs(9))},
      {263,  3, 0, 2, "0008",             SET(logMinDelayReqIntervalIs(8))},
      {266,  4, 0, 1, "fd",               SET(logAnnounceIntervalIs(-3))},
      {267,  5, 0, 1, "ff",               SET(announceReceiptTimeoutIs(255))},
      {268,  6, 1, 0, "00000001",         SET(roleIs(master_))},
      {269,  7, 0, 1, "01",               SET(syncTestEnabledIs(true))},
      {272,  8, 0, 1, "11",               SET(logMinPdelayReqIntervalIs(17))},
      {273,  9, 1, 0, "000000ff",         SET(delayMechanismIs(autoConfigure_))},
      {274, 10, 1, 0, "00000007",         SET(transportModeIs(TransportMode(7)))},
      {275, 11, 0, 8, "0102030405060708", SET(linkDelayThresholdIs(0x0102030405060708))},
      {276, 12, 1, 0, "3ff8000000000000", SET(clearCountersRequestTimeIs(1.5))},
      {277, 13, 0, 1, "3f",               SET(dscpEventIs(63))},
      {278, 14, 0, 1, "01",               SET(dscpEventConfiguredIs(true))},
      {279, 15, 0, 1, "3e",               SET(dscpGeneralIs(62))},
      {280, 16, 0, 1, "01",               SET(dscpGeneralConfiguredIs(true))},
      {281, 17, 0, 1, "01",               SET(enabledIs(true))}});
}

TEST(TreeAttributes, Config) {
  // Bit 13 belongs to the collection of interfaces, attribute 271, and follows bit 12 of attribute
  // 270.
  expectLogged<Config>([] { return configFactory("ptp"); }, 1U << 13, {
      {258,  1, 0, 1, "01",       SET(enabledIs(true))},
      {259,  2, 1, 0, "00000005", SET(ptpModeIs(ptpGeneralized_))},
      {260,  3, 0, 1, "01",       SET(forwardPtpV1Is(true))},
      {261,  4, 0, 1, "07",       SET(priority1Is(7))},
      {262,  5, 0, 1, "08",       SET(priority2Is(8))},
      {263,  6, 0, 1, "09",       SET(domainNumberIs(9))},
      {264,  7, 0, 4, "00000033", SET(driftLimitIs(51))},
      {266,  8, 1, 0, "0a010203", SET(srcIpIs({10, 1, 2, 3}))},
      {267,  9, 0, 4, "00010002", SET(holdPtpTimeIntervalIs(0x10002))},
      {268, 10, 0, 1, "40",       SET(ttlIs(64))},
      {269, 11, 0, 1, "3f",       SET(globalDscpEventIs(63))},
      {270, 12, 0, 1, "3e",       SET(globalDscpGeneralIs(62))}});
}

TEST(TreeAttributes, StatusAndIntfStatus) {
  expectLogged<IntfStatus>([] { return intfStatusFactory(port("Et1")); }, 0, {
      {261, 2, 0, 1, "05", SET(maxForeignRecordsIs(5))}});
  // Attributes 260 to 263 hold bits 3 to 6, the collection 264 has bit 7 and 265 has bit 8, which
  // is why 266 is at bit 9. Its 48-bit mask is padded to eight bytes.
  expectLogged<Status>([] { return statusFactory("ptp"); }, 1U << 7, {
      {258, 1, 0, 1, "01",               SET(enabledIs(true))},
      {259, 2, 0, 1, "01",               SET(ptpSupportedIs(true))},
      {266, 9, 0, 8, "0000ffffffffffff", SET(tcTimestampMaskIs(0xffffffffffff))}});
}

TEST(TreeAttributes, Hardware) {
  expectLogged<HwIntfConfig>([] { return hwIntfConfigFactory("Et1"); }, 0, {
      {259, 1, 0, 1, "01", SET(enabledIs(true))},
      {260, 2, 0, 1, "01", SET(requestMacResetIs(true))}});
  // There are two collections here, 260 and 261, so two has-synced bits are set beside the changed
  // one.
  expectLogged<HwConfig>([] { return hwConfigFactory("ptp"); }, 1U << 3 | 1U << 4, {
      {258, 1, 1, 0, "00000001", SET(ptpModeIs(ptpBoundaryClock_))},
      {259, 2, 0, 1, "01",       SET(forwardPtpV1Is(true))}});
  expectLogged<HwIntfStatus>([] { return hwIntfStatusFactory("Et1"); }, 0, {
      {259, 1, 0, 1, "01",   SET(twoStepClockIs(true))},
      {260, 2, 0, 1, "01",   SET(timestampAtPacketEndIs(true))},
      {261, 3, 0, 2, "0102", SET(timestampMultiplierIs(0x102))},
      {262, 4, 0, 2, "0304", SET(timestampDividerIs(0x304))},
      {263, 5, 0, 1, "01",   SET(zeroMsb32BitsIs(true))}});
  // The clock quality is packed without padding: 06, then 21, then 4e5d make its four bytes.
  expectLogged<HwStatus>([] { return hwStatusFactory("ptp"); }, 1U << 5, {
      {258, 1, 0, 1, "01",               SET(ptpSupportedIs(true))},
      {259, 2, 0, 1, "00",               SET(ptpForwardV1SupportedIs(false))},
      {260, 3, 0, 1, "01",               SET(egressTimestampSequenceIdSupportedIs(true))},
      {261, 4, 1, 0, "06214e5d",         SET(clockQualityIs({6, 0x21, Lorvan::NetU16(0x4e5d)}))},
      {263, 6, 0, 8, "00000000ffffffff", SET(tcTimestampMaskIs(0xffffffff))}});
  expectLogged<HwTime>([] { return hwTimeFactory("ptp"); }, 0, {
      {258, 1, 1, 0, "0000000000000001 0000000000000002", SET(fpgaAndSystemTimeIs({1, 2}))}});
}
// clang-format on

/// What comes between the orphan record and the two signals that end it all.
Outline wholeState(const Ptr<Vek::Entity>& entity, std::string_view type, const Bytes& arguments) {
  // On a new stream the published entity gets id 3, which the expected records rely on. That holds
  // as long as it needs no other entity introduced before it.
  const End end;
  end->publish(entity);
  const Bytes bytes = end.takeAll();
  const Bytes head = orphan(3, type, arguments, stateAndWholeFollow);
  const Bytes tail = signal(3, Signal::sent) + signal(3, Signal::whole);
  EXPECT_EQ(bytes.first(head.size()), head);
  EXPECT_EQ(bytes.from(bytes.size() - tail.size()), tail);
  return outline(bytes.first(bytes.size() - tail.size()).from(head.size()));
}

TEST(TreeAttributes, TheOrphanRecordIsFollowedByExactlyTheLoggedAttributes) {
  EXPECT_THAT(wholeState(intfConfigFactory("Et1"), "Ptp::IntfConfig", text("Et1")),
              ElementsAre("261", "262", "263", "266", "267", "268", "269", "272", "273", "274",
                          "275", "276", "277", "278", "279", "280", "281"));
  // An empty collection still gives its begin and its end, and a child that is not set gives its
  // negated id, here -272.
  EXPECT_THAT(wholeState(configFactory("ptp"), "Ptp::Config", text("ptp")),
              ElementsAre("258", "259", "260", "261", "262", "263", "264", "266", "267", "268",
                          "269", "270", "begin 271", "end 271", "-272"));
  // The port is null so that no port comes first and takes id 3. It shows as the zero in the
  // arguments.
  EXPECT_THAT(wholeState(intfStatusFactory(nullptr), "Ptp::IntfStatus", u64(0)),
              ElementsAre("begin 260", "end 260", "261"));
  EXPECT_THAT(
      wholeState(statusFactory(""), "Ptp::Status", text("")),
      ElementsAre("258", "259", "260", "261", "262", "263", "begin 264", "end 264", "-265", "266"));
  EXPECT_THAT(wholeState(hwIntfConfigFactory("Et1"), "Ptp::HwIntfConfig", text("Et1")),
              ElementsAre("259", "260"));
  EXPECT_THAT(wholeState(hwConfigFactory("hw"), "Ptp::HwConfig", text("hw")),
              ElementsAre("258", "259", "begin 260", "end 260", "begin 261", "end 261"));
  EXPECT_THAT(wholeState(hwIntfStatusFactory("Et1"), "Ptp::HwIntfStatus", text("Et1")),
              ElementsAre("259", "260", "261", "262", "263"));
  EXPECT_THAT(wholeState(hwStatusFactory("hw"), "Ptp::HwStatus", text("hw")),
              ElementsAre("258", "259", "260", "261", "begin 262", "end 262", "263"));
  EXPECT_THAT(wholeState(hwTimeFactory("hw"), "Ptp::HwTime", text("hw")), ElementsAre("258"));
}

// The dirty word of a flow that is made to start at the given attribute. `published` has already
// taken the entity's state off the stream, so the word depends on the start and not on any change.
template <class E>
U64 dirtyWordFrom(const Ptr<E>& entity, Vek::AttributeId start) {
  const End end;
  const auto flow = adapterOf(published(end, entity), end)->flowOutIs(end->out(), {}, true, start);
  return Vek::dynamicCast<typename E::VekNboAttrLogSa::FlowOut>(flow)->vekDirtyBitSet0().value();
}

TEST(TreeAttributes, AFlowOwesFromItsStartAndHasSyncedBitsAreInverted) {
  // From 0 all is owed: bits 1 to 12 for the plain attributes and bit 14 for 272. Bit 13 is clear
  // because the collection 271 has yet to be sent.
  EXPECT_EQ(dirtyWordFrom(configFactory("c"), 0), 0b101'1111'1111'1110U);
  EXPECT_EQ(dirtyWordFrom(configFactory("c"), 266), 0b101'1111'0000'0000U);
  // The start is past 271, so the collection counts as synced and bit 13 is set, next to bit 14
  // for 272 itself.
  EXPECT_EQ(dirtyWordFrom(configFactory("c"), 272), 0b110'0000'0000'0000U);
  EXPECT_EQ(dirtyWordFrom(configFactory("c"), 0x7fffffff), 1U << 13);
  EXPECT_EQ(dirtyWordFrom(statusFactory("s"), 0), 0b11'0111'1110U);
  EXPECT_EQ(dirtyWordFrom(statusFactory("s"), 262), 0b11'0110'0000U);
  EXPECT_EQ(dirtyWordFrom(statusFactory("s"), 0x7fffffff), 1U << 7);
  // This start falls between the two collections: 260 is behind it, which sets bit 3, while 261 is
  // still owed, which keeps bit 4 clear.
  EXPECT_EQ(dirtyWordFrom(hwConfigFactory("h"), 261), 1U << 3);
  EXPECT_EQ(dirtyWordFrom(hwConfigFactory("h"), 0x7fffffff), 0b11000U);
  EXPECT_EQ(dirtyWordFrom(hwStatusFactory("h"), 0x7fffffff), 1U << 5);
  // A port status has no inverted bit: bits 1 and 2 are set when everything is owed, and nothing
  // is left at the last start.
  EXPECT_EQ(dirtyWordFrom(intfStatusFactory(nullptr), 0), 0b110U);
  EXPECT_EQ(dirtyWordFrom(intfStatusFactory(nullptr), 0x7fffffff), 0U);
}

TEST(TreeAttributes, AFlowHandsOutItsOwnBits) {
  // `HwTime` logs just attribute 258, so a flow that starts at 259 owes nothing.
  const auto flow =
      Vek::make<HwTime::VekNboAttrLogSa::FlowOut>(nullptr, nullptr, Vek::ConnectDesc(), false, 259);
  // This has to stay a reference, since the bit set through it must show in the flow's own answer.
  auto& bits = flow->vekDirtyBitSet0();
  EXPECT_FALSE(flow->hasDirtyAttributes());
  bits.vekIsFpgaAndSystemTimeDirtyIs(true);
  EXPECT_TRUE(flow->hasDirtyAttributes());
}

TEST(TreeAttributes, ADirtyKeyIsOwedWhateverItsFlag) {
  const End end;
  const auto adapter = adapterOf(published(end, hwConfigFactory("hw")), end);
  adapter->scheduledFlowOut();
  const auto flow = adapter->flowOut();
  EXPECT_FALSE(flow->hasDirtyAttributes());

  // The key's presence is what makes the flow dirty; the flag is a detail kept with it.
  flow->vekIsIntfConfigDirtyIs("Et1", false);
  EXPECT_TRUE(flow->hasDirtyAttributes());
  // A missing key and a key stored with false both return false here, so the result does not tell
  // whether something was removed; `hasDirtyAttributes` does. The same name in the other
  // collection is a separate key.
  EXPECT_FALSE(flow->vekIsDelayMechanismDirtyDel("Et1"));
  EXPECT_FALSE(flow->vekIsIntfConfigDirtyDel("Et1"));
  EXPECT_FALSE(flow->hasDirtyAttributes());

  flow->vekIsDelayMechanismDirtyIs("Et1", true);
  // Marking a key twice does not count up: the single removal below clears it.
  flow->vekIsDelayMechanismDirtyIs("Et1", true);
  EXPECT_TRUE(flow->vekIsDelayMechanismDirtyDel("Et1"));
  EXPECT_FALSE(flow->hasDirtyAttributes());
}

TEST(TreeAttributes, AValueOutOfRangeIsReportedAndGetsNoReply) {
  End end;
  const auto config = received<Config>(end, "Ptp::Config");
  // Five records, each with its own fate: 60 is taken, 49 and 64 are reported as out of range,
  // mode 9 is stored but counted as an unknown enumerator, and attribute 265, which `Config` does
  // not log, is skipped. The refused 49 leaves the drift limit at 60.
  end->receive(value(3, 264, u32(60)) + value(3, 264, u32(49)) + value(3, 269, u8(64)) +
               value(3, 259, u32(9)) + value(3, 265, u32(1)));
  EXPECT_EQ(end.takeErrors().size(), 2U);
  EXPECT_EQ(config->driftLimit(), 60U);
  EXPECT_EQ(config->ptpMode(), PtpMode(9));
  EXPECT_EQ(end->unknownEnums(), 1U);
  EXPECT_EQ(end->skippedRecords(), 1U);
  EXPECT_THAT(end.takeAll(), IsEmpty());
}

TEST(TreeAttributes, DelayMechanismsTravelByKey) {
  Link link({.bufferLimit = 1});
  const auto config = hwConfigFactory("hw");
  const auto copy = link.share(config);

  config->delayMechanismIs("Et1", p2p_);
  // The first word counts the bytes after it: 1d is 29, made of 16 for entity, attribute and
  // widths, and 13 for the body. 104 is attribute 260, and the removal further down has fffffefc,
  // which is -260.
  EXPECT_EQ(link.drain().forth,
            hex("0000001d 0000000000000003 00000104 01000000 01 00000003 457431 00000002 03"));
  config->delayMechanismDel("Et1");
  // The output is full now, so each key costs one record, with its last state.
  config->delayMechanismIs("Et2", e2e_);
  // This replaces the mechanism of Et2 before it was sent, so the peer never sees the first one.
  // Et3 comes and goes unsent, yet its removal is still written, as -260.
  config->delayMechanismIs("Et2", DelayMechanism(3));
  config->delayMechanismIs("Et3", e2e_);
  config->delayMechanismDel("Et3");
  EXPECT_EQ(link.drain().forth,
            hex("00000019 0000000000000003 fffffefc 01000000 01 00000003 457431 03") +
                value(3, 260, text("Et2") + u32(3)) + value(3, -260, text("Et3")));
  EXPECT_EQ(keysOf(copy->delayMechanismIterator()), Keys{"Et2"});
  EXPECT_EQ(copy->delayMechanism("Et2"), DelayMechanism(3));
  // The 3 that Et2 ends with is no known mechanism: the far end counts it and stores it all the
  // same.
  EXPECT_EQ(link.far->unknownEnums(), 1U);
}

}  // namespace
}  // namespace Trees

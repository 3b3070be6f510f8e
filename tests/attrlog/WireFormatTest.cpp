// Byte strings written by hand from docs/wire-format.md. A change here breaks running peers.
#include "tests/attrlog/Published.h"

namespace {

using namespace Ptp;
using namespace Support;
using Wire::hex;

// One End plays both sides here: what it sends for the master is compared byte for byte and then
// fed back to it as if a peer had sent it, so the same bytes pin both writing and reading.
TEST(WireFormat, AWholeDataSetAndItsRelease) {
  const Wire::Bytes bytes =
      hex("00000036 0000000000000001 00000088 01 00 00 00 01"  // the orphan record
          "    01 00000014 5074703a3a466f726569676e4d61737465724453 03 04 0000000000000003 02 03"
          "0000001c 0000000000000003 00000102 01 00 00 00 01 0102030405060708 0009 03"
          "00000016 0000000000000003 00000104 01 00 00 00 01 c0a80001 03"
          "00000016 0000000000000003 00000105 00 04 00 00 01 00000001 03"
          "0000001a 0000000000000003 00000106 01 00 00 00 01 3ff8000000000000 03"
          "00000013 0000000000000003 0000008b 01 00 00 00 01 01 03"    // its state is sent
          "00000013 0000000000000003 0000008b 01 00 00 00 01 02 03");  // it is whole
  // The values are set before the master is published, so they travel as its first state. The
  // announce count is never set, yet it is sent too, with its default of 1.
  const auto master = foreignMasterDSFactory();
  master->foreignMasterPortIdentityIs({ClockIdentity(0x0102030405060708), 9});
  master->foreignMasterIpAddrIs(Lorvan::IpAddr(0xc0a80001));
  master->updateTimeIs(1.5);
  End end;
  end->publish(master);
  EXPECT_EQ(end.takeAll(), bytes);
  // takeAll has emptied the output, so the next comparison sees the release alone.
  end->unpublish(master);
  EXPECT_EQ(end.takeAll(), hex("00000023 0000000000000001 00000089 01 00 00 00 01"
                               "    0000000000000003 0000000000000000 00 03"));

  end->receive(bytes);
  const auto copy = end.copy<ForeignMasterDS>();
  EXPECT_EQ(copy->foreignMasterIpAddr(), Lorvan::IpAddr(0xc0a80001));
  EXPECT_EQ(copy->updateTime(), 1.5);

  // The other side introduced the copy, so its identifier has the top bit.
  copy->foreignMasterAnnounceMessagesIs(2);
  EXPECT_EQ(end.takeAll(), hex("00000016 8000000000000003 00000105 00 04 00 00 01 00000002 03"));
}

// A peer builds its copy from the orphan record, so that record has to carry both factory
// arguments, the interface and the port identity.
TEST(WireFormat, APortsOrphanRecordCarriesItsArguments) {
  const auto port = portDSFactory(Lorvan::IntfId("Et1"), {ClockIdentity(0x0102030405060708), 9});
  Link link({.bufferLimit = 1});
  // The data set shared first takes up an identifier, so the port's is 5 here and not 3 as in the
  // other tests.
  link.share(defaultDSFactory());
  link.near->publish(port);
  // Writing the record reads the two arguments and nothing else. This is checked before the
  // getters below add reads of their own.
  EXPECT_EQ(port->readCount(), 2U);
  EXPECT_EQ(link.stepForth(), hex("0000003e 0000000000000001 00000088 01 00 00 00 01"
                                  "    01 0000000b 5074703a3a506f72744453"
                                  "    03 00000003 457431 0102030405060708 0009"
                                  "    04 0000000000000005 02 03"));
  EXPECT_EQ(link.far.copy<PortDS>()->intf(), port->intf());
  EXPECT_EQ(link.far.copy<PortDS>()->portIdentity(), port->portIdentity());
}

// A removal carries the key without a value, under the attribute's negated identifier:
// peerPathDelay is 263, 00000107, and its removal is -263, fffffef9.
TEST(WireFormat, MembersAndRemovals) {
  Published port(newPort());
  port->peerPathDelayIs(7, 2.5);
  port->peerPathDelayDel(7);
  port->disabledReasonIs(disabledIntfDown_, true);
  port->disabledReasonDel(disabledIntfDown_);
  EXPECT_EQ(port.written(),
            hex("0000001e 0000000000000003 00000107 01 00 00 00 01 00000007 4004000000000000 03"
                "00000016 0000000000000003 fffffef9 01 00 00 00 01 00000007 03"
                "00000017 0000000000000003 00000141 01 00 00 00 01 00000003 01 03"
                "00000016 0000000000000003 fffffebf 01 00 00 00 01 00000003 03"));
}

TEST(WireFormat, AQueueInFull) {
  Published current(currentDSFactory());
  // A member set while the link is stalled is not sent by itself. The queue goes out in full, its
  // member between two records that name the queue, and then its window: 4 and 5, the first index
  // and the next one to be given.
  current.whileStalled([&] { current->pathTraceIs(4, ClockIdentity(0x0102030405060708)); });
  EXPECT_EQ(current.drain().forth,
            hex("0000001b 0000000000000003 0000008a 01 00 00 00 01 00000112 00 00000000 03"
                "0000001e 0000000000000003 00000112 01 00 00 00 01 00000004 0102030405060708 03"
                "0000001b 0000000000000003 0000008a 01 00 00 00 01 00000112 02 00000000 03"
                "0000001a 0000000000000003 00000111 01 00 00 00 01 00000004 00000005 03"));
}

}  // namespace

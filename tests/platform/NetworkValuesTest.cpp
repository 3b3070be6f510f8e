/*
 * Checks the Lorvan network values: how they hold, compare, encode and print numbers, addresses
 * and interface names. Values are built from host numbers or text, and the expected bytes and
 * strings are spelled out in full.
 */
#include <Lorvan/EthAddr.h>
#include <Lorvan/IntfId.h>
#include <Lorvan/IpAddr.h>
#include <Lorvan/NetU16.h>
#include <Lorvan/NetU64.h>
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/Encoding.h"

namespace Lorvan {
namespace {

TEST(NetworkValues, NumbersAreHeldInNetworkOrderAndComparedByValue) {
  EXPECT_EQ(NetU64(0x0102030405060708).bytes(), (NetU64::Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(IpAddr(0x0a000001).bytes(), (IpAddr::Bytes{10, 0, 0, 1}));
  // On a little-endian host the stored bytes of 1 (00 01) read as 256, and those of 256 as 1, so
  // comparing them unconverted would reverse the order.
  EXPECT_LT(NetU16(1), NetU16(256));
  EXPECT_LT(NetU64(255), NetU64(1ULL << 63));
}

TEST(NetworkValues, LogEncodings) {
  Support::expectEncoding(NetU16(319), {0x01, 0x3f});
  Support::expectEncoding(NetU64(0xf102030405060708), {0xf1, 2, 3, 4, 5, 6, 7, 8});
  Support::expectEncoding(IpAddr(10, 0, 0, 1), {10, 0, 0, 1});
  // A name is encoded as a four-byte length and then its characters; an empty one is just the
  // length.
  Support::expectEncoding(IntfId("Et1"), {0, 0, 0, 3, 'E', 't', '1'});
  Support::expectEncoding(IntfId(), {0, 0, 0, 0});
}

TEST(NetworkValues, TextForms) {
  std::ostringstream stream;
  stream << NetU16(319) << ' ' << IpAddr(224, 0, 1, 129) << ' ' << EthAddr(1, 0x80, 0xc2, 0, 0, 14)
         << ' ' << IntfId("Et1");
  EXPECT_EQ(stream.str(), "319 224.0.1.129 01:80:c2:00:00:0e Et1");
  EXPECT_EQ(valueToStrep(IpAddr()), "'0.0.0.0'");
  EXPECT_EQ(valueToStrep(EthAddr()), "'00:00:00:00:00:00'");
  // The strep is quoted, so a quote within the name is escaped.
  EXPECT_EQ(valueToStrep(IntfId("a'b")), R"('a\'b')");
}

TEST(NetworkValues, InterfacesOfOneNameAreOneKey) {
  // This name is joined from two pieces, so equality and hash have to go by the characters and not
  // by where they are stored.
  const IntfId built(Vek::String8("Et") + "1");
  EXPECT_EQ(built, IntfId("Et1"));
  EXPECT_EQ(built.hash(), IntfId("Et1").hash());
  EXPECT_LT(built, IntfId("Et2"));
  EXPECT_EQ(IntfId(), IntfId(""));
}

}  // namespace
}  // namespace Lorvan

#include <Ptp/Constants.h>
#include <Vek/Exception.h>

namespace Ptp {
namespace {

// Bridges never forward the link-local address, so it reaches the neighbour alone.
constexpr Lorvan::EthAddr linkLocalEthAddr(0x01, 0x80, 0xC2, 0x00, 0x00, 0x0E);
constexpr Lorvan::EthAddr primaryEthAddr(0x01, 0x1B, 0x19, 0x00, 0x00, 0x00);

// An IPv4 group's Ethernet address ends in the low 23 bits of the group.
constexpr Lorvan::EthAddr ethAddrOfGroup(Lorvan::IpAddr group) {
  const Lorvan::IpAddr::Bytes& bytes = group.bytes();
  return {0x01, 0x00, 0x5E, static_cast<U8>(bytes[1] & 0x7F), bytes[2], bytes[3]};
}

}  // namespace

Lorvan::EthAddr Constants::getPtpMcastEthAddr(MessageTypeNumber messageType, bool l2,
                                              PtpMode ptpMode) {
  const bool peerDelay = isPdelayMessage(messageType);
  const bool generalized = ptpMode == ptpGeneralized_;
  if (l2) {
    return peerDelay || generalized ? linkLocalEthAddr : primaryEthAddr;
  }
  if (generalized && !peerDelay) {
    Vek::throwRangeException("ptpGeneralized has no IPv4 multicast address for " +
                             stringValue(messageType));
  }
  return ethAddrOfGroup(getPtpMcastIpAddr(messageType));
}

U8 Constants::getControlField(MessageTypeNumber messageType) {
  switch (messageType) {
    case messageSync_:
      return 0;
    case messageDelayReq_:
      return 1;
    case messageFollowUp_:
      return 2;
    case messageDelayResp_:
      return 3;
    case messageManagement_:
      return 4;
    default:
      return 5;
  }
}

}  // namespace Ptp

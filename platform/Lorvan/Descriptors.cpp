#include <Lorvan/EthAddr.h>
#include <Lorvan/IntfId.h>
#include <Lorvan/IpAddr.h>
#include <Lorvan/NetU16.h>
#include <Lorvan/NetU64.h>

#include <array>

#include "platform/Vek/registry/PlatformType.h"

namespace Lorvan {

using Vek::platformType;
using Vek::PlatformValueType;
using Vek::VekType;

VekType* EthAddr::_fwkType() { return platformType<PlatformValueType<EthAddr>>("Lorvan::EthAddr"); }

VekType* IntfId::_fwkType() { return platformType<PlatformValueType<IntfId>>("Lorvan::IntfId"); }

VekType* IpAddr::_fwkType() { return platformType<PlatformValueType<IpAddr>>("Lorvan::IpAddr"); }

template <>
VekType* NetU16::descriptor() {
  return platformType<PlatformValueType<NetU16>>("Lorvan::NetU16");
}

template <>
VekType* NetU64::descriptor() {
  return platformType<PlatformValueType<NetU64>>("Lorvan::NetU64");
}

[[maybe_unused]] static const std::array boundAtLoad = {EthAddr::_fwkType(), IntfId::_fwkType(),
                                                        IpAddr::_fwkType(), NetU16::_fwkType(),
                                                        NetU64::_fwkType()};

}  // namespace Lorvan

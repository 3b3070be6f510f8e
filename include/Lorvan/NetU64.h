// A 64-bit number in network byte order.
#pragma once

#include <Lorvan/NetNumber.h>

namespace Lorvan {

using NetU64 = NetNumber<Vek::U64>;

}  // namespace Lorvan

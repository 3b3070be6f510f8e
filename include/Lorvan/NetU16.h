// A 16-bit number in network byte order.
#pragma once

#include <Lorvan/NetNumber.h>

namespace Lorvan {

using NetU16 = NetNumber<Vek::U16>;

}  // namespace Lorvan

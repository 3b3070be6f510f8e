// The reading end of an attribute log: the body of the record being delivered.
#pragma once

#include <Vek/ByteConnection.h>

namespace Vek::NboAttrLog {

class In : public ByteConnection::In {
 public:
  /// A time on the clock `Vek::now()`, which all processes share.
  double nextSeconds() { return nextdouble(); }
};

}  // namespace Vek::NboAttrLog

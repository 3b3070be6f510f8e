#include <Vek/ByteConnection.h>
#include <Vek/Exception.h>

namespace Vek::ByteConnection {

void In::positionIs(std::size_t position) {
  if (position > body_.size()) {
    throwEndsEarly();
  }
  position_ = position;
}

String8 In::nextString() {
  const std::size_t start = position_;
  const U32 size = nextU32();
  if (size > remaining()) {
    position_ = start;
    throwEndsEarly();
  }
  return String8(std::string_view(reinterpret_cast<const char*>(take(size)), size));
}

void In::throwEndsEarly() { throw AttrLogFormatException("record ends early"); }

}  // namespace Vek::ByteConnection

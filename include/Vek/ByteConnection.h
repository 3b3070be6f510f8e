// Bounded reading of numbers and texts in network byte order.
//
// An input reads within one body. A read or a seek past its end raises `AttrLogFormatException`
// and consumes nothing.
#pragma once

#include <Vek/NboAttrLog/Record.h>
#include <Vek/Ptr.h>

#include <span>
#include <type_traits>

namespace Vek::ByteConnection {

class In : public PtrInterface {
 public:
  /// Starts reading `body`, which the caller keeps alive.
  void bodyIs(std::span<U8> body) {
    body_ = body;
    position_ = 0;
  }
  std::size_t position() const { return position_; }
  void positionIs(std::size_t position);
  std::size_t remaining() const { return body_.size() - position_; }

  template <std::integral T>
  T nextInteger() {
    return static_cast<T>(NboAttrLog::loadNumber<std::make_unsigned_t<T>>(take(sizeof(T))));
  }
  bool nextbool() { return nextU8() != 0; }
  U8 nextU8() { return nextInteger<U8>(); }
  S8 nextS8() { return nextInteger<S8>(); }
  U16 nextU16() { return nextInteger<U16>(); }
  S16 nextS16() { return nextInteger<S16>(); }
  U32 nextU32() { return nextInteger<U32>(); }
  S32 nextS32() { return nextInteger<S32>(); }
  U64 nextU64() { return nextInteger<U64>(); }
  S64 nextS64() { return nextInteger<S64>(); }
  double nextdouble() { return std::bit_cast<double>(nextU64()); }
  String8 nextString();

 protected:
  U8* take(std::size_t size) {
    if (size > remaining()) [[unlikely]] {
      throwEndsEarly();
    }
    return body_.data() + std::exchange(position_, position_ + size);
  }

 private:
  [[noreturn]] static void throwEndsEarly();

  std::span<U8> body_;
  std::size_t position_ = 0;
};

}  // namespace Vek::ByteConnection

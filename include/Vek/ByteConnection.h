// Bounded reading of numbers and texts in network byte order.
//
// An input reads within one body. A read or a seek past its end raises `AttrLogFormatException`
// and consumes nothing.
#pragma once

#include <Vek/NboAttrLog/Record.h>
#include <Vek/Ptr.h>

#include <span>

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

  bool nextbool() { return nextU8() != 0; }
  U8 nextU8() { return next<U8>(); }
  S8 nextS8() { return static_cast<S8>(next<U8>()); }
  U16 nextU16() { return next<U16>(); }
  S16 nextS16() { return static_cast<S16>(next<U16>()); }
  U32 nextU32() { return next<U32>(); }
  S32 nextS32() { return static_cast<S32>(next<U32>()); }
  U64 nextU64() { return next<U64>(); }
  S64 nextS64() { return static_cast<S64>(next<U64>()); }
  double nextdouble() { return std::bit_cast<double>(next<U64>()); }
  String8 nextString();

 protected:
  U8* take(std::size_t size) {
    if (size > remaining()) [[unlikely]] {
      throwEndsEarly();
    }
    return body_.data() + std::exchange(position_, position_ + size);
  }

 private:
  template <class T>
  T next() {
    return NboAttrLog::loadNumber<T>(take(sizeof(T)));
  }
  [[noreturn]] static void throwEndsEarly();

  std::span<U8> body_;
  std::size_t position_ = 0;
};

}  // namespace Vek::ByteConnection

#include <Vek/Exception.h>
#include <Vek/NboAttrLog/Out.h>

#include <algorithm>

namespace Vek::NboAttrLog {

// An empty buffer always has room, or nothing could ever be sent.
Out::Out(std::size_t limit, Ptr<In> reverse, String8 peerName)
    : limit_(std::max<std::size_t>(limit, 1)),
      reverse_(std::move(reverse)),
      peerName_(std::move(peerName)) {}

Out& Out::append(const String8& text) {
  append(static_cast<U32>(text.size()));
  std::copy_n(text.view().data(), text.size(), extend(text.size()));
  return *this;
}

void Out::consume(std::size_t size) {
  begin_ += std::min(size, pending().size());
  if (begin_ == end_) {
    begin_ = end_ = 0;
  }
}

// Leaves at least half of the buffer free, so that moving its contents costs little per byte.
void Out::makeSpace(std::size_t size) {
  constexpr std::size_t smallestBuffer = 256;
  const std::size_t used = end_ - begin_;
  const U8* contents = buffer_.get() + begin_;
  if (2 * (used + size) > capacity_) {
    const std::size_t capacity = std::bit_ceil(std::max(2 * (used + size), smallestBuffer));
    auto larger = std::make_unique_for_overwrite<U8[]>(capacity);
    std::copy_n(contents, used, larger.get());
    buffer_ = std::move(larger);
    capacity_ = capacity;
  } else {
    std::memmove(buffer_.get(), contents, used);
  }
  if (hasOpenRecord()) {
    openSince_ -= begin_;
  }
  begin_ = 0;
  end_ = used;
}

void Out::refuseOversizedRecord() {
  abandonRecord();
  throwRangeException("attribute-log record too long");
}

}  // namespace Vek::NboAttrLog

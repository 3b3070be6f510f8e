// The writing end of an attribute log: a buffer of whole records that wait for the transport.
//
// A record is `nextHeaderIs`, the opening token, its items and the closing token. Until it is
// closed it is not part of `pending()`, and it can be abandoned without a trace. The buffer's limit
// is soft: writers ask `hasSufficientBuffer()` first, and the output never drops a record.
#pragma once

#include <Vek/NboAttrLog/In.h>
#include <Vek/NboAttrLog/Record.h>
#include <Vek/Ptr.h>

#include <memory>
#include <span>
#include <type_traits>

namespace Vek::NboAttrLog {

class Out : public PtrInterface {
 public:
  /// The parts of an orphan record.
  enum class PayloadSection : U8 { type = 1, arguments = 3, identifier = 4 };

  static constexpr std::size_t defaultLimit = 65536;

  /// `reverse` is the input of the same connection, if the output has one.
  explicit Out(std::size_t limit = defaultLimit, Ptr<In> reverse = nullptr, String8 peerName = {});

  const Ptr<In>& reverseLog() const { return reverse_; }
  const String8& peerName() const { return peerName_; }

  bool hasSufficientBuffer() const { return end_ - begin_ < limit_; }

  /// Starts a record, abandoning one that is still open.
  void nextHeaderIs(const MsgHeader& header) {
    abandonRecord();
    storeHeader(extend(lengthSize + headerSize) + lengthSize, header);
    openSince_ = end_ - lengthSize - headerSize;
  }
  void currentPayloadSectionIs(PayloadSection section) { append(static_cast<U8>(section)); }
  bool hasOpenRecord() const { return openSince_ != noRecord; }
  void abandonRecord() {
    if (hasOpenRecord()) {
      end_ = std::exchange(openSince_, noRecord);
    }
  }
  /// Raises `RangeException`, and abandons the record, if it is longer than `maxRecordLength`.
  void closeRecord() {
    if (!hasOpenRecord()) {
      return;
    }
    const std::size_t length = end_ - openSince_ - lengthSize;
    if (length > maxRecordLength) [[unlikely]] {
      refuseOversizedRecord();
    }
    storeNumber(&buffer_[std::exchange(openSince_, noRecord)], static_cast<U32>(length));
    ++recordCount_;
  }
  /// How many records have been closed.
  U64 recordCount() const { return recordCount_; }

  template <std::unsigned_integral T>
  Out& append(T number) {
    storeNumber(extend(sizeof number), number);
    return *this;
  }
  Out& append(const String8& text);

  /// The bytes that the transport has yet to take; valid until the next write.
  std::span<const U8> pending() const {
    return {buffer_.get() + begin_, (hasOpenRecord() ? openSince_ : end_) - begin_};
  }
  /// The transport has taken the first `size` bytes of `pending()`.
  void consume(std::size_t size);

 private:
  static constexpr std::size_t noRecord = ~std::size_t(0);

  U8* extend(std::size_t size) {
    if (size > capacity_ - end_) [[unlikely]] {
      makeSpace(size);
    }
    return buffer_.get() + std::exchange(end_, end_ + size);
  }
  void makeSpace(std::size_t size);
  [[noreturn]] void refuseOversizedRecord();

  std::unique_ptr<U8[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::size_t openSince_ = noRecord;
  std::size_t limit_;
  U64 recordCount_ = 0;
  Ptr<In> reverse_;
  String8 peerName_;
};

template <std::integral T>
Out& operator<<(Out& out, T number) {
  if constexpr (std::same_as<T, bool>) {
    return out.append(static_cast<U8>(number));
  } else {
    return out.append(static_cast<std::make_unsigned_t<T>>(number));
  }
}
inline Out& operator<<(Out& out, double number) { return out.append(std::bit_cast<U64>(number)); }
inline Out& operator<<(Out& out, const String8& text) { return out.append(text); }
inline Out& operator<<(Out& out, const TypeId& type) { return out.append(type.fullName); }
inline Out& operator<<(Out& out, const EntityId& id) { return out.append(id.value()); }
inline Out& operator<<(Out& out, Connection::Out::TransactToken token) {
  out.append(static_cast<U8>(token));
  if (token == Connection::Out::TransactToken::close) {
    out.closeRecord();
  }
  return out;
}

/// Whatever can be written to an output can be written through a pointer to it.
template <class T>
auto operator<<(const Ptr<Out>& out, const T& item) -> decltype(*out << item) {
  return *out << item;
}

/// Writes one record, whole or not at all. `writeBody()` appends the items.
template <class Body>
void writeRecord(Out& out, const MsgHeader& header, const Body& writeBody) {
  try {
    out.nextHeaderIs(header);
    out << Connection::Out::TransactToken::open;
    writeBody();
    out << Connection::Out::TransactToken::close;
  } catch (...) {
    out.abandonRecord();
    throw;
  }
}

}  // namespace Vek::NboAttrLog

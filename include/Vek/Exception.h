// The platform's exceptions. Every error is one of these; no operation returns an error code.
#pragma once

#include <Vek/String8.h>

#include <exception>
#include <utility>

namespace Vek {

class Exception : public std::exception {
 public:
  /// What an `Expect` scope is prepared for.
  enum class Id { any = 0, range = 12, nameInUse = 16, attrLogRecord = 48 };

  explicit Exception(String8 message) : message_(std::move(message)) {}

  const String8& message() const { return message_; }
  const char* what() const noexcept override;

 private:
  String8 message_;
};

/// A value outside its range, or a text that does not parse.
class RangeException : public Exception {
 public:
  using Exception::Exception;
};

/// The name or key already belongs to another entity.
class NameInUseException : public Exception {
 public:
  using Exception::Exception;
};

/// A breach of one of the platform's protocols.
class InternalException : public Exception {
 public:
  using Exception::Exception;
};

/// A change that a read-only attribute log refuses.
class ReadOnlyException : public Exception {
 public:
  using Exception::Exception;
};

/// A record names an entity that is unknown or of the wrong type.
class AttrLogEntityException : public Exception {
 public:
  using Exception::Exception;
};

/// The record being written must be started again.
class AttrLogRecordException : public Exception {
 public:
  using Exception::Exception;
};

/// An entity cannot be given an identifier on the stream just now.
class EntityIdUnavailableException : public Exception {
 public:
  using Exception::Exception;
};

/// Incoming bytes that are no well-formed record.
class AttrLogFormatException : public Exception {
 public:
  using Exception::Exception;
};

/// The transport under a stream has failed.
class ConnectionException : public Exception {
 public:
  using Exception::Exception;
};

[[noreturn]] void throwRangeException(const String8& message);
[[noreturn]] void throwNameInUseException(const String8& message);
[[noreturn]] void throwInternalException(const String8& message);

/// Marks a scope whose exceptions of one kind the caller handles. It keeps no state.
class [[maybe_unused]] Expect {
 public:
  constexpr explicit Expect(Exception::Id /*expected*/) {}
  Expect(const Expect&) = delete;
  Expect& operator=(const Expect&) = delete;
};

}  // namespace Vek

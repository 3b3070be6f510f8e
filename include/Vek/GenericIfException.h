// The errors of misusing a reflective wrapper. A refused request has changed nothing.
#pragma once

#include <Vek/Exception.h>
#include <Vek/Types.h>

namespace Vek {

class GenericIfException : public Exception {
 public:
  GenericIfException(String8 message, String8 text)
      : Exception(std::move(message)), text_(std::move(text)) {}

  /// What the message is about: as a rule the name of an attribute, an argument or a type.
  const String8& text() const { return text_; }

 private:
  String8 text_;
};

/// A change was asked of a const wrapper.
class ConstException : public GenericIfException {
 public:
  using GenericIfException::GenericIfException;
};

/// A key was given where none is taken.
class BadIndexAttrException : public GenericIfException {
 public:
  using GenericIfException::GenericIfException;
};

/// The attribute does not serve the operation.
class OpNotSupportedException : public GenericIfException {
 public:
  OpNotSupportedException(String8 message, String8 text, S32 op)
      : GenericIfException(std::move(message), std::move(text)), op_(op) {}

  S32 op() const { return op_; }

 private:
  S32 op_;
};

/// The text names what was missing, or the type that was given in place of another.
class TypeException : public GenericIfException {
 public:
  using GenericIfException::GenericIfException;
};

/// The text names what was given too many arguments.
class UnknownArgException : public GenericIfException {
 public:
  using GenericIfException::GenericIfException;
};

/// The text is the name that was not found or, for an identifier, the name of the type.
class UnknownAttrException : public GenericIfException {
 public:
  using GenericIfException::GenericIfException;
};

}  // namespace Vek

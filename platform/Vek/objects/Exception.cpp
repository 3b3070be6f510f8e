/*
 * Defines the text of an exception and the functions through which other code throws one from a
 * message alone.
 */
#include <Vek/Exception.h>

namespace Vek {

const char* Exception::what() const noexcept { return message_.c_str(); }

void throwRangeException(const String8& message) { throw RangeException(message); }

void throwNameInUseException(const String8& message) { throw NameInUseException(message); }

void throwInternalException(const String8& message) { throw InternalException(message); }

}  // namespace Vek

// What a reflective call comes to, as a text that a table of cases can spell out.
#pragma once

#include <Vek/Reflection.h>

#include <string>

namespace Reflection {

using Vek::GenericIf;
using Vek::Ptr;
using Wrapper = Ptr<GenericIf>;
using Op = GenericIf::OpId;

inline Wrapper parse(const char* type, const char* text) {
  return Vek::VekType::find(type)->fromText(text);
}

inline Wrapper build(const char* type, const std::vector<Wrapper>& arguments = {}) {
  return Vek::VekType::find(type)->fromList(arguments);
}

inline Wrapper list(GenericIf::List elements = {}) {
  return GenericIf::wrapList(std::move(elements));
}

inline std::string str(const Vek::String8& text) { return std::string(text.view()); }

/// As "U8 7", "const PortDS" or "none".
inline std::string describe(const Ptr<const GenericIf>& wrapper) {
  if (!wrapper) {
    return "none";
  }
  return (wrapper->isConst() ? "const " : "") + str(wrapper->type()->name()) +
         (wrapper->type()->isEntity() ? "" : " " + str(wrapper->strRep()));
}

/// The result described, or the error, as "type error: intf".
template <class Call>
std::string outcomeOf(const Call& call) {
  try {
    return describe(call());
  } catch (const Vek::ConstException& error) {
    return "const error: " + str(error.text());
  } catch (const Vek::BadIndexAttrException& error) {
    return "bad index: " + str(error.text());
  } catch (const Vek::OpNotSupportedException& error) {
    return "unsupported " + std::to_string(error.op()) + ": " + str(error.text());
  } catch (const Vek::TypeException& error) {
    return "type error: " + str(error.text());
  } catch (const Vek::UnknownArgException& error) {
    return "surplus: " + str(error.text());
  } catch (const Vek::UnknownAttrException& error) {
    return "unknown: " + str(error.text());
  } catch (const Vek::RangeException& error) {
    return "range error: " + str(error.message());
  }
}

}  // namespace Reflection

// The platform's fixed-width numbers and attribute identifiers.
//
// The 64-bit types are spelled `long long` so that they pick the same overloads on 32 and 64 bits.
#pragma once

#if __cplusplus < 202002L
#error "These headers need C++20 or later: compile with -std=c++20."
#endif

namespace Vek {

using S8 = signed char;
using U8 = unsigned char;
using S16 = short;
using U16 = unsigned short;
using S32 = int;
using U32 = unsigned int;
using S64 = long long;
using U64 = unsigned long long;

/// Numbers one attribute of a type. In the attribute log a negated identifier marks a removal.
using AttributeId = S32;

/// Identifiers below `firstEntityAttribute` belong to the platform.
namespace AttributeIds {
inline constexpr AttributeId fwkKey = 0;
inline constexpr AttributeId zeroReferences = 5;
inline constexpr AttributeId syncMode = 135;
inline constexpr AttributeId orphan = 136;  ///< also the parent attribute of a new entity
inline constexpr AttributeId release = 137;
inline constexpr AttributeId transaction = 138;
inline constexpr AttributeId signal = 139;
inline constexpr AttributeId finish = 140;
inline constexpr AttributeId ready = 141;
inline constexpr AttributeId wrapper = 144;
inline constexpr AttributeId adapterForMsgChannel = 153;
inline constexpr AttributeId hasAttrLogInterface = 154;
inline constexpr AttributeId firstValueAttribute = 2;
inline constexpr AttributeId firstEntityAttribute = 258;
}  // namespace AttributeIds

/// Selects the constructor that reads a value from an attribute-log input.
struct StreamBogon {};

}  // namespace Vek

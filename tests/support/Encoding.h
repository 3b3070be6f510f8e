// Checks a value's attribute-log encoding in both directions against bytes written out by hand.
#pragma once

#include <Vek/Exception.h>
#include <Vek/NboAttrLog/Out.h>
#include <gtest/gtest.h>

#include <span>
#include <vector>

namespace Support {

using Bytes = std::vector<Vek::U8>;

// Both helpers use a new log for each call. `expectEncoding` compares the encoded value with the
// expected bytes, then decodes those bytes and encodes the result again, so that no `==` is needed
// on `T`.
template <class T>
Bytes encodingOf(const T& value) {
  const auto out = Vek::make<Vek::NboAttrLog::Out>();
  out << value;
  return {out->pending().begin(), out->pending().end()};
}

template <class T>
void expectEncoding(const T& value, Bytes bytes) {
  EXPECT_EQ(encodingOf(value), bytes);

  const auto in = Vek::make<Vek::NboAttrLog::In>();
  in->bodyIs(bytes);
  EXPECT_EQ(encodingOf(T(in.ptr(), Vek::StreamBogon())), bytes);
  EXPECT_EQ(in->remaining(), 0U);

  // An empty encoding has no last byte to cut off.
  if (!bytes.empty()) {
    in->bodyIs(std::span(bytes).first(bytes.size() - 1));
    EXPECT_THROW(T(in.ptr(), Vek::StreamBogon()), Vek::AttrLogFormatException);
  }
}

}  // namespace Support

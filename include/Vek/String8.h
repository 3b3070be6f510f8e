// An immutable text of any bytes, zero included. It is one pointer wide and copies share its bytes.
//
// The empty text allocates nothing and can be used during static initialisation. Like every count,
// a text's is atomic only while `VFPtrInterface::enableThreadSafePointers` is set.
#pragma once

#include <Vek/Ptr.h>
#include <Vek/Types.h>

#include <atomic>
#include <compare>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

namespace Vek {

class String8 {
 public:
  using IteratorConst = const char*;

  constexpr String8() = default;
  /// Null is the empty text.
  String8(const char* text) : String8(viewOf(text)) {}
  String8(const std::string& text) : String8(std::string_view(text)) {}
  explicit String8(std::string_view text) : block_(newBlock(text, {})) {}

  String8(const String8& other) noexcept : block_(other.block_) {
    if (isCounted()) {
      addReferences(1);
    }
  }
  String8(String8&& other) noexcept : block_(std::exchange(other.block_, &emptyBlock)) {}
  String8& operator=(String8 other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~String8() {
    if (isCounted() && addReferences(-1) == 0) {
      deleteBlock(block_);
    }
  }

  /// Makes the bytes permanent: they are never freed, and any thread may copy the text.
  void referencesLeak() const {
    if (isCounted()) {
      block_->references = 0;
    }
  }

  std::size_t size() const { return block_->size; }
  bool empty() const { return size() == 0; }
  const char* c_str() const { return empty() ? "" : reinterpret_cast<const char*>(block_ + 1); }
  std::string_view view() const { return {c_str(), size()}; }
  IteratorConst begin() const { return c_str(); }
  IteratorConst end() const { return c_str() + size(); }

  /// Depends on the bytes alone: it is the same in every process, on 32 and 64 bits.
  U32 hash() const { return block_->hash; }

  friend bool operator==(const String8& a, const String8& b) {
    return a.block_ == b.block_ || (a.hash() == b.hash() && a.view() == b.view());
  }
  friend bool operator==(const String8& a, const char* b) { return a.view() == viewOf(b); }
  friend std::strong_ordering operator<=>(const String8& a, const String8& b) {
    return a.view() <=> b.view();
  }

  friend String8 operator+(const String8& a, const String8& b) { return join(a.view(), b.view()); }
  friend String8 operator+(const String8& a, const char* b) { return join(a.view(), viewOf(b)); }
  friend String8 operator+(const char* a, const String8& b) { return join(viewOf(a), b.view()); }

 private:
  // The bytes and a closing zero follow the block. Only `emptyBlock` has size 0.
  struct Block {
    std::ptrdiff_t references;  // 0 in a permanent block, which is not counted
    std::size_t size;
    U32 hash;
  };

  static std::string_view viewOf(const char* text) { return text ? text : ""; }
  static String8 join(std::string_view head, std::string_view tail);
  static Block* newBlock(std::string_view head, std::string_view tail);
  static void deleteBlock(Block* block) noexcept;

  bool isCounted() const {
    return std::atomic_ref(block_->references).load(std::memory_order_relaxed) != 0;
  }
  std::ptrdiff_t addReferences(std::ptrdiff_t delta) const {
    if (VFPtrInterface::enableThreadSafePointers) [[unlikely]] {
      return std::atomic_ref(block_->references).fetch_add(delta, std::memory_order_acq_rel) +
             delta;
    }
    return block_->references += delta;
  }

  static Block emptyBlock;

  Block* block_ = &emptyBlock;
};

std::ostream& operator<<(std::ostream& stream, const String8& text);

}  // namespace Vek

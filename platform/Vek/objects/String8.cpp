#include <Vek/String8.h>

#include <algorithm>
#include <new>
#include <ostream>

namespace Vek {
namespace {

// FNV-1a and a final avalanche: maps choose a bucket by a few bits, and names such as "Ethernet1"
// and "Ethernet2" differ only at their end.
U32 hashOf(std::string_view text) {
  U32 hash = 0x811c9dc5;
  for (const char byte : text) {
    hash = (hash ^ static_cast<U8>(byte)) * 0x01000193;
  }
  hash = (hash ^ (hash >> 16)) * 0x85ebca6b;
  hash = (hash ^ (hash >> 13)) * 0xc2b2ae35;
  return hash ^ (hash >> 16);
}

}  // namespace

constinit String8::Block String8::emptyBlock = {0, 0, 0};

String8 String8::join(std::string_view head, std::string_view tail) {
  String8 joined;
  joined.block_ = newBlock(head, tail);
  return joined;
}

String8::Block* String8::newBlock(std::string_view head, std::string_view tail) {
  const std::size_t size = head.size() + tail.size();
  if (size == 0) {
    return &emptyBlock;
  }
  void* memory = ::operator new(sizeof(Block) + size + 1);
  char* bytes = static_cast<char*>(memory) + sizeof(Block);
  std::copy(head.begin(), head.end(), bytes);
  std::copy(tail.begin(), tail.end(), bytes + head.size());
  bytes[size] = '\0';
  return new (memory) Block{1, size, hashOf({bytes, size})};
}

void String8::deleteBlock(Block* block) noexcept { ::operator delete(block); }

std::ostream& operator<<(std::ostream& stream, const String8& text) {
  return stream << text.view();
}

}  // namespace Vek

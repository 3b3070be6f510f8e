// An intrusive, singly linked list that owns nothing. `T` supplies the link `T* next_`.
#pragma once

#include <Vek/Types.h>

#include <utility>

namespace Vek {

template <class T>
class ListRaw {
 public:
  ListRaw() = default;
  ListRaw(const ListRaw&) = delete;
  ListRaw& operator=(const ListRaw&) = delete;

  U32 size() const { return size_; }
  /// Advances with every link and unlink.
  U32 version() const { return version_; }
  T* first() const { return first_; }
  static T* next(const T& item) { return item.next_; }

  void pushFront(T& item) { link(nullptr, item); }
  void pushBack(T& item) { link(last_, item); }

  /// Does nothing if the item is not in the list.
  void remove(T& item) {
    T* before = nullptr;
    for (T* at = first_; at != &item; before = std::exchange(at, at->next_)) {
      if (!at) {
        return;
      }
    }
    linkAfter(before) = std::exchange(item.next_, nullptr);
    if (last_ == &item) {
      last_ = before;
    }
    --size_;
    ++version_;
  }

  void clear() {
    while (first_) {
      first_ = std::exchange(first_->next_, nullptr);
    }
    last_ = nullptr;
    size_ = 0;
    ++version_;
  }

 private:
  T*& linkAfter(T* before) { return before ? before->next_ : first_; }
  void link(T* before, T& item) {
    item.next_ = std::exchange(linkAfter(before), &item);
    if (last_ == before) {
      last_ = &item;
    }
    ++size_;
    ++version_;
  }

  U32 version_ = 0;
  U32 size_ = 0;
  T* first_ = nullptr;
  T* last_ = nullptr;
};

}  // namespace Vek

/*
 * Keeps a linked queue of members ordered by a 64-bit position, with a lap count in the high half
 * and the member's index in the low half, so that an index that has wrapped still sorts after the
 * earlier ones. Searches by position start from the last place found or from marks_, a sorted
 * sample of the members. append, insert and deleteLink keep the links, marks, window and size in
 * step, and orderByWindow relinks the members when the window puts them in another order.
 */
#include <Vek/Exception.h>
#include <Vek/LinkQueue.h>

#include <algorithm>
#include <vector>

namespace Vek {
namespace {

constexpr U32 lapOf(const U64 position) { return static_cast<U32>(position >> 32); }
constexpr U64 markSpacing = 64;
constexpr U64 positionOf(U32 lap, U32 index) { return static_cast<U64>(lap) << 32 | index; }

}  // namespace

// One at a time: releasing the first member alone would recurse once per member.
LinkQueueGeneric::~LinkQueueGeneric() {
  while (first_) {
    first_ = std::move(first_->next_);
  }
}

// A next index at or below the last member's gives way to it: with a last index of 9, a nextIndex_
// of 5 yields 10, while one of 20 yields 20.
U32 LinkQueueGeneric::appendIndex() const {
  return last_ && last_->vek_index() >= nextIndex_ ? last_->vek_index() + 1 : nextIndex_;
}

// A next index at or below the last member's is one that the indexes come round to, as after a
// wrap: the window then differs from what the members show, and must travel with each change.
void LinkQueueGeneric::windowIs(U32 firstIndex, U32 nextIndex) {
  firstIndex_ = firstIndex;
  nextIndex_ = nextIndex;
  if (nextIndex < firstIndex || (last_ && nextIndex <= last_->vek_index())) {
    lap_ = std::max(lap_, 1U);
  }
}

void LinkQueueGeneric::followWindow(U32 firstIndex, U32 nextIndex, bool otherIsWrapped) {
  windowIs(firstIndex, nextIndex);
  if (otherIsWrapped || isWrapped() || nextIndex < firstIndex) {
    orderByWindow();
  }
}

void LinkQueueGeneric::followWindowAroundMembers(U32 firstIndex, U32 nextIndex,
                                                 bool otherIsWrapped) {
  while (findLink(nextIndex)) {
    ++nextIndex;
  }
  followWindow(firstIndex, nextIndex, otherIsWrapped);
  windowIs(first_ ? first_->vek_index() : nextIndex, nextIndex);
}

bool LinkQueueGeneric::isWrapped() const {
  return first_ && lapOf(first_->position_) != lapOf(last_->position_);
}

// Whether the index comes up on the way from the first member to the last. The next one to be
// appended does not, so appending needs no search, wrapped or not.
bool LinkQueueGeneric::spans(U32 index) const {
  // Unsigned subtraction makes this hold across a wrap. With a first index of 0xfffffffe in lap 0
  // and a last index of 1 in lap 1 the positions differ by 3, so index 0, at distance 2, is
  // spanned and index 2, at distance 4, is not.
  return first_ && index - first_->vek_index() <= last_->position_ - first_->position_;
}

// Then each index has only one position at which it can stand.
bool LinkQueueGeneric::isWithinOneLap() const {
  return !first_ || lapOf(last_->position_ - first_->position_) == 0;
}

// The last member below the position, or null.
QueueLink* LinkQueueGeneric::linkBefore(U64 position) const {
  if (!first_ || position <= first_->position_) {
    return nullptr;
  }
  if (last_->position_ < position) {
    return last_;
  }
  const auto above =
      std::lower_bound(marks_.begin(), marks_.end(), position,
                       [](const QueueLink* mark, U64 goal) { return mark->position_ < goal; });
  // Members whose position is a multiple of 64 are marked, so the walk starts at the nearest mark
  // below the position, or at recent_ if that lies between the two. It cannot run off the end,
  // since the last member stands at or beyond the position.
  QueueLink* from = above == marks_.begin() ? first_.ptr() : *std::prev(above);
  if (!recent_ || position <= recent_->position_ || recent_->position_ < from->position_) {
    recent_ = from;
  }
  while (recent_->next_->position_ < position) {
    recent_ = recent_->next_.ptr();
  }
  return recent_;
}

QueueLink* LinkQueueGeneric::findLink(U32 index) const {
  if (!spans(index)) {
    return nullptr;
  }
  if (index == last_->vek_index()) {
    return last_;
  }
  QueueLink* member = first_.ptr();
  if (isWithinOneLap()) {
    // This finds the first member at or after the position, which has a higher index if the wanted
    // one is missing.
    member = linkFrom(first_->position_ + (index - first_->vek_index()));
    return member->vek_index() == index ? member : nullptr;
  }
  while (member && member->vek_index() != index) {
    member = member->next_.ptr();
  }
  return member;
}

QueueLink* LinkQueueGeneric::linkFrom(U64 position, const QueueLink* hint) const {
  if (hint && hint->next_ && hint->position_ == position) {
    return const_cast<QueueLink*>(hint);
  }
  return successor(linkBefore(position));
}

// Only the last member and the removed ones have no link.
QueueLink* LinkQueueGeneric::linkAfter(const QueueLink& member) const {
  if (member.next_ || &member == last_) {
    return member.next_.ptr();
  }
  // A removed member keeps its position, so a walk standing on it goes on with the first member
  // beyond it.
  return linkFrom(member.position_ + 1);
}

void LinkQueueGeneric::newMember(QueueLink& member, IndexSpace indexSpace) {
  nextIndex_ = appendIndex();
  if (member.vek_index() == nextIndex_) {
    append(member, indexSpace);
  } else {
    insert(member, indexSpace);
  }
  member.since_ = version_++;
}

void LinkQueueGeneric::append(QueueLink& member, IndexSpace indexSpace) {
  const U32 index = member.vek_index();
  // Appending makes index + 1 the next index. In checked space that must not meet firstIndex_,
  // because equal ends are how an emptied queue looks: with a firstIndex_ of 0, index 0xffffffff
  // is refused.
  if ((indexSpace == IndexSpace::checked && index + 1 == firstIndex_) || findLink(index)) {
    throwRangeException("linkqueue index space full");
  }
  if (!first_) {
    firstIndex_ = index;
  }
  linkAtEnd(member);
  nextIndex_ = index + 1;
  ++size_;
}

void LinkQueueGeneric::linkAtEnd(QueueLink& member) {
  if (last_) {
    // A lower index than the last one's starts a new lap: after 0xffffffff in lap 0, index 0
    // stands at position 2^32.
    const bool wraps = member.vek_index() < last_->vek_index();
    member.position_ = positionOf(lapOf(last_->position_) + (wraps ? 1 : 0), member.vek_index());
    lap_ = std::max(lap_, lapOf(member.position_));
  } else {
    member.position_ = positionOf(lap_, member.vek_index());
  }
  slotAfter(last_) = &member;
  last_ = &member;
  mark(member);
}

void LinkQueueGeneric::mark(QueueLink& member) {
  if (member.position_ % markSpacing == 0) {
    marks_.insert(std::lower_bound(marks_.begin(), marks_.end(), &member,
                                   [](const QueueLink* left, const QueueLink* right) {
                                     return left->position_ < right->position_;
                                   }),
                  &member);
  }
}

void LinkQueueGeneric::unmark(const QueueLink& member) {
  if (member.position_ % markSpacing == 0) {
    std::erase(marks_, &member);
  }
}

// A peer's member goes where the window would order it, which saves sorting the queue for each.
void LinkQueueGeneric::insert(QueueLink& member, IndexSpace indexSpace) {
  const U32 index = member.vek_index();
  const Ptr<QueueLink> replaced = findLink(index);
  const bool followsWindow = indexSpace == IndexSpace::unchecked && isWrapped() && isWithinOneLap();
  // In a wrapped queue, indexes below nextIndex_ belong to the last member's lap and the others to
  // the first member's. With members 0xfffffffe and 1 and a next index of 2, index 0 goes into the
  // later lap and 0xffffffff into the earlier.
  const QueueLink* inLap = followsWindow && index < nextIndex_ ? last_ : first_.ptr();
  const U32 lap = inLap ? lapOf(inLap->position_) : 0;
  QueueLink* before = linkBefore(replaced ? replaced->position_ : positionOf(lap, index));
  QueueLink* at = successor(before);
  while (!followsWindow && at && at->vek_index() < index) {
    before = std::exchange(at, at->next_.ptr());
  }
  // linkBefore may have left recent_ on the member about to be replaced, which must not be
  // searched from again.
  recent_ = before;

  if (at) {
    if (replaced) {
      unmark(*replaced);
    }
    member.position_ = positionOf(followsWindow && !replaced ? lap : lapOf(at->position_), index);
    member.next_ = replaced ? std::move(at->next_) : Ptr<QueueLink>(at);
    slotAfter(before) = &member;
    mark(member);
  } else {
    linkAtEnd(member);
  }
  if (!before) {
    firstIndex_ = index;
  }
  if (!member.next_) {
    last_ = &member;
    nextIndex_ = appendIndex();
  }
  size_ += replaced ? 0 : 1;
}

Ptr<QueueLink> LinkQueueGeneric::deleteLink(U32 index) {
  QueueLink* at = findLink(index);
  if (!at) {
    return nullptr;
  }
  QueueLink* before = linkBefore(at->position_);
  recent_ = recent_ == at ? before : recent_;
  unmark(*at);

  // Taken before the slot is overwritten, as the link in the slot may be the last reference.
  Ptr<QueueLink> removed = at;
  slotAfter(before) = std::move(at->next_);
  if (last_ == at) {
    last_ = before;
  }
  // Deleting the last of several members pulls nextIndex_ back: from 3, 4 and 5, deleting 5 makes
  // 5 the next index again. Deleting the only member leaves nextIndex_ alone and moves firstIndex_
  // up to it.
  if (!before) {
    if (index == firstIndex_) {
      nextIndex_ = appendIndex();
    }
    firstIndex_ = first_ ? first_->vek_index() : nextIndex_;
  } else if (last_ == before) {
    nextIndex_ = before->vek_index() + 1;
  }
  if (!first_ && index + 1 == 0) {
    lap_ = std::max(lap_, lapOf(removed->position_) + 1);  // no member is left to show the wrap
  }
  --size_;
  ++version_;
  return removed;
}

Ptr<QueueLink> LinkQueueGeneric::deleteFirstLink() {
  if (!first_) {
    return nullptr;
  }
  firstIndex_ = first_->vek_index();
  return deleteLink(firstIndex_);
}

void LinkQueueGeneric::orderByWindow() {
  if (!first_ ||
      (isWithinOneLap() && first_->vek_index() - nextIndex_ <= last_->vek_index() - nextIndex_)) {
    return;
  }
  // These references keep the members alive while their links are cut and rebuilt.
  std::vector<Ptr<QueueLink>> members;
  for (QueueLink* member = first_.ptr(); member; member = member->next_.ptr()) {
    members.emplace_back(member);
  }
  const auto precedes = [this](const Ptr<QueueLink>& left, const Ptr<QueueLink>& right) {
    // Distance from nextIndex_ puts the oldest index first: with a next index of 2, 0xfffffffe is
    // at distance 0xfffffffc and 0 at 0xfffffffe, so 0xfffffffe precedes 0.
    return left->vek_index() - nextIndex_ < right->vek_index() - nextIndex_;
  };
  if (std::is_sorted(members.begin(), members.end(), precedes)) {
    return;
  }
  std::sort(members.begin(), members.end(), precedes);
  last_ = nullptr;
  marks_.clear();
  for (const Ptr<QueueLink>& member : members) {
    member->next_ = nullptr;
    linkAtEnd(*member);
  }
  ++version_;
}

}  // namespace Vek

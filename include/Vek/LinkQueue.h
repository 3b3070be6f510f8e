// A singly linked queue of counted members, each with a 32-bit index.
//
// Members stand in ascending index order, except that appending goes on past 4294967295 with 0: the
// queue has then wrapped. Each member therefore has a position, its lap and its index, and
// positions always ascend along the queue. The window (first index, next index) normally follows
// the members, but can be set to anything; no operation trusts it to find a member. A search starts
// from the nearest member below its goal that is marked, or from where the last one ended if that
// is nearer. Every member whose index is a multiple of 64 is marked, so a search passes no more
// members than that in a queue whose indexes have no long run of gaps.
#pragma once

#include <Vek/MemberIterator.h>
#include <Vek/Ptr.h>

#include <vector>

namespace Vek {

class QueueLink : public PtrInterface {
 public:
  U32 vek_index() const { return static_cast<U32>(position_); }
  U32 fwkKey() const { return vek_index(); }
  U64 position() const { return position_; }

 protected:
  explicit QueueLink(U32 index) : position_(index) {}

 private:
  friend class LinkQueueGeneric;

  U32 since_ = 0;  // the queue's version when it joined
  U64 position_;
  Ptr<QueueLink> next_;
};

template <class Value>
class QueueMember : public QueueLink {
 public:
  QueueMember(U32 index, const Value& value) : QueueLink(index), value_(value) {}

  const Value& value() const { return value_; }
  /// Tells no one.
  void valueIs(const Value& value) { value_ = value; }

 private:
  Value value_;
};

/// What a queue does, whatever its members hold.
class LinkQueueGeneric {
 public:
  /// Whether appending just below the first index is refused. It is not for a peer's member.
  enum class IndexSpace { checked, unchecked };

  LinkQueueGeneric() = default;
  LinkQueueGeneric(const LinkQueueGeneric&) = delete;
  LinkQueueGeneric& operator=(const LinkQueueGeneric&) = delete;
  ~LinkQueueGeneric();

  U32 size() const { return size_; }
  /// Advances with every insertion, replacement and removal.
  U32 version() const { return version_; }

  U32 firstIndex() const { return firstIndex_; }
  U32 nextIndex() const { return nextIndex_; }
  /// The index that an appended member would get: never one at or below the last member's.
  U32 appendIndex() const;
  void windowIs(U32 firstIndex, U32 nextIndex);

  /// Whether the member has joined since the queue had that version.
  bool isNewerThan(const QueueLink& member, U32 version) const {
    return member.since_ - version < version_ - version;
  }

  bool isWrapped() const;
  /// True once any member has been appended below its predecessor, a window has ended below its
  /// start or at or below the last member, or the queue has run empty at the highest index.
  bool hasEverWrapped() const { return lap_ != 0; }

  /// Appends the member if it has the append index; otherwise it replaces the member of its index
  /// or is inserted in order. Raises `RangeException` if appending would use an index twice.
  void newMember(QueueLink& member, IndexSpace indexSpace = IndexSpace::checked);

  /// Takes another queue's window. If either queue or the window is wrapped, the members are put in
  /// the order in which their indexes lead up to the next index. No member's position goes down,
  /// so a walk that resumes by position misses none.
  void followWindow(U32 firstIndex, U32 nextIndex, bool otherIsWrapped);
  /// The same for a queue with changes that the other lacks: the window comes to fit the members.
  void followWindowAroundMembers(U32 firstIndex, U32 nextIndex, bool otherIsWrapped);

 protected:
  QueueLink* firstLink() const { return first_.ptr(); }
  QueueLink* findLink(U32 index) const;
  QueueLink* linkFrom(U64 position, const QueueLink* hint = nullptr) const;
  QueueLink* linkAfter(const QueueLink& member) const;
  Ptr<QueueLink> deleteLink(U32 index);
  Ptr<QueueLink> deleteFirstLink();

 private:
  bool spans(U32 index) const;
  bool isWithinOneLap() const;
  QueueLink* linkBefore(U64 position) const;
  QueueLink* successor(const QueueLink* before) const {
    return (before ? before->next_ : first_).ptr();
  }
  void orderByWindow();
  void append(QueueLink& member, IndexSpace indexSpace);
  void insert(QueueLink& member, IndexSpace indexSpace);
  void linkAtEnd(QueueLink& member);
  void mark(QueueLink& member);
  void unmark(const QueueLink& member);
  Ptr<QueueLink>& slotAfter(QueueLink* before) { return before ? before->next_ : first_; }

  U32 firstIndex_ = 0;
  U32 nextIndex_ = 0;
  U32 version_ = 0;
  U32 size_ = 0;
  U32 lap_ = 0;  // of the member appended last, and of the next one in an empty queue
  Ptr<QueueLink> first_;
  QueueLink* last_ = nullptr;
  mutable QueueLink* recent_ = nullptr;  // a member, or null
  std::vector<QueueLink*> marks_;        // in the order of their positions
};

template <class Member, class Index, class Value>
class LinkQueue : public LinkQueueGeneric {
 public:
  using Iterator = MemberIterator<LinkQueue, Member>;
  using IteratorConst = MemberIterator<LinkQueue, const Member>;

  Member* first() const { return static_cast<Member*>(firstLink()); }
  Member* find(Index index) const { return static_cast<Member*>(findLink(index)); }
  /// The first member at or after a position. `hint` is the one that stood there, if it is known.
  Member* from(U64 position, const Member* hint = nullptr) const {
    return static_cast<Member*>(linkFrom(position, hint));
  }
  /// The member after this one's place, whether or not this one is still in the queue.
  Member* after(const Member& member) const { return static_cast<Member*>(linkAfter(member)); }
  /// Removes the member of an index and hands it over; null if there is none.
  Ptr<Member> deleteMember(Index index) { return static_cast<Member*>(deleteLink(index).ptr()); }
  /// Removes the first member, and makes the window follow the rest; null if there is none.
  Ptr<Member> deleteFirst() { return static_cast<Member*>(deleteFirstLink().ptr()); }
};

}  // namespace Vek

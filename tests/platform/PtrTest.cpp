/*
 * Checks the counted pointer and its base class: when an object dies, what may happen while it
 * does, and which objects are never freed by counting. Mortal adds to a counter owned by the test
 * when it is destroyed, so that counter must outlive it. Its lastWords hook runs when the
 * references run out, before the destructor, and may take a new reference or throw.
 */
#include <Vek/Exception.h>
#include <Vek/Ptr.h>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace Vek {
namespace {

/// Counts its deaths, and takes a passing reference to itself at both ends of its life.
struct Mortal : PtrInterface {
  explicit Mortal(int& deaths, bool failing = false) : deaths(deaths) {
    // The count returns to nothing while the object is still being built. Releasing this reference
    // must not delete the object, and neither must the one in the destructor.
    const Ptr<Mortal> passing(this);
    if (failing) {
      throwRangeException("cannot be built");
    }
  }
  ~Mortal() override {
    const Ptr<Mortal> passing(this);
    ++deaths;
  }
  void zeroReferencesIs(bool /*zero*/) override {
    if (lastWords) {
      std::exchange(lastWords, nullptr)();
    }
  }

  int& deaths;
  std::function<void()> lastWords;
  Ptr<Mortal> next;
};

// Tells whether plain new works on a type. It must not for Mortal, although its constructor is
// public, so heap objects come from make; int shows that the test can succeed.
template <class T>
constexpr bool canBeNewed = requires(int deaths) {
  new T(deaths);
};
static_assert(canBeNewed<int> && !canBeNewed<Mortal>);

TEST(Ptr, AnObjectDiesOnceWithItsLastReference) {
  int deaths = 0;
  Ptr<Mortal> first = make<Mortal>(deaths);
  EXPECT_TRUE(first->hasLastReference());
  Ptr<const PtrInterface> second = first;
  EXPECT_EQ(first->references(), 2U);
  first = nullptr;
  EXPECT_EQ(deaths, 0);
  second = nullptr;
  EXPECT_EQ(deaths, 1);

  // The constructor throws, so the destructor does not run and there is no death to count.
  EXPECT_THROW(make<Mortal>(deaths, true), RangeException);
}

TEST(Ptr, CountingNeverFreesALocalOrAMember) {
  struct Outer : PtrInterface {
    explicit Outer(int& deaths) : inner(deaths) {}
    Mortal inner;
  };
  int deaths = 0;
  {
    Mortal local(deaths);
    const auto outer = make<Outer>(deaths);
    // A temporary pointer is the one reference here, yet it is not the last in the sense of
    // freeing the object: scope or the enclosing object ends its life.
    EXPECT_FALSE(Ptr<Mortal>(&local)->hasLastReference());
    EXPECT_FALSE(Ptr<Mortal>(&outer->inner)->hasLastReference());
    EXPECT_EQ(deaths, 0);
  }
  EXPECT_EQ(deaths, 2);
}

TEST(Ptr, CanBeAssignedWhatOnlyItsOldObjectHolds) {
  int deaths = 0;
  Ptr<Mortal> head = make<Mortal>(deaths);
  head->next = make<Mortal>(deaths);
  head->next->next = make<Mortal>(deaths);
  // The source lives inside the object that the assignment frees, so the new object has to be
  // taken before the old one is released. The next line does the same with a move.
  head = head->next;
  head = std::move(head->next);
  EXPECT_EQ(deaths, 2);
  EXPECT_EQ(head->references(), 1U);
}

TEST(Ptr, LastWordsMaySaveAnObjectButCannotFail) {
  int deaths = 0;
  Ptr<Mortal> saved;
  Ptr<Mortal> object = make<Mortal>(deaths);
  // The hook captures a raw pointer; a Ptr would make the object hold itself and the count would
  // never run out.
  object->lastWords = [&saved, raw = object.ptr()] { saved = raw; };
  object = nullptr;
  EXPECT_EQ(deaths, 0);

  // An exception from the hook is swallowed and the object dies all the same.
  saved->lastWords = [] { throwRangeException("ignored"); };
  saved = nullptr;
  EXPECT_EQ(deaths, 1);
}

TEST(Ptr, FlagsAreNoReferences) {
  int deaths = 0;
  Ptr<Mortal> object = make<Mortal>(deaths);
  object->hasNotificationActiveIs(true);
  object->vekMarkedForDeletionIs(true);
  // Setting a flag twice would shift the count if flags were added to it and not set.
  object->vekMarkedForDeletionIs(true);
  EXPECT_TRUE(object->hasNotificationActive() && object->vekMarkedForDeletion());
  EXPECT_EQ(object->references(), 1U);
  object = nullptr;
  EXPECT_EQ(deaths, 1);
}

TEST(Ptr, CountsAcrossThreadsWhenAskedTo) {
  int deaths = 0;
  const auto object = make<Mortal>(deaths);
  const auto copyOften = [&] {
    for (int i = 0; i < 200'000; ++i) {
      const Ptr<Mortal> copy = object;
    }
  };
  // Switched on before the second thread starts and off after it has joined, so both threads count
  // in the same way throughout. A lost update would leave a count other than 1, or free the object
  // early.
  VFPtrInterface::enableThreadSafePointers = true;
  std::thread other(copyOften);
  copyOften();
  other.join();
  VFPtrInterface::enableThreadSafePointers = false;
  ASSERT_EQ(deaths, 0);
  EXPECT_EQ(object->references(), 1U);
}

TEST(ValidPtr, RefusesNull) { EXPECT_THROW(ValidPtr<Mortal>{Ptr<Mortal>()}, RangeException); }

}  // namespace
}  // namespace Vek

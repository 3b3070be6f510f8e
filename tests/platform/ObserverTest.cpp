// How observers are linked to an entity, and the pass that calls them.
#include <Vek/Dir.h>
#include <Vek/Exception.h>
#include <Vek/ForwardingObserver.h>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

namespace Vek {
namespace {

// An entity with a single event. Its listeners derive from ObserverOf<Bell>, and ring() has
// Protocol::notify call onRing on those that are linked.
struct Bell : Entity {
  struct Listener : ObserverOf<Bell> {
    virtual void onRing() {}
  };

  explicit Bell(Name name = "bell") : Entity(std::move(name)) {}
  // The cast turns a pointer to a Listener method into the general callback type, which is valid
  // only on objects that really are Listeners. The number 300 is the attribute id that
  // onNotificationException gets back, hence the "!300" in the expected texts.
  void ring() { Protocol::notify(*this, 300, static_cast<Protocol::Callback>(&Listener::onRing)); }
};

/// Writes its letter when the bell rings, "a0" when the bell's references run out, "a!300" when it
/// has raised, and "~a" when it dies.
struct Ear : Bell::Listener {
  Ear(std::string& heard, char letter) : heard(heard), letter(letter) {}
  ~Ear() override { heard += {'~', letter}; }

  void onRing() override {
    heard += letter;
    react();
  }
  void onZeroReferences() override {
    heard += {letter, '0'};
    react();
  }
  void onNotificationException(AttributeId id) override {
    // The parentheses build a string first; letter + "!" alone would add a number to a pointer.
    heard += letter + ("!" + std::to_string(id));
    if (rethrows) {
      // A bare throw raises the current exception again, so this method has to be called from
      // within a catch block.
      throw;
    }
  }
  bool isStreamAdapter() const override { return std::isupper(letter) != 0; }

  void react() {
    if (once) {
      // The reaction is taken out before it runs, so it happens once even if it rings the bell
      // again and comes back here.
      std::exchange(once, nullptr)();
    }
  }

  std::string& heard;
  char letter;
  std::function<void()> once;
  bool rethrows = false;
};

class Observers : public testing::Test {
 protected:
  /// A capital letter stands for an attribute-log adapter.
  Ptr<Ear> listen(char letter) {
    auto ear = make<Ear>(heard, letter);
    ear->notifierIs(bell);
    ear->isRegisteredNotifieeIs(true);
    return ear;
  }
  Ptr<Ear> listenWeakly(char letter) {
    auto ear = listen(letter);
    // A weak observer gives up its reference to the bell, so it stays linked without keeping the
    // bell alive.
    ear->isWeakReferenceIs(true);
    return ear;
  }
  std::string take() { return std::exchange(heard, {}); }
  std::string ring() {
    bell->ring();
    return take();
  }

  // Declared before bell and so destroyed after it: ears may still write here while the bell goes.
  std::string heard;
  Ptr<Bell> bell = make<Bell>();
};

TEST_F(Observers, AdaptersComeFirstNewestFirstAndTheRestInOrder) {
  std::vector<Ptr<Ear>> ears;
  for (const char letter : std::string("AabBcdefghCi")) {
    ears.push_back(listen(letter));
  }
  EXPECT_EQ(ring(), "CBAabcdefghi");
}

TEST_F(Observers, LeaveFromAnyPlaceAndComeBackAtTheEnd) {
  const Ptr<Ear> ears[] = {listen('a'), listen('b'), listen('c')};
  // Each round takes one ear out and puts it back at the end: c leaves the order as abc, then b
  // gives acb, then a gives cba.
  for (const auto& [ear, order] : {std::pair(2, "abc"), {1, "acb"}, {0, "cba"}}) {
    ears[ear]->hasNotificationActiveIs(false);
    EXPECT_EQ(ring().size(), 2U);
    // Becoming active again links the ear, and the second call must not link it twice.
    ears[ear]->hasNotificationActiveIs(true);
    ears[ear]->isRegisteredNotifieeIs(true);
    EXPECT_EQ(ring(), order);
  }
  EXPECT_EQ(bell->notifiees().size(), 3U);
  // Three registrations, and then a removal and an insertion in each of three rounds: 3 + 3 * 2 =
  // 9.
  EXPECT_EQ(bell->notifiees().version(), 9U);

  // Both flags are needed to be linked, so switching activity off and on does not bring back an
  // ear that is unregistered.
  ears[0]->isRegisteredNotifieeIs(false);
  ears[0]->hasNotificationActiveIs(false);
  ears[0]->hasNotificationActiveIs(true);
  EXPECT_EQ(ring(), "cb");
}

TEST_F(Observers, MoveBetweenNotifiersWithTheirReference) {
  const auto other = make<Bell>("other");
  const auto strong = listen('s');
  const auto weak = listenWeakly('w');
  // One reference is the fixture's and one belongs to the strong ear; the weak ear has none.
  EXPECT_EQ(bell->references(), 2U);
  // Setting the same notifier again changes nothing. Linking anew would have moved s behind w.
  strong->notifierIs(bell);
  EXPECT_EQ(ring(), "sw");

  weak->notifierIs(other);
  strong->notifierIs(other);
  EXPECT_EQ(bell->references(), 1U);
  EXPECT_EQ(other->references(), 2U);
  EXPECT_EQ(strong->name(), "other");
  bell->ring();
  other->ring();
  EXPECT_EQ(take(), "ws");

  // A Dir is no Bell, so the ear leaves its old notifier and ends up with none.
  strong->notifierIs(make<Dir>("of another class"));
  EXPECT_FALSE(strong->notifier());
  EXPECT_EQ(other->notifiees().size(), 1U);
}

TEST_F(Observers, LeaveTheListBeforeTheyReleaseTheLastReference) {
  const auto strong = listen('s');
  const auto weak = listenWeakly('w');
  bell = nullptr;
  EXPECT_EQ(take(), "");
  // The strong ear held the last reference. It is off the list before it lets go, so w alone hears
  // the references run out.
  strong->notifierIs(nullptr);
  EXPECT_EQ(take(), "w0");
}

TEST_F(Observers, UnlinkWhenTheyDieEvenIfMarkedForDeletion) {
  // The temporary pointer holds the ear's only reference, so the ear dies at the end of this
  // statement. Its place in the list and its reference to the bell must go with it.
  listen('a')->vekMarkedForDeletionIs(true);
  EXPECT_EQ(ring(), "~a");
  EXPECT_EQ(bell->notifiees().size(), 0U);
  EXPECT_EQ(bell->references(), 1U);
}

TEST_F(Observers, LoseADeadNotifierWhetherLinkedOrNot) {
  const auto linked = listenWeakly('a');
  const auto unlinked = listenWeakly('b');
  const auto last = listenWeakly('c');
  unlinked->isRegisteredNotifieeIs(false);
  linked->once = [] { throw 1; };
  bell = nullptr;
  // An exception from onZeroReferences is reported with id 5 and does not keep c from being told.
  // The unlinked ear hears nothing, but its notifier is cleared like the others.
  EXPECT_EQ(take(), "a0a!5c0");
  for (const auto& ear : {linked, unlinked, last}) {
    EXPECT_FALSE(ear->notifier());
    EXPECT_EQ(ear->name(), "");
  }

  bell = make<Bell>();
  linked->notifierIs(bell);
  EXPECT_EQ(ring(), "a");
}

TEST_F(Observers, CanBeLocalsThatOutliveALocalNotifier) {
  Ear ear(heard, 'a');
  {
    Bell local;
    // Registering before there is a notifier is allowed: the ear is linked once the notifier is
    // set.
    ear.isRegisteredNotifieeIs(true);
    ear.notifierIs(&local);
    local.ring();
  }
  // A local bell is destroyed whatever its count, so no "a0" is heard, and the ear's strong
  // reference does not prolong its life.
  EXPECT_EQ(take(), "a");
  EXPECT_FALSE(ear.notifier());
}

using Pass = Observers;

TEST_F(Pass, CallsTheUnregisteredButNotTheNewOrTheAbandoned) {
  const auto a = listen('a');
  const auto b = listen('b');
  auto c = listen('c');
  const auto d = listen('d');
  Ptr<Ear> e;
  // One reaction tries three changes at once. b was in the pass from its start and is still
  // called; c has lost its last outside reference, so it is skipped and dies when its turn comes;
  // e has to wait for the next ring.
  a->once = [&] {
    b->isRegisteredNotifieeIs(false);
    c = nullptr;
    e = listen('e');
  };
  EXPECT_EQ(ring(), "ab~cd");
  EXPECT_EQ(ring(), "ade");
}

// Up to eight are copied without an allocation.
TEST_F(Pass, CallsAnyNumberOfObserversInOrder) {
  std::vector<Ptr<Ear>> ears;
  std::string letters;
  for (char letter = 'a'; letter <= 'k'; ++letter) {
    ears.push_back(listen(letter));
    letters += letter;
    heard.clear();
    bell->ring();
    EXPECT_EQ(heard, letters);
  }
}

TEST_F(Pass, HoldsAnObserverThatDropsItself) {
  auto a = listen('a');
  const auto b = listen('b');
  // After the ear drops itself the pass still holds it, because onNotificationException has yet to
  // be called on it. It dies before b is called.
  a->once = [&] {
    a = nullptr;
    throw 1;
  };
  EXPECT_EQ(ring(), "aa!300~ab");
}

TEST_F(Pass, HoldsAnEntityThatACallbackDrops) {
  const auto a = listenWeakly('a');
  const auto b = listenWeakly('b');
  // The ears are weak, so this is the bell's last outside reference. The pass keeps the bell until
  // b has been called, and only then do the references run out.
  a->once = [&] { bell = nullptr; };
  EXPECT_EQ(ring(), "aba0b0");
}

TEST_F(Pass, FinishesANestedOneFirst) {
  const Ptr<Ear> ears[] = {listen('a'), listen('b'), listen('c')};
  ears[1]->once = [&] { bell->ring(); };
  // The outer pass calls a and b, the nested one a, b and c, and then the outer one goes on with
  // c.
  EXPECT_EQ(ring(), "ababcc");
}

// Dropped in a nested pass, an observer is skipped by both, and dies once the outer one is past it.
TEST_F(Pass, HoldsAnObserverUntilTheLastPassIsPastIt) {
  const auto a = listen('a');
  const auto b = listen('b');
  auto c = listen('c');
  const auto d = listen('d');
  a->once = [&] { bell->ring(); };
  b->once = [&] { c = nullptr; };
  // Outer a, nested a, b and d, outer b, then c dies as the outer pass reaches it, and d follows.
  EXPECT_EQ(ring(), "aabdb~cd");
  EXPECT_EQ(ring(), "abd");
}

TEST_F(Pass, CallsAnObserverThatWasDroppedAndTakenBack) {
  const auto a = listen('a');
  auto b = listen('b');
  Ear* const raw = b.ptr();
  a->once = [&] {
    b = nullptr;
    // Taking the ear back through a raw pointer works only because the pass still holds the
    // object.
    b = raw;
  };
  EXPECT_EQ(ring(), "ab");
  EXPECT_EQ(b->references(), 1U);
  b = nullptr;
  EXPECT_EQ(take(), "~b");
}

TEST_F(Pass, ReleasesTheObserversAheadWhenAnExceptionEndsIt) {
  const auto a = listen('a');
  auto b = listen('b');
  a->once = [&] {
    b = nullptr;
    throw 1;
  };
  // When the handler raises, the exception leaves ring(). The pass must give up b on the way out,
  // so b dies without having been called.
  a->rethrows = true;
  EXPECT_THROW(bell->ring(), int);
  EXPECT_EQ(take(), "aa!300~b");
}

TEST_F(Pass, EndsOnlyWhenAnExceptionHandlerRaises) {
  const Ptr<Ear> ears[] = {listen('a'), listen('b'), listen('c')};
  ears[0]->once = ears[1]->once = [] { throw 1; };
  ears[1]->rethrows = true;
  EXPECT_THROW(bell->ring(), int);
  // The handler of a swallows the exception and the pass goes on; the handler of b raises, so c is
  // never reached. The counts below show that no hold is left behind.
  EXPECT_EQ(take(), "aa!300bb!300");
  for (const auto& ear : ears) {
    EXPECT_EQ(ear->references(), 1U);
  }
}

struct Forwarder : ForwardingObserver<Bell::Listener, Ear> {
  using ForwardingObserver::ForwardingObserver;
  void onRing() override {
    // The reactor is absent while the forwarder is a zombie or once it is cut off; the call is
    // then dropped.
    if (Ear* reactor = vekReactorAdapter()) {
      reactor->onRing();
    }
  }
};

using Forwarding = Observers;

TEST_F(Forwarding, StandsWhereItsReactorWouldAndStopsWithTheEntity) {
  const auto plain = listenWeakly('a');
  const auto reactor = make<Ear>(heard, 'R');
  const auto forwarder = make<Forwarder>(bell, reactor.ptr());
  reactor->once = [] { throw 1; };
  // The forwarder was linked after a but comes first, since its reactor is a stream adapter. The
  // exception is reported to the reactor too.
  EXPECT_EQ(ring(), "RR!300a");

  bell = nullptr;
  EXPECT_EQ(take(), "R0a0");
  EXPECT_FALSE(reactor->hasNotificationActive());
}

TEST_F(Forwarding, IsDeafAsAZombieOrOnceCutOff) {
  const auto reactor = make<Ear>(heard, 'r');
  const auto first = listen('a');
  const auto forwarder = make<Forwarder>(bell, reactor.ptr());
  forwarder->vekDoZombieReactors(true);
  EXPECT_EQ(ring(), "a");
  forwarder->vekDoZombieReactors(false);
  EXPECT_EQ(ring(), "ar");
  // The cut happens when the forwarder is already part of the pass; it is still called but finds
  // no reactor.
  first->once = [&] { forwarder->cutOff(); };
  EXPECT_EQ(ring(), "a");
}

using Directory = Observers;

TEST_F(Directory, FilesAnEntityOnceUnderItsName) {
  const auto dir = make<Dir>("root");
  const auto entry = dir->entryIs(bell);
  EXPECT_EQ(dir->entryIs(bell), entry);
  EXPECT_EQ(dir->entry("bell"), entry);
  EXPECT_FALSE(dir->entry("other"));
  EXPECT_EQ(bell->fullName(), "root/bell");
  // Another bell has the same name, which is taken in this directory. In the next line the bell
  // itself is refused, since it already has a place under a different parent.
  EXPECT_THROW(dir->entryIs(make<Bell>()), NameInUseException);
  EXPECT_THROW(make<Dir>()->entryIs(bell), NameInUseException);
}

TEST_F(Directory, IsOutOfReachWhileItReleasesItsEntries) {
  auto dir = make<Dir>("root");
  const auto ear = listenWeakly('a');
  // The exchange leaves the directory with the only reference to the bell.
  dir->entryIs(std::exchange(bell, nullptr));
  ear->once = [&] { EXPECT_FALSE(ear->notifier()->parent()); };
  dir = nullptr;
  EXPECT_EQ(take(), "a0");
}

}  // namespace
}  // namespace Vek

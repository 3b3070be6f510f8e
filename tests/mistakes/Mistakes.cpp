// Code that must not compile. Each `#ifdef` is one test, and its comment is part of the error that
// it must meet; without any, the file compiles.
#include <Lorvan/NetNumber.h>
#include <Ptp/Model/EntityTable.h>
#include <Vek/GenericIf.h>

#include <string>

// clang-format off
#ifdef RangeOfDouble  // a range is checked as S64
#define TABLE(X) X(RANGED, 258, share, Share, double, 0, 0, 1)
#endif

#ifdef LowestOfU64  // a range is checked as S64
#define TABLE(X) X(AT_LEAST, 258, total, Total, U64, 1, 1)
#endif

#ifdef DefaultOutOfRange  // a row's default lies within its range
#define TABLE(X) X(RANGED, 258, total, Total, U8, 0, 1, 9)
#endif

#ifdef RangeBeyondType  // a range lies within its row's type
#define TABLE(X) X(RANGED, 258, total, Total, U8, 0, 0, 300)
#endif

#ifdef QueueWithoutWindow  // a QUEUE row needs its WINDOW row
#define TABLE(X) X(QUEUE, 258, delay, Delay, double)
#endif

#ifdef WindowOfAnotherQueue  // a QUEUE row needs its WINDOW row
#define TABLE(X)                                   \
  X(WINDOW, 258, delayWindow, DelayWindow, delay)  \
  X(QUEUE,  259, delay,       Delay,       double) \
  X(WINDOW, 260, driftWindow, DriftWindow, delay)  \
  X(QUEUE,  261, drift,       Drift,       double)
#endif

#ifdef SkippedIdentifier  // identifiers must run without a gap
#define TABLE(X)                   \
  X(VALUE, 258, one, One, U8, 0)   \
  X(VALUE, 260, two, Two, U8, 0)
#endif

#ifdef KeyBeforeTheEnd  // a KEY row comes last
#define TABLE(X)        \
  X(KEY,   0,   fwkKey) \
  X(VALUE, 259, one, One, U8, 0)
#endif
// clang-format on

#ifndef TABLE
#define TABLE(X) X(VALUE, 258, one, One, U8, 0)
#endif

namespace Ptp {
class Sample : public Vek::Entity {
 public:
  Lorvan::IntfId fwkKey() const;
  PTP_ENTITY(Sample, TABLE)
};
}  // namespace Ptp

#ifdef WrapOfLong  // this type has no descriptor
const auto wrapper = Vek::wrap(1UL);
#endif

#ifdef GetAsStdString  // this type has no descriptor
std::string read(const Vek::GenericIf& wrapper) { return wrapper.getAs<std::string>("one"); }
#endif

#ifdef WrapOfOwnEnumeration  // this type has no descriptor
enum Colour { red };
const auto wrapper = Vek::wrap(red);
#endif

#ifdef WrapOfNetNumber  // this type has no descriptor
const auto wrapper = Vek::wrap(Lorvan::NetNumber<Vek::U32>(1));
#endif

#ifdef ObserverOfAnyEntity  // derive an observer from its entity's
struct Observer : Vek::ObserverOf<Vek::Entity> {};
#endif

#ifdef ObserverWithoutCallbacks  // derive an observer from its entity's
struct Observer : Vek::ObserverOf<Ptp::Sample> {};
#endif

#ifdef ObserverOfTheBase  // is private within this context
struct Observer : Vek::Entity::NotifieeConst {
  const Vek::Entity* watchable(const Vek::PtrInterface* object) const override {
    return dynamic_cast<const Vek::Entity*>(object);
  }
};
Vek::Ptr<Observer> observer() { return Vek::make<Observer>(); }
#endif

// The order of a request's checks, its errors and its results.
#include <Ptp/Ptp.h>
#include <gtest/gtest.h>

#include <climits>

#include "tests/reflect/Outcome.h"

namespace Reflection {
namespace {

using namespace Ptp;
using Vek::wrap;
using enum GenericIf::AttributeOp::OpId;

// One request and what it comes to, in the words of outcomeOf.
struct Case {
  Vek::AttributeId id;
  // A plain int, so that a row can also hold numbers which are refused as operations, such as -1.
  int op;
  Wrapper key;
  Wrapper value;
  const char* outcome;
};

/// Runs the cases in order. One that is refused must leave an entity's version as it was.
void expectOutcomes(const Wrapper& wrapper, const std::vector<Case>& cases) {
  // A wrapper of an entity type may be empty. The pointer is then null and the version check is
  // left out, as it is for plain values.
  const auto entity = wrapper->type()->isEntity() ? wrapper->as<Ptr<Vek::Entity>>() : nullptr;
  // Rows build on one another: one sets a value and a later one reads it back, so moving a row can
  // change the outcomes of others.
  for (const Case& row : cases) {
    // The index is the row's distance from the start of the vector, which is why the loop must
    // take the rows by reference.
    SCOPED_TRACE(testing::Message() << "case " << &row - cases.data() << ", attribute " << row.id);
    const U32 version = entity ? entity->version() : 0;
    const std::string outcome = outcomeOf([&] {
      return wrapper->attributeOp({row.id, static_cast<Op>(row.op)}, row.key, row.value);
    });
    EXPECT_EQ(outcome, row.outcome);
    // The texts of errors have a colon and a blank after their kind, as in "type error: U16".
    // Results in the tables do not, not even an address such as '01:1b:19:00:00:00'.
    if (entity && outcome.find(": ") != std::string::npos) {
      EXPECT_EQ(entity->version(), version);
    }
  }
}

constexpr const char* constError = "const error: attempting to modify a const instance";
constexpr const char* noList = "type error: Vek::GenericIf::List_";
// Stands for an absent key or value. The outcome "none" is something else: a call that returned no
// wrapper.
constexpr std::nullptr_t none = nullptr;

class Requests : public testing::Test {
 protected:
  const Wrapper yes = wrap(true);
  const Wrapper byte = wrap<U8>(7);
  const Wrapper intf = wrap(Lorvan::IntfId("Et1"));
  // Each test gets a new fixture and so a new port; changes do not carry over between tests.
  const Ptr<PortDS> port = portDSFactory("Et1", {});
};

TEST_F(Requests, Scalars) {
  // The order of checks shows where a row breaks two rules. A count with a needless key is a bad
  // index, not an unsupported operation; a set of the read-only versionNumber without a value is
  // unsupported, not a type error. An enum takes numbers without a name, too: state 12 is stored
  // and printed as PortState(12). Identifiers in the gaps, such as 257 and 262, are as unknown as
  // those outside the range.
  expectOutcomes(wrap(port), {
                                 {316, opSet, none, byte, "none"},
                                 {316, opGet, none, none, "U8 7"},
                                 {316, opCount, byte, none, "bad index: dscpEvent"},
                                 {316, opCount, none, none, "unsupported 1: dscpEvent"},
                                 {316, opSet, none, none, "type error: dscpEvent"},
                                 {316, opSet, none, wrap<U16>(7), "type error: U16"},
                                 {316, opSet, none, wrap(port), "type error: PortDS"},
                                 {264, opSet, none, wrap(p2p_), "type error: DelayMechanism"},
                                 {264, opSet, none, wrap(static_cast<PortState>(12)), "none"},
                                 {264, opGet, none, none, "PortState 'PortState(12)'"},
                                 {258, opSet, none, intf, "unsupported 128: intf"},
                                 {272, opSet, none, none, "unsupported 128: versionNumber"},
                                 {272, opGet, byte, none, "bad index: versionNumber"},
                                 {154, opGet, none, none, "bool True"},
                                 {154, opGet, list({yes}), none, "surplus: vekHasAttrLogInterface"},
                                 {154, opSet, none, yes, "unsupported 128: vekHasAttrLogInterface"},
                                 {0, opGet, none, none, "unknown: PortDS"},
                                 {257, opGet, none, none, "unknown: PortDS"},
                                 {262, opGet, none, none, "unknown: PortDS"},
                                 {323, opGet, none, none, "unknown: PortDS"},
                                 {INT_MIN, opGet, none, none, "unknown: PortDS"},
                             });
  // On a const wrapper a set is refused before anything else is looked at: neither the needless
  // key nor the unknown identifier 400 gets its own error. An operation of -1 does not count as a
  // change and is merely unsupported. What is read comes back const.
  expectOutcomes(wrap(port, true), {
                                       {316, opGet, none, none, "const U8 7"},
                                       {272, opGet, none, none, "const U64 2"},
                                       {316, opSet, byte, none, constError},
                                       {400, opSet, none, none, constError},
                                       {316, -1, none, none, "unsupported -1: dscpEvent"},
                                   });
  // The key of an entity can be read at identifier 0 but not set. The setter's own range check
  // comes through unchanged: 1 is below minsyncReceiptTimeout, which is 2.
  expectOutcomes(wrap(intfConfigFactory("Et1")),
                 {
                     {0, opGet, none, none, "IntfId 'Et1'"},
                     {0, opSet, none, intf, "unsupported 128: fwkKey"},
                     {282, opGet, none, none, "unknown: IntfConfig"},
                     {262, opSet, none, wrap<U8>(1),
                      "range error: IntfConfig::syncReceiptTimeout < "
                      "Ptp::Constants::minsyncReceiptTimeout not "
                      "allowed"},
                 });
  EXPECT_EQ(outcomeOf([&] { return wrap(port)->get("peerPathDelayMetadata"); }),
            "unknown: peerPathDelayMetadata");
}

// Wrappers keep the storage of the dead for the next ones, whatever their sizes.
TEST_F(Requests, ResultsKeepTheirValuesWhileOthersComeAndGo) {
  port->portStateIs(psSlave_);
  port->syncMessagesSentIs(1000);
  port->peerMeanPathDelayIs(-5);
  // Returns five results of different types and sizes. The lambda keeps its own wrapper of the
  // port, so one wrapper serves all the reads.
  const auto read = [&, wrapper = wrap(port)] {
    return std::vector{wrapper->get("portState"), wrapper->get("syncMessagesSent"),
                       wrapper->get("portIdentity"), wrapper->get("intf"),
                       wrapper->get("peerMeanPathDelay")};
  };
  const auto expected = read();
  for (std::size_t round = 0; round < 5; ++round) {
    auto results = read();
    // Frees one result, a different one each round, so that the next read can take over its
    // storage. The number of rounds must not exceed the number of results, as round is the index
    // here.
    results[round] = nullptr;
    const auto more = read();
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", result " << i);
      EXPECT_EQ(more[i]->strRep(), expected[i]->strRep());
      // The result dropped in this round is null; the others must not have been overwritten by the
      // new ones.
      if (results[i]) {
        EXPECT_EQ(results[i]->strRep(), expected[i]->strRep());
      }
    }
  }
  // These wrappers are older than all the rounds, so their values are spelled out here instead of
  // being compared with a new read.
  EXPECT_EQ(expected[0]->strRep(), "'psSlave'");
  EXPECT_EQ(expected[1]->strRep(), "1000");
  EXPECT_EQ(expected[3]->strRep(), "'Et1'");
  EXPECT_EQ(expected[4]->strRep(), "-5");
}

TEST_F(Requests, OnlyReadsOfAttributesAreCounted) {
  const Wrapper wrapper = wrap(port);
  wrapper->set("dscpEvent", byte);
  wrapper->get("versionNumber");
  wrapper->count("peerPathDelay");
  wrapper->contains("disabledReason", wrap(adminDisabled_));
  // Neither the set, the count and the contains nor the get of versionNumber adds to the count.
  EXPECT_EQ(port->readCount(), 0U);
  EXPECT_EQ(wrapper->getAs<U8>("dscpEvent"), 7);
  // A key that is not there reads as the default, 0, and the read still counts.
  EXPECT_EQ(wrapper->getAs<double>(263, wrap<U32>(4)), 0.0);
  // The value is read before its type is found not to fit, so this makes the third counted read
  // even though it throws.
  EXPECT_THROW(wrapper->getAs<U16>("dscpEvent"), Vek::TypeException);
  EXPECT_EQ(port->readCount(), 3U);
  EXPECT_TRUE(wrapper->getAs<bool>("vekHasAttrLogInterface"));
  // A new status has no defaultDS, so there is no wrapper to convert; that too must end in a
  // TypeException.
  EXPECT_THROW(wrap(statusFactory("s"))->getAs<U8>("defaultDS"), Vek::TypeException);
}

TEST_F(Requests, Functions) {
  port->logSyncIntervalIs(-3);
  port->initializedIs(true);
  port->syncMessagesSentIs(5);
  const Wrapper sync = wrap(messageSync_);
  // A function is called with opGet, its arguments as a list in the place of the key; a list in
  // the place of the value is not seen. Arguments are checked from the left before their number
  // is: {yes, sync, yes} fails on the bool, while a surplus one is refused even if it is null. A
  // const wrapper does not keep a function from changing the entity: handleClearCounters takes
  // syncMessagesSent from 5 to 0.
  expectOutcomes(wrap(port, true),
                 {
                     {274, opGet, list({sync, yes}), none, "const S16 -3"},
                     {274, opCount, none, none, "unsupported 1: getLogMessageInterval"},
                     {274, opGet, none, list({sync, yes}), noList},
                     {274, opGet, sync, none, noList},
                     {274, opGet, list({none, yes}), none, "type error: messageType"},
                     {274, opGet, list({sync}), none, "type error: multicast"},
                     {274, opGet, list({yes, sync, yes}), none, "type error: bool"},
                     {274, opGet, list({sync, yes, none}), none, "surplus: getLogMessageInterval"},
                     {312, opGet, list({yes}), none, "surplus: handleClearCounters"},
                     {293, opGet, none, none, "const U16 5"},
                     {312, opGet, list(), none, "none"},
                     {293, opGet, none, none, "const U16 0"},
                 });
}

TEST_F(Requests, QueuesAndMaps) {
  const Wrapper five = wrap<U32>(5);
  const Wrapper reason = wrap(adminDisabled_);
  // The queue starts empty, and taking from it gives 0, not an error. Putting in 0.5 and setting
  // key 5 twice leaves two entries, so one is left after 0.5 is taken, and deleting key 5 returns
  // the later value, 2.5. Enqueuing and reading the version ignore a key. If key and value are
  // both missing, the key is named. In the map, a stored false is still contained: opContains
  // gives True where opGet gives False.
  expectOutcomes(wrap(port), {
                                 {263, opDeq, none, none, "F64 0"},
                                 {263, opEnq, yes, wrap(0.5), "none"},
                                 {263, opSet, five, wrap(1.5), "none"},
                                 {263, opSet, five, wrap(2.5), "none"},
                                 {263, opVersion, yes, none, "U32 2"},
                                 {263, opDeq, none, none, "F64 0.5"},
                                 {263, opCount, none, none, "U32 1"},
                                 {263, opDel, five, none, "F64 2.5"},
                                 {263, opGet, five, none, "F64 0"},
                                 {263, opSet, none, none, "type error: vek_index"},
                                 {263, opSet, five, none, "type error: peerPathDelay"},
                                 {263, opEnq, none, none, "type error: peerPathDelay"},
                                 {263, 4, five, none, "unsupported 4: peerPathDelay"},
                                 {321, opSet, reason, wrap(false), "none"},
                                 {321, opContains, reason, none, "bool True"},
                                 {321, opGet, reason, none, "bool False"},
                                 {321, opContains, none, none, "type error: vek_index"},
                                 {321, opDel, wrap(psSlave_), none, "type error: PortState"},
                                 {321, opEnq, none, yes, "unsupported 130: disabledReason"},
                             });
  // A missing entry reads as the number 0, for which DelayMechanism has no name. The error for an
  // absent key names vek_index for a map but the argument, intf, for children.
  expectOutcomes(wrap(hwConfigFactory("h")),
                 {
                     {260, opGet, intf, none, "DelayMechanism 'DelayMechanism(0)'"},
                     {260, opGet, none, none, "type error: vek_index"},
                     {261, opGet, none, none, "type error: intf"},
                 });
  // The keys here are pointers to entities, so null is a key as well. Setting without a key stores
  // true under null, and deleting with a wrapper of a null pointer finds that entry and returns
  // true. A missing value is still refused.
  expectOutcomes(wrap(intfStatusFactory(port)),
                 {
                     {258, opGet, none, none, "const PortDS"},
                     {260, opSet, none, yes, "none"},
                     {260, opGet, wrap(foreignMasterDSFactory()), none, "bool False"},
                     {260, opSet, wrap(port), none, "type error: PortDS"},
                     {260, opSet, none, none, "type error: foreignMasterDS"},
                     {260, opDel, parse("Ptp::ForeignMasterDS", "None"), none, "bool True"},
                 });
}

TEST_F(Requests, ChildrenAndReferences) {
  const auto status = statusFactory("s");
  const Wrapper name = wrap(Vek::Name("acl"));
  // A reference may be set to nothing, which clears it, whereas a scalar needs a value. Children
  // are made by opSet with a list of arguments as the value; a key is a bad index there. A null
  // argument is refused whether the wrapper is missing or holds a null pointer, but a const
  // wrapper of a port will do. The last rows leave an intfStatus for Et1 and an aclStatusService
  // behind, which the checks below rely on.
  expectOutcomes(wrap(status),
                 {
                     {260, opGet, none, none, "none"},
                     {260, opSet, none, wrap(port), "type error: PortDS"},
                     {260, opSet, none, wrap(defaultDSFactory()), "none"},
                     {260, opGet, none, none, "const DefaultDS"},
                     {260, opSet, none, none, "none"},
                     {260, opGet, none, none, "none"},
                     {264, opSet, intf, none, "bad index: intfStatus"},
                     {264, opSet, none, wrap(port), noList},
                     {264, opSet, none, list({none}), "type error: portDS"},
                     {264, opSet, none, list({parse("Ptp::PortDS", "None")}), "type error: portDS"},
                     {264, opSet, none, list({wrap(port), none}), "surplus: intfStatus"},
                     {264, opDel, intf, none, "none"},
                     {264, opSet, none, list({wrap(port, true)}), "IntfStatus"},
                     {264, opDeq, none, none, "unsupported 131: intfStatus"},
                     {265, opGet, name, none, "bad index: aclStatusService"},
                     {265, opCount, none, none, "unsupported 1: aclStatusService"},
                     {265, opSet, none, list(), "type error: name"},
                     {265, opSet, none, list({name, name}), "surplus: aclStatusService"},
                     {265, opSet, none, list({name}), "StatusService"},
                 });
  // Constness passes on to the children that are read, and removing one is refused.
  expectOutcomes(wrap(status, true), {
                                         {264, opGet, intf, none, "const IntfStatus"},
                                         {265, opGet, none, none, "const StatusService"},
                                         {264, opDel, intf, none, constError},
                                     });
  // The name Et1 is taken by the child made above for another port object, so the same name with a
  // different port is a conflict and does not return the existing child.
  EXPECT_THROW(wrap(status)->childIs("intfStatus", {wrap(portDSFactory("Et1", {}))}),
               Vek::NameInUseException);
  // Deleting hands the child back. It still has its port but no longer a parent.
  const auto removed = wrap(status)->del("intfStatus", intf)->as<Ptr<IntfStatus>>();
  EXPECT_EQ(removed->portDS(), port);
  EXPECT_FALSE(removed->parent());
}

TEST_F(Requests, WithoutAnEntityTheRequestIsCheckedFirst) {
  // A DefaultDS is no PortDS, so the wrapper starts without an entity instead of failing.
  const Wrapper empty = PortDS::_fwkType()->genericIf_(defaultDSFactory().ptr(), false);
  // The request is judged before the missing entity is: a set without a value names dscpEvent, and
  // the same set with a value names PortDS. versionNumber is 2 even here, so it does not come from
  // an entity and is not the change count that expectOutcomes compares.
  expectOutcomes(empty, {
                            {272, opGet, none, none, "U64 2"},
                            {316, opGet, none, none, "type error: PortDS"},
                            {316, opSet, none, none, "type error: dscpEvent"},
                            {316, opSet, none, byte, "type error: PortDS"},
                            {263, opGet, none, none, "type error: vek_index"},
                            {263, opCount, none, none, "type error: PortDS"},
                            {263, opDeq, none, none, "type error: PortDS"},
                            {274, opGet, list(), none, "type error: messageType"},
                            {312, opGet, list(), none, "type error: PortDS"},
                            {154, opGet, none, none, "type error: PortDS"},
                        });
  // Walking and looking up an iterator's key give nothing on an empty wrapper and do not throw.
  EXPECT_FALSE(empty->walk("peerPathDelay"));
  EXPECT_FALSE(empty->clone()->attributeIteratorKey(263, wrap<U32>(0)));

  empty->notifierIs(port);
  // Asking for the general pointer type yields the port itself; no type at all, or one that the
  // port does not have, is refused.
  EXPECT_EQ(empty->voidPtrIs(Vek::PtrInterface::_fwkType()), port.ptr());
  EXPECT_THROW(empty->voidPtrIs(nullptr), Vek::TypeException);
  EXPECT_THROW(empty->as<Ptr<Vek::Dir>>(), Vek::TypeException);
  // An entity of the wrong type empties the wrapper again. It converts to a null pointer, and the
  // port's count of 1 shows that the wrapper has let go of it.
  empty->notifierIs(defaultDSFactory());
  EXPECT_FALSE(empty->as<Ptr<PortDS>>());
  EXPECT_EQ(port->references(), 1U);
}

TEST_F(Requests, AWrapperThatYieldsNoValueIsRefused) {
  // Claims a type but adds no way to get at a value of it. A matching type is therefore not enough
  // for a request to accept a key, a value or a list of arguments.
  struct Hollow : GenericIf {
    explicit Hollow(const Vek::VekType* type) : GenericIf(type, false) {}
    Vek::String8 strRep() const override { return {}; }
    Wrapper clone() override { return nullptr; }
  };
  expectOutcomes(
      wrap(port),
      {
          {316, opSet, none, Vek::make<Hollow>(Vek::typeOf<U8>()), "type error: dscpEvent"},
          {263, opGet, Vek::make<Hollow>(Vek::typeOf<U32>()), none, "type error: vek_index"},
          {312, opGet, Vek::make<Hollow>(GenericIf::List::_fwkType()), none, noList},
      });
}

TEST_F(Requests, Values) {
  const PortIdentity identity(ClockIdentity(9), 1);
  // A set changes the value inside the wrapper: the port number goes from 1 to 2, so the same
  // comparison is true before it and false after. The operand of opEqual goes in the place of the
  // key; as the value it counts as missing. Identifier 0 answers to opEqual but cannot be read.
  expectOutcomes(wrap(identity),
                 {
                     {0, opEqual, wrap(identity), none, "bool True"},
                     {3, opSet, none, wrap<U16>(2), "none"},
                     {5, opGet, list(), none, "String8 '0000000000000009:2'"},
                     {0, opEqual, wrap(identity), none, "bool False"},
                     {0, opEqual, none, wrap(identity), "type error: vekOpArg"},
                     {0, opEqual, wrap(ClockIdentity()), none, "type error: ClockIdentity"},
                     {0, opGet, none, none, "unknown: PortIdentity"},
                     {1, opGet, none, none, "unknown: PortIdentity"},
                     {4, opGet, none, none, noList},
                 });
  // PathTraceLength has no comparison, so even opEqual finds identifier 0 unknown. As with
  // entities, constness is checked before the identifier.
  expectOutcomes(wrap(PathTraceLength(3), true),
                 {
                     {4, opGet, none, none, "const U8 255"},
                     {0, opEqual, wrap(PathTraceLength(3)), none, "unknown: PathTraceLength"},
                     {0, opSet, none, none, constError},
                     {2, opSet, none, byte, constError},
                     {2, opGet, none, none, "const U8 3"},
                 });
  // Function 23 needs three arguments, and the first one missing is named. Comparing works on a
  // type that holds nothing but constants, too.
  expectOutcomes(wrap(Constants()),
                 {
                     {29, opGet, none, none, "U32 500000000"},
                     {0, opEqual, wrap(Constants()), none, "bool True"},
                     {23, opGet, list({wrap(messageSync_), yes}), none, "type error: ptpMode"},
                     {23, opGet, list({wrap(messageSync_), yes, wrap(ptpBoundaryClock_)}), none,
                      "EthAddr '01:1b:19:00:00:00'"},
                     {57, opGet, none, none, "unknown: Constants"},
                 });
  const auto state = Vek::make<PortState_GenericIf_>(psMaster_, true);
  // An enum answers at identifier 1 with its value whatever the operation, key and value are. So
  // opSet on this const wrapper is no error, but it changes nothing, and the result is not const.
  expectOutcomes(state, {
                            {1, opSet, yes, wrap(psSlave_), "PortState 'psMaster'"},
                            {2, opGet, none, none, "unknown: PortState"},
                        });
  // The names and numbers of enumerators are not attributes; value is the name at identifier 1.
  EXPECT_THROW(state->attributeId("psSlave"), Vek::UnknownAttrException);
  EXPECT_EQ(state->attributeString(1), "value");
  EXPECT_THROW(state->attributeIterator(psMaster_), Vek::UnknownAttrException);
  // Setting the value directly works even on a const wrapper, and the clone takes over both the
  // new value and the constness.
  state->valIs(psSlave_);
  EXPECT_EQ(describe(state->clone()), "const PortState 'psSlave'");
  // A null pointer in the place of a value is no error: the wrapper then holds a ClockQuality of
  // 248, 0xFE and 0xFFFF, not zeros.
  EXPECT_EQ(ClockQuality::_fwkType()
                ->genericIf(static_cast<const void*>(nullptr), false)
                ->as<ClockQuality>(),
            ClockQuality(248, 0xFE, 0xFFFF));
}

}  // namespace
}  // namespace Reflection

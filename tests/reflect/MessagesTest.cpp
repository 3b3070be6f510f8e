// The messages of misuse: each names the place, what it expected and what it was given. What the
// exceptions' texts hold is pinned by the other tests of requests.
#include <Ptp/Ptp.h>
#include <gmock/gmock.h>

#include <functional>

#include "tests/reflect/Outcome.h"

namespace Reflection {
namespace {

using Vek::VekType;

// Takes message(), which carries the place and the expectation, where outcomeOf mostly compares
// the shorter text(). An exception that does not derive from Vek::Exception passes through and
// fails the test.
std::string messageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Vek::Exception& error) {
    return str(error.message());
  }
  // No case expects this text, so a call that is wrongly accepted shows up as a mismatch.
  return "no error";
}

// One wrapper for each kind of target that the cases misuse. Members are initialized in the order
// of their declaration, and intfConfig is made from config and intf, so it has to stay below both.
struct Wrappers {
  Wrapper clock = Vek::wrap(Ptp::defaultDSFactory());
  Wrapper current = Vek::wrap(Ptp::currentDSFactory());
  Wrapper port = Vek::wrap(Ptp::portDSFactory(Lorvan::IntfId("Et1"), {}));
  Wrapper status = Vek::wrap(Ptp::statusFactory("s"));
  Wrapper config = Vek::wrap(Ptp::configFactory("c"));
  Wrapper intf = parse("Lorvan::IntfId", "'Et1'");
  // Makes the child for Et1, so that the cases have an existing child whose key they can try to
  // set.
  Wrapper intfConfig = config->childIs("intfConfig", {intf});
  Wrapper constants = Vek::wrap(Ptp::Constants());
};

TEST(Messages, NameThePlaceWhatItExpectsAndWhatItWasGiven) {
  // The cases capture this set by reference, so it must be declared before them and outlive them.
  Wrappers w;
  // The place is the type and attribute, followed by ", key" or ", argument" and its name if the
  // fault lies there. A conversion with as has no attribute, so its message starts at "expected".
  // A missing wrapper is "nothing", and a refused operation is given with its number, as in opSet
  // (128), after the operations that the attribute does take. Names of types that are nearly right
  // get a suggestion: Ptp::portDS leads to Ptp::PortDS.
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { w.clock->set("priority1", Vek::wrap(true)); },
       "Ptp::DefaultDS.priority1: expected U8, given bool"},
      {[&] { w.clock->set("priority1", nullptr); },
       "Ptp::DefaultDS.priority1: expected U8, given nothing"},
      {[&] { w.clock->set("ttl", w.clock); },
       "Ptp::DefaultDS.ttl: expected U8, given Ptp::DefaultDS"},
      {[&] { w.clock->set("ptpMode", Vek::wrap(Vek::U8(1))); },
       "Ptp::DefaultDS.ptpMode: expected Ptp::PtpMode, given U8"},
      {[&] { w.status->set("defaultDS", w.port); },
       "Ptp::Status.defaultDS: expected Ptp::DefaultDS, given Ptp::PortDS"},
      {[&] { w.current->enq("pathTrace", Vek::wrap(true)); },
       "Ptp::CurrentDS.pathTrace: expected Ptp::ClockIdentity, given bool"},
      {[&] { w.port->set("disabledReason", Vek::wrap(true)); },
       "Ptp::PortDS.disabledReason, key: expected Ptp::PortDisabledReason, given nothing"},
      {[&] { w.port->set("disabledReason", Vek::wrap(Vek::U32(1)), Vek::wrap(true)); },
       "Ptp::PortDS.disabledReason, key: expected Ptp::PortDisabledReason, given U32"},
      {[&] { w.config->set("intfConfig", w.intfConfig); },
       "Ptp::Config.intfConfig: expected a list of the arguments (intf) of the child to find or "
       "make, given Ptp::IntfConfig"},
      {[&] { w.config->childIs("intfConfig", {Vek::wrap(true)}); },
       "Ptp::Config.intfConfig, argument intf: expected Lorvan::IntfId, given bool"},
      {[&] { w.config->childIs("intfConfig", {}); },
       "Ptp::Config.intfConfig, argument intf: expected Lorvan::IntfId, given nothing"},
      {[&] {
         // Both arguments would suit the parameter by type, so what is refused here is their
         // number.
         w.config->childIs("intfConfig", {w.intf, w.intf});
       },
       "Ptp::Config.intfConfig: expected 1 argument (intf), given 2"},
      {[&] { w.constants->call("isPdelayMessage", {Vek::wrap(true)}); },
       "Ptp::Constants.isPdelayMessage, argument messageType: expected Ptp::MessageTypeNumber, "
       "given bool"},
      {[&] { build("Ptp::PortIdentity", {Vek::wrap(true)}); },
       "Ptp::PortIdentity, argument clockIdentity: expected Ptp::ClockIdentity, given bool"},
      {[&] { w.intfConfig->set("intf", w.intf); },
       "Ptp::IntfConfig.intf: expected opGet, given opSet (128)"},
      {[&] { w.clock->set("slaveOnly", Vek::wrap(true)); },
       "Ptp::DefaultDS.slaveOnly: expected opGet, given opSet (128)"},
      {[&] { w.clock->count("ttl"); },
       "Ptp::DefaultDS.ttl: expected opGet or opSet, given opCount (1)"},
      {[&] { w.config->deq("intfConfig"); },
       "Ptp::Config.intfConfig: expected opGet, opCount, opVersion, opContains, opSet or opDel, "
       "given opDeq (131)"},
      {[&] { w.clock->get("ttl", Vek::wrap(true)); },
       "Ptp::DefaultDS.ttl: expected no key, given bool"},
      {[&] { w.clock->get("ttx"); },
       "Ptp::DefaultDS: expected the name of an attribute, given ttx"},
      {[&] { w.clock->get(999); },
       "Ptp::DefaultDS: expected the identifier of an attribute, given 999"},
      {[&] { parse("Ptp::PtpMode", "'ptpDisabled'")->get("mode"); },
       "Ptp::PtpMode: expected the name value, given mode"},
      {[&] { parse("Ptp::PtpMode", "'ptpDisabled'")->get(2); },
       "Ptp::PtpMode: expected the identifier 1 of value, given 2"},
      {[&] { Vek::wrap(Vek::U8(1))->as<bool>(); }, "expected bool, given U8"},
      {[&] { w.port->as<Ptr<Ptp::DefaultDS>>(); }, "expected Ptp::DefaultDS, given Ptp::PortDS"},
      {[&] { GenericIf::listIn(w.intf.ptr()); },
       "expected Vek::GenericIf::List, given Lorvan::IntfId"},
      {[&] { build("Ptp::PtpMode", {Vek::wrap(99)}); },
       "Ptp::PtpMode is not made from a list of arguments"},
      {[&] { VekType::named("Vek::U8"); },
       "expected the name of a bound type, given Vek::U8: did you mean U8?"},
      {[&] { VekType::named("Ptp::portDS"); },
       "expected the name of a bound type, given Ptp::portDS: did you mean Ptp::PortDS?"},
  };
  // Each call is expected to fail, so the cases do not build on one another and a new one can go
  // anywhere in the table.
  for (const auto& [call, expected] : cases) {
    EXPECT_EQ(messageOf(call), expected);
  }
}

TEST(Messages, ANameLikeNoBoundTypeGetsThemAll) {
  // A bare namespace is not close enough to one bound name for a suggestion, so the message lists
  // the bound types instead.
  const std::string message = messageOf([] { VekType::named("Ptp"); });
  EXPECT_THAT(message, testing::StartsWith("expected the name of a bound type, given Ptp: "
                                           "the bound types are "));
  // The blank in front and the comma behind make a hit a whole name: " U8," cannot be found inside
  // a longer one. Ptp::HwTime is looked for without the comma, so it may also end the list.
  for (const char* name : {" bool,", " U8,", " Lorvan::IntfId,", " Ptp::PortDS,", " Ptp::HwTime"}) {
    EXPECT_THAT(message, testing::HasSubstr(name));
  }
  // For a bound name both lookups give the same type object; named is the one that explains a
  // failure.
  EXPECT_EQ(VekType::named("Ptp::PortDS"), VekType::find("Ptp::PortDS"));
}

}  // namespace
}  // namespace Reflection

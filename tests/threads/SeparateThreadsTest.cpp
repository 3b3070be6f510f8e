// Threads that each keep to their own objects, without `enableThreadSafePointers`. What they still
// have in common belongs to the process, and ThreadSanitizer (`make test-tsan`) sees a write to it.
#include <Ptp/Ptp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <latch>
#include <thread>

namespace Ptp {
namespace {

using Vek::Name;
using Vek::Ptr;
using Vek::VekType;
using Vek::wrap;
using Vek::NboAttrLog::SocketStream;

// Each test gives `inEachThread` a piece of work that three threads begin together, on objects
// that each makes for itself. They still meet in process-wide things such as the type descriptors
// and the root directory. `attempt` lets the work go on after a refusal, so many steps check no
// result and matter for the memory they touch; `copy` takes its arguments by value to the same
// end.
constexpr int threadCount = 3;

/// Nothing runs the work beforehand, so the threads also meet in whatever is made on first use.
template <class Work>
void inEachThread(const Work& work) {
  // The latch is declared before the array, so the array is destroyed first, which joins the
  // threads. The latch, and the `work` that they hold by reference, therefore outlive them.
  std::latch start(threadCount);
  std::array<std::jthread, threadCount> threads;
  for (int index = 0; index < threadCount; ++index) {
    threads.at(index) = std::jthread([&, index] {
      start.arrive_and_wait();
      work(index);
    });
  }
}

/// Copying is what counts a reference.
template <class... T>
void copy(T... /*values*/) {}

/// For calls that suit some types and attributes, and are refused by the others.
template <class... Call>
void attempt(const Call&... call) {
  // Each call has its own `try`, so a refusal does not skip the calls after it. Exceptions other
  // than `Vek::Exception` pass through, and one that leaves a thread's function ends the process.
  const auto one = [](const auto& each) {
    try {
      each();
    } catch (const Vek::Exception& error) {
      copy(error.message());
    }
  };
  (one(call), ...);
}

TEST(SeparateThreads, ReadEveryDescriptor) {
  inEachThread([](int) {
    const auto nameSpace = Vek::IntrospectionReactor::global()->nameSpace("Ptp");
    copy(nameSpace->name(), nameSpace->fullName());
    for (const VekType* bound : VekType::boundTypes()) {
      const Ptr<VekType> type = VekType::find(bound->fullName());
      copy(type->name(), type->constructorArgNameQ(), type->constructorArgTypeQ(),
           Ptr(&type->attrScope()));
      for (const auto& attribute : type->attributeQ()) {
        // Looking an attribute up by name and by identifier must lead to the same descriptor.
        EXPECT_EQ(type->attr(attribute->name()), type->attrWithId(attribute->id()));
        copy(attribute->name(), attribute->keyName(), attribute->argNameQ(), attribute->argTypeQ());
      }
    }
  });
}

TEST(SeparateThreads, UseAndMisuseWrappersOfEveryType) {
  inEachThread([](int) {
    const auto intf = wrap(Lorvan::IntfId("Et1"));
    const std::vector<Vek::GenericIf::List> argumentLists = {
        {}, {intf}, {wrap(Name("root"))}, {intf, wrap(PortIdentity())}};
    const auto use = [&](const Ptr<Vek::GenericIf>& wrapper) {
      attempt([&] { wrapper->type()->fromText(wrapper->clone()->strRep()); },
              [&] { wrapper->get("nothing"); }, [&] { wrapper->get(999); },
              [&] { wrapper->as<Ptr<HwTime>>(); });
      for (const auto& attribute : wrapper->type()->attributeQ()) {
        const Vek::AttributeId id = attribute->id();
        attempt([&] { wrapper->attributeString(id); }, [&] { wrapper->set(id, wrapper->get(id)); },
                [&] { wrapper->getAs<bool>(id); }, [&] { wrapper->call(id); },
                [&] { wrapper->childIs(id, {intf}); }, [&] { wrapper->walk(id).obj(); },
                [&] { wrapper->del(id, intf); });
      }
    };
    for (const VekType* type : VekType::boundTypes()) {
      // `use` catches each wrapper call by itself; this outer `attempt` catches what making the
      // wrapper raises, and then `use` is not run for it.
      attempt([&] { use(type->genericIf(static_cast<const void*>(nullptr), true)); },
              [&] { type->fromText("'/nowhere'"); }, [&] { type->newEntity("root", nullptr); });
      for (const auto& arguments : argumentLists) {
        attempt([&] { use(type->fromList(arguments)); });
      }
    }
  });
}

TEST(SeparateThreads, HearOfChangesThroughAnActivity) {
  inEachThread([](int) {
    const auto port = portDSFactory("Et1", {});
    const auto activity = Vek::make<Vek::ActivityConfig>();
    const auto wrapper = wrap(port);
    std::string heard;
    wrapper->activityConfigIs(activity);
    wrapper->listenerIs([&](Vek::GenericIf& source, Vek::AttributeId id, const auto& /*key*/) {
      // Each piece ends in a space and the search below wants one on both sides, so the word must
      // stand whole and cannot be the first thing heard.
      heard.append(source.attributeString(id).view()).append(" ");
    });
    port->initializedIs(true);
    port->clearCountersRequestTimeIs(Vek::now());
    port->disabledReasonIs(adminDisabled_, true);
    activity->run();
    EXPECT_NE(heard.find(" disabledReason "), std::string::npos);
  });
}

TEST(SeparateThreads, ReplicateAndFailOnStreams) {
  inEachThread([](int) {
    std::array<int, 2> ends{};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends.data()), 0);
    const auto sender = Vek::make<SocketStream>(ends[0]);
    const auto receiver = Vek::make<SocketStream>(ends[1]);
    // One thread plays both ends, feeding each the events that `poll` would report. The turns are
    // counted, so the loop ends even when a stream still has something to send.
    const auto drain = [&] {
      for (int turn = 0; turn < 20; ++turn) {
        sender->handleEvents(POLLIN | POLLOUT);
        receiver->handleEvents(POLLIN | POLLOUT);
      }
    };
    // The receiver offers its own status, of the same name as the sender's, before anything is
    // published. The check after the drain looks for the child in that very object.
    const auto taken = statusFactory("status");
    receiver->takeOver(taken);

    const auto status = statusFactory("status");
    status->defaultDSIs(defaultDSFactory());
    status->aclStatusServiceIs("acl");
    const auto intf = status->intfStatusIs(portDSFactory("Et1", {}));
    intf->foreignMasterDSIs(foreignMasterDSFactory(), true);
    sender->publish(status);
    sender->publish(intf);
    drain();
    EXPECT_TRUE(taken->intfStatus("Et1"));

    EXPECT_THROW(status->intfStatusIs(portDSFactory("Et1", {})), Vek::NameInUseException);
    EXPECT_THROW(receiver->takeOver(defaultDSFactory()), Vek::RangeException);
    attempt([&] { sender->publish(Vek::make<Vek::Dir>()); });
    const auto config = configFactory("config");
    sender->publish(config, Vek::Flag::readOnly);
    config->priority1Is(1);
    sender->publish(status, Vek::Flag::readOnlyProxy);
    drain();
    taken->enabledIs(true);
    drain();
    EXPECT_GT(sender->errors(), 0U);

    sender->unpublish(status);
    drain();
    // Read as a big-endian record length, as in tests/support/Wire.h, these bytes give 4294967295,
    // where `decode` there stops at 65536. This step comes last because the sender must refuse to
    // publish afterwards.
    receiver->receive(std::array<U8, 4>{0xff, 0xff, 0xff, 0xff});
    drain();
    EXPECT_THROW(sender->publish(status), Vek::ConnectionException);
  });
}

TEST(SeparateThreads, PrintAndFindTheirOwnEntitiesInTheRootDirectory) {
  const auto nameOf = [](int index) { return Vek::format("config%d", index); };
  // All three entities, config0 to config2, are entered before any thread starts; thread 1 then
  // looks up '/config1' among them.
  for (int index = 0; index < threadCount; ++index) {
    Vek::Dir::root()->entryIs(configFactory(nameOf(index)));
  }
  inEachThread([&](int index) {
    const Vek::String8 path = "'/" + nameOf(index) + "'";
    EXPECT_EQ(Config::_fwkType()->fromText(path)->strRep(), path);
    // Its name is the path of an entity that belongs to another thread.
    EXPECT_NE(wrap(configFactory("/" + nameOf(0)))->strRep(), "'/config0'");
  });
}

}  // namespace
}  // namespace Ptp

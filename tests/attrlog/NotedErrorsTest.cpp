// Hosts whose error handlers act on what they are told: by writing to the entities that the stream
// carries, or by raising to leave their event loop.
#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

const Vek::Name tooLong(std::string(70000, 'x'));

// A daemon notes each error of a stream in the status that the stream carries. The flow that has
// given up on the child that no record can carry takes the note for a change that may have put
// it right, and tries again; the pass raises, the handler notes that, and so on. Without the note
// the flow gives up after two errors; with it, the stream keeps sending the note and the host is
// told of the same error over and over, some eighty times for each chance that the stream has to
// send, and the stream never stops wanting to send.
TEST(NotedErrors, AFlowThatHasGivenUpDoesNotRetryForTheNoteOfItsOwnError) {
  for (const bool notes : {false, true}) {
    SCOPED_TRACE(notes);
    Link link;
    const auto status = statusFactory("ptp");
    link.share(status);
    int errors = 0;
    link.near->errorHandlerIs([&](const std::exception& /*error*/) {
      ++errors;
      if (notes) {
        status->enabledIs(errors % 2 == 0);
      }
    });
    status->aclStatusServiceIs(tooLong);
    for (int step = 0; step < 20 && link.near.wantsToSend(); ++step) {
      link.stepForth();
      link.stepBack();
    }
    EXPECT_FALSE(link.near.wantsToSend());
    EXPECT_LT(errors, 10);
  }
}

struct Stop : std::runtime_error {
  Stop() : std::runtime_error("stop") {}
};

// A daemon's error handler raises to leave its event loop. Told that the peer has removed two
// children which are not published to it, by removal records or by a whole collection that leaves
// them out, it hears of both, and its exception leaves `receive` once the records are applied.
TEST(NotedErrors, AHandlerThatRaisesHearsOfEachKeptChildAndNotOfItsOwnException) {
  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole);
    End end;
    const auto config = published(end, configWith({"Et1", "Et2", "Et3"}));
    end->unpublish(config->intfConfig("Et1"));
    end->unpublish(config->intfConfig("Et3"));
    end.takeAll();
    Errors told;
    end->errorHandlerIs([&](const std::exception& error) {
      told.emplace_back(error.what());
      throw Stop();
    });
    const auto removal = [](const char* intf) {
      return Record{theirs(3), -271, 1, 0, 0, 0, text(intf)}.bytes();
    };
    EXPECT_THROW(
        end->receive(whole ? marker(theirs(3), 271, Mark::begin) + marker(theirs(3), 271, Mark::end)
                           : removal("Et1") + removal("Et3")),
        Stop);
    const std::string kept = whole ? "the peer has removed children that are not published to "
                                     "it, which stay: Ptp::IntfConfig "
                                   : "the peer has removed a child that is not published to it, "
                                     "which stays: Ptp::IntfConfig ";
    const Errors expected = whole ? Errors{kept + "'Et1', Ptp::IntfConfig 'Et3'"}
                                  : Errors{kept + "'Et1'", kept + "'Et3'"};
    const Errors reversed = whole ? Errors{kept + "'Et3', Ptp::IntfConfig 'Et1'"} : expected;
    EXPECT_THAT(told, testing::AnyOf(expected, reversed));
  }
}

}  // namespace
}  // namespace Trees

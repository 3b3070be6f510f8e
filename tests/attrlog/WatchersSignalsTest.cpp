// Signals that a peer sends about a copy that the host relays to it, which is partial here since
// the stream from its source was cut short. They cannot make the rest of it arrive, and must not
// make the host tell its other peers that the copy is whole.
#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

/// The identifier under which the records introduce an entity of that type.
std::uint64_t orphanIdOf(const Bytes& bytes, std::string_view type) {
  for (const Record& record : decode(bytes)) {
    const Bytes name = text(type);
    if (record.entity == 1 && record.attribute == 136 &&
        std::search(record.body.begin(), record.body.end(), name.begin(), name.end()) !=
            record.body.end()) {
      return numberAt(record.body, record.body.size() - 9, 8);
    }
  }
  return 0;
}

// The source's status has a mask of 5 and a port whose delays are a queue. The stream to the relay
// is cut after the status's orphan record, or after the port status that names the port, before
// the mask and the port's queue. The relay publishes the status to a second peer, and the partial
// copy to a last host, which waits for the word whole. The second peer, a watcher or one that may
// write, then sends the signal sent for that copy, although it has offered no state of it. Nothing
// more has come, so the last host must not hear that its copy is whole.
TEST(WatchersSignals, DoNotMakeARelaysPartialCopyWholeForItsOtherPeers) {
  struct Case {
    const char* name;
    const char* cutAfter;  // the status's orphan record, if null
    const char* type;
  };
  for (const Case& cut :
       {Case{"the status", nullptr, "Ptp::Status"}, Case{"the port", "end 264", "Ptp::PortDS"}}) {
    for (const bool watches : {true, false}) {
      SCOPED_TRACE(testing::Message() << cut.name << (watches ? ", a watcher" : ", a writer"));
      const auto status = statusFactory("ptp");
      status->tcTimestampMaskIs(5);
      const auto et1 = port("Et1");
      et1->peerPathDelayEnq(1.5);
      status->intfStatusIs(et1);
      Link broken({.bufferLimit = 1});
      broken.near->publish(status);
      deliverUpTo("orphan", broken.near, broken.far);
      if (cut.cutAfter) {
        deliverUpTo(cut.cutAfter, broken.near, broken.far);
      }
      broken.far->receiveEnd();
      EXPECT_THAT(broken.far.takeErrors(), ElementsAre(HasSubstr("middle of")));
      const auto relayed = broken.far.copy<Status>();
      ASSERT_TRUE(relayed);
      ASSERT_NE(relayed->tcTimestampMask(), 5U) << "the mask has yet to come";
      const Ptr<Vek::Entity> partial = std::string_view(cut.type) == "Ptp::PortDS"
                                           ? Ptr<Vek::Entity>(broken.far.copy<PortDS>())
                                           : Ptr<Vek::Entity>(relayed);
      ASSERT_TRUE(partial);

      End second;
      second->publish(relayed, watches ? Flag::readOnlyProxy : 0);
      const std::uint64_t id = orphanIdOf(second.takeAll(), cut.type);
      ASSERT_NE(id, 0U);
      Link onward;
      onward.near->publish(partial);
      onward.drain();
      ASSERT_THAT(onward.far.wholes, IsEmpty());

      second->receive(signal(theirs(id), Signal::sent));
      second.takeAll();
      onward.drain();
      EXPECT_THAT(onward.far.wholes, IsEmpty());
      second.takeErrors();  // the stray signal may be reported
    }
  }
}

}  // namespace
}  // namespace Trees

// A peer lends the host a foreign master record, which the host keys a port status of its own tree
// by, and then lets it go while its copy of the tree still refers to it. Until the host's new name
// arrives, the peer's records of that copy may name the record by the identifier that the release
// gave up; nowhere else, and never after. Here the peer is built by hand and sends such records
// where it should not: each is refused with an error, and the host's tree keeps its key.
#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

/// The identifier with which a record of the host's introduces an entity of that type, whose
/// constructor's arguments take that many bytes, or 0.
std::uint64_t introducedAs(const Records& records, std::string_view type,
                           std::size_t argumentBytes = 0) {
  const Bytes name = text(type);
  for (const Record& record : records) {
    if (record.entity == 1 && record.attribute == 136 &&
        std::search(record.body.begin(), record.body.end(), name.begin(), name.end()) !=
            record.body.end()) {
      return numberAt(record.body, 1 + name.size() + 1 + argumentBytes + 1, 8);
    }
  }
  return 0;
}

/// The identifier of the child that a record of the host's makes with that attribute, or 0.
std::uint64_t childAs(const Records& records, std::uint64_t parent, int attribute) {
  for (const Record& record : records) {
    if (record.entity == parent && record.attribute == attribute && record.auxiliary == 151) {
      return numberAt(record.body, 8, 8);
    }
  }
  return 0;
}

// The host's end, and what the hand-built peer knows of it.
struct Lending {
  Lending() {
    end->receive(orphan(3, "Ptp::ForeignMasterDS", {}, stateAndWholeFollow) +
                 value(3, 261, u32(42)) + signal(3, Signal::sent) + signal(3, Signal::whole) +
                 orphan(5, "Ptp::DefaultDS", {}, stateAndWholeFollow) + signal(5, Signal::sent) +
                 signal(5, Signal::whole));
    borrowed = end.copy<ForeignMasterDS>();
    clock = end.copy<DefaultDS>();
    tree->intfStatusIs(et1Port)->foreignMasterDSIs(borrowed, true);
    end->publish(tree);
    const Records published = decode(end.takeAll());
    seen += published.size();
    treeId = introducedAs(published, "Ptp::Status", text("ptp").size());
    intfId = childAs(published, treeId, 264);
  }

  /// The peer lets the master go although its copy of the tree still names it, and reads the host's
  /// answer, which names the record anew.
  void release() {
    end->receive(Support::Wire::release(3, seen, true));
    const Records again = decode(end.takeAll());  // the port status's signal again
    seen += again.size();
    end->receive(ready(seen));
    const Records answer = decode(end.takeAll());
    for (std::size_t at = 0; at < answer.size() && newId == 0; ++at) {
      newId = introducedAs({answer[at]}, "Ptp::ForeignMasterDS");
      newNameAt = seen + at + 1;
    }
    seen += answer.size();
  }

  /// A member record of the peer's copy of Et1, naming the key so.
  Bytes member(std::uint64_t key, bool value) const {
    return Support::Wire::value(theirs(intfId), 260, u64(key) + u8(value ? 1 : 0));
  }
  Bytes removal(std::uint64_t key) const {
    return Support::Wire::value(theirs(intfId), -260, u64(key));
  }

  IntfStatus& et1() const { return *tree->intfStatus("Et1"); }

  End end;
  Ptr<Status> tree = statusFactory("ptp");
  Ptr<PortDS> et1Port = port("Et1");
  Ptr<ForeignMasterDS> borrowed;
  Ptr<DefaultDS> clock;
  std::uint64_t seen = 0;  // the host's records that the peer has read
  std::uint64_t treeId = 0;
  std::uint64_t intfId = 0;
  std::uint64_t newId = 0;
  std::uint64_t newNameAt = 0;  // the number of the host's record that brings the new name
};

TEST(GivenUpIdentifier, TheFixtureIsWhatTheWireFormatSays) {
  Lending lending;
  ASSERT_NE(lending.treeId, 0U);
  ASSERT_NE(lending.intfId, 0U);
  lending.release();
  EXPECT_NE(lending.newId, 0U) << "the host names its record anew";
  // Until the new name arrives, the peer's member record by the given-up identifier stands.
  lending.end->receive(lending.member(3, false));
  EXPECT_EQ(lending.end.takeErrors(), Errors{});
  EXPECT_EQ(foreignMasterValues(lending.et1()), std::multiset<bool>{false});
  lending.end.takeAll();
}

// What the peer sends, by the given-up identifier 3, after what; each must be refused.
TEST(GivenUpIdentifier, AHostilePeerThatNamesItWhereItShouldNotIsRefused) {
  struct Case {
    const char* what;
    bool releasesAsNamed;   // else the release says that no copy of the peer's refers to it
    bool namesNewFirst;     // a record of the copy names the record by its new name first
    bool countsTheNewName;  // a count of the peer's says that it has read the new name
  };
  for (const auto& [what, releasesAsNamed, namesNewFirst, countsTheNewName] : {
           Case{"after a release that says nothing refers to it", false, false, false},
           Case{"after the copy named the record anew", true, true, false},
           Case{"after the peer counted the new name", true, false, true},
       }) {
    SCOPED_TRACE(what);
    Lending lending;
    if (releasesAsNamed) {
      lending.release();
      ASSERT_NE(lending.newId, 0U);
    } else {
      lending.end->receive(release(3, lending.seen, false));
      lending.seen += decode(lending.end.takeAll()).size();
    }
    if (namesNewFirst) {
      lending.end->receive(lending.member(theirs(lending.newId), true));
      EXPECT_EQ(lending.end.takeErrors(), Errors{});
    }
    if (countsTheNewName) {
      // The peer lets its clock go too; the count in that release covers the new name.
      lending.end->receive(release(5, lending.seen, false));
      lending.seen += decode(lending.end.takeAll()).size();
    }
    lending.end->receive(lending.member(3, false));
    EXPECT_THAT(lending.end.takeErrors(), ElementsAre(HasSubstr("foreignMasterDS")));
    EXPECT_EQ(foreignMasterValues(lending.et1()), std::multiset<bool>{true});
    ASSERT_EQ(lending.et1().foreignMasterDSSize(), 1U);
    EXPECT_EQ(lending.et1().foreignMasterDSIterator()->fwkKey(), lending.borrowed);
    lending.end.takeAll();
    lending.end.takeErrors();
  }
}

// The peer's count ends the given-up identifier's time only once it covers the record that brings
// the new name: a record by that identifier after a count one short of it still names the copy.
TEST(GivenUpIdentifier, APeersCountEndsItOnceItCoversTheNewName) {
  const struct {
    const char* what;
    std::uint64_t shortBy;
    bool isTaken;
  } cases[] = {
      {"a count one short of the new name", 1, true},
      {"a count that covers the new name", 0, false},
  };
  for (const auto& [what, shortBy, isTaken] : cases) {
    SCOPED_TRACE(what);
    Lending lending;
    lending.release();
    ASSERT_NE(lending.newId, 0U);
    lending.end->receive(release(5, lending.newNameAt - shortBy, false));
    lending.seen += decode(lending.end.takeAll()).size();
    EXPECT_EQ(lending.end.takeErrors(), Errors{});
    lending.end->receive(lending.member(3, false));
    if (isTaken) {
      EXPECT_EQ(lending.end.takeErrors(), Errors{});
      EXPECT_EQ(foreignMasterValues(lending.et1()), std::multiset<bool>{false});
    } else {
      EXPECT_THAT(lending.end.takeErrors(), ElementsAre(HasSubstr("foreignMasterDS")));
      EXPECT_EQ(foreignMasterValues(lending.et1()), std::multiset<bool>{true});
    }
    ASSERT_EQ(lending.et1().foreignMasterDSSize(), 1U);
    EXPECT_EQ(lending.et1().foreignMasterDSIterator()->fwkKey(), lending.borrowed);
    lending.end.takeAll();
    lending.end.takeErrors();
  }
}

// A removal by the given-up identifier, once the peer has shown that it has the new name, names no
// key of the host's: it removes nothing.
TEST(GivenUpIdentifier, AHostilePeersRemovalByItAfterTheNewNameRemovesNothing) {
  for (const bool countsTheNewName : {false, true}) {
    SCOPED_TRACE(countsTheNewName);
    Lending lending;
    lending.release();
    if (countsTheNewName) {
      lending.end->receive(release(5, lending.seen, false));
    } else {
      lending.end->receive(lending.member(theirs(lending.newId), true));
    }
    lending.seen += decode(lending.end.takeAll()).size();
    lending.end.takeErrors();
    lending.end->receive(lending.removal(3));
    EXPECT_EQ(foreignMasterValues(lending.et1()), std::multiset<bool>{true});
    lending.end.takeAll();
    lending.end.takeErrors();
  }
}

// The peer introduces a record as the copy of a name that the host has given up, when the host
// has given up none: the identifier is that of the host's own port, which is still on the stream.
// The host's tree keeps its keys, and a record that then names that identifier as the peer's is
// refused.
TEST(GivenUpIdentifier, AHostilePeerCannotRenameAnEntityThatTheHostNeverLetGo) {
  for (const bool thenNamesIt : {false, true}) {
    SCOPED_TRACE(thenNamesIt);
    Lending lending;
    const std::uint64_t portId = adapterOf(lending.et1Port, lending.end)->entityId().value();
    ASSERT_NE(portId, 0U);
    lending.end->receive(value(1, 136,
                               u8(1) + text("Ptp::ForeignMasterDS") + u8(3) + u8(4) + u64(7) +
                                   stateAndWholeFollow + u64(portId)) +
                         signal(7, Signal::sent) + signal(7, Signal::whole));
    lending.end.takeErrors();  // the claim may be reported
    if (thenNamesIt) {
      lending.end->receive(lending.member(portId, false));
      EXPECT_THAT(lending.end.takeErrors(), Not(IsEmpty()));
    }
    EXPECT_EQ(foreignMasterValues(lending.et1()), std::multiset<bool>{true});
    ASSERT_EQ(lending.et1().foreignMasterDSSize(), 1U);
    EXPECT_EQ(lending.et1().foreignMasterDSIterator()->fwkKey(), lending.borrowed);
    EXPECT_TRUE(lending.tree->intfStatus("Et1")->portDS());
    lending.end.takeAll();
    lending.end.takeErrors();
  }
}

}  // namespace
}  // namespace Trees

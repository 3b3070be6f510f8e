// A state whose round cannot go on, because no record can carry one of its attributes, still ends
// on the peer: the copy's own changes, held while the state arrives, then go out, and a finish on
// either side closes both ends, the source's owing what it could not send.
#include "tests/attrlog/Lent.h"

namespace Trees {
namespace {

constexpr std::size_t tooLong = 70000;  // a record carries at most 65,536 bytes

void moveBytes(Link& link) {
  for (int step = 0; step < 1000 && (link.near.wantsToSend() || link.far.wantsToSend()); ++step) {
    link.stepForth();
    link.stepBack();
  }
}

TEST(GivenUpState, AFinishOfTheCopysEndClosesBothEndsAndSendsTheCopysChange) {
  Link link;
  const auto source = statusFactory("ptp");
  source->tcTimestampMaskIs(5);
  source->aclStatusServiceIs(Vek::Name(std::string(tooLong, 'x')));
  link.near->publish(source);
  for (int step = 0; step < 10 && !link.far.copy<Status>(); ++step) {
    link.stepForth();
  }
  const auto copy = link.far.copy<Status>();
  ASSERT_TRUE(copy);
  copy->enabledIs(true);  // held, while the source's state arrives
  moveBytes(link);
  EXPECT_TRUE(source->enabled());  // the state has ended, though not all of it came

  link.far->finish();
  moveBytes(link);
  EXPECT_FALSE(link.far->isOpen());
  EXPECT_FALSE(link.near->isOpen());
  EXPECT_EQ(link.far.closes, 1);
  EXPECT_EQ(link.near.closes, 1);
  EXPECT_TRUE(source->enabled());
  const Errors errors = link.near.takeErrors();
  ASSERT_GE(errors.size(), 2U);
  for (std::size_t each = 0; each + 1 < errors.size(); ++each) {  // once for each try of the pass
    EXPECT_THAT(errors[each],
                HasSubstr("attribute-log record too long: attribute aclStatusService"));
  }
  EXPECT_EQ(errors.back(), "the stream ends with changes that could not be sent");
  EXPECT_EQ(link.far.takeErrors(), Errors{});
}

}  // namespace
}  // namespace Trees

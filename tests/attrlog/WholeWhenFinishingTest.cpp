// A relay finishes its stream onward while its copy arrives anew, so the last host is not told
// that its copy is whole again. That copy stays partial once the stream has closed, and a host that
// it is published to later is not told that its copy is whole either: what the relay had sent may
// have lacked a record that crossed a release, which only the word whole would have covered.
#include "tests/attrlog/Trees.h"

namespace Trees {
namespace {

using Entities = std::vector<const Vek::Entity*>;

// The source's status refers to a clock whose ttl changes while the relay is away. The relay takes
// its copy over from the source and passes on, after again, what arrives. It finishes the stream
// to the last host once the first of the source's records have reached it: in the first row all
// but the words whole, in the second only the status's introduction. The last host then publishes
// its copy to a host of its own, which gets all that the last host has and is not told that it is
// whole, even once the relay's copy is; nor does the last host hear that word anew.
TEST(WholeWhenFinishing, IsNotToldBehindACopyWhoseWordWholeTheFinishCutOff) {
  struct Row {
    const char* arrived;  // the last of the source's records that reaches the relay first
    int count;            // how many of those
    U8 lastTtl;           // the last host's clock then
  };
  for (const Row& row : {Row{"sent", 2, 9}, Row{"orphan", 1, 0}}) {
    SCOPED_TRACE(testing::Message() << row.count << " x " << row.arrived);
    const auto status = statusFactory("ptp");
    const auto clock = defaultDSFactory();
    status->defaultDSIs(clock);
    const auto relayed = Link().share(status);
    Link toLast;
    const auto last = toLast.share(relayed);
    ASSERT_EQ(toLast.far.wholes, Entities{last.ptr()});
    clock->ttlIs(9);  // while the relay is away

    Link fromSource({.bufferLimit = 1});
    fromSource.far->takeOver(relayed);
    fromSource.near->publish(status);
    for (int delivered = 0; delivered < row.count; ++delivered) {
      deliverUpTo(row.arrived, fromSource.near, fromSource.far);
    }
    toLast.near->finish();
    toLast.drain();
    ASSERT_FALSE(toLast.near->isOpen());
    ASSERT_FALSE(toLast.far->isOpen());
    ASSERT_TRUE(last->defaultDS());
    EXPECT_EQ(last->defaultDS()->ttl(), row.lastTtl);
    EXPECT_TRUE(Vek::NboAttrLog::Completion::awaitsRest(*last)) << "the copy stays partial";

    Link onward;
    const auto next = onward.share(last);
    ASSERT_TRUE(next && next->defaultDS());
    EXPECT_EQ(next->defaultDS()->ttl(), row.lastTtl);
    EXPECT_THAT(onward.far.wholes, IsEmpty());

    fromSource.drain();
    EXPECT_EQ(relayed->defaultDS()->ttl(), 9);
    onward.drain();
    EXPECT_THAT(onward.far.wholes, IsEmpty());
    EXPECT_EQ(toLast.far.wholes, Entities{last.ptr()}) << "told once, before the finish";
  }
}

}  // namespace
}  // namespace Trees

#include "app/start_decision.h"

#include "qt_environment.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>

namespace tavlin {
namespace {

// The instances a command starts: one that ended counts as ended at once, however late anything else would
// reap it. Here nothing does: this test program takes in the orphans of its children and never reaps them, as
// an init that reaps late would not (in time).
TEST(StartedInstanceTest, AnInstanceThatEndedCountsAsEndedWithoutWaitingForItsReaper) {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);
    const StartDecision::Environment environment = StartDecision::Environment::system();
    // With no `velmora` beside it, the program started is this test program itself: with a filter that matches
    // no test it ends at once.
    const std::optional<qint64> pid = environment.startDetached({QStringLiteral("--gtest_filter=-*")});
    ASSERT_TRUE(pid);
    EXPECT_TRUE(testsupport::waitUntil([&] { return environment.ended(*pid).has_value(); }, 20000))
        << "an ended instance still counts as running";
}

}  // namespace
}  // namespace tavlin

// The tests' waits sleep between events: a condition is looked at when an event came or a tick passed, not
// thousands of times a second (a wait that never sleeps keeps a processor core busy and, on a machine of two
// cores, starves the programs the end-to-end tests start).

#include "support/wait_until.h"
#include "qt_environment.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

namespace tavlin {
namespace {

using testsupport::waitUntil;

TEST(WaitUntil, LooksAtItsConditionOnEventsAndTicksWithoutKeepingACoreBusy) {
    struct Case {
        const char* name;
        bool announced;  // an event of this thread's loop makes the condition true (else a clock does, unannounced)
    };
    const Case cases[] = {
        {"a timer of this thread makes it true", true},
        {"it turns true with no event announcing it", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QObject scope;
        bool fired = false;
        if (c.announced) QTimer::singleShot(300, &scope, [&] { fired = true; });
        // Wakes a wait that sleeps for good, so that it fails on the time it took instead of hanging.
        QTimer::singleShot(8000, &scope, [] {});
        QElapsedTimer waited;
        waited.start();
        int looks = 0;
        const bool held = waitUntil([&] {
            ++looks;
            return c.announced ? fired : waited.elapsed() >= 300;
        });
        const qint64 ms = waited.elapsed();
        ASSERT_TRUE(held);
        EXPECT_LT(ms, 8000) << "the condition held after 300 ms, but the wait looked again only when an event came";
        // A look at every tick and after every event: some sixty in 300 ms, fewer on a slow machine. A wait that
        // never sleeps looks thousands of times.
        EXPECT_LE(looks, ms + 50) << looks << " looks in " << ms << " ms";
    }
}

}  // namespace
}  // namespace tavlin

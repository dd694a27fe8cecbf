#include "counted_starts.h"

#include <QElapsedTimer>

#include <iostream>

namespace tavlin {
namespace {

// The real program on a new user's empty folders, ended (SIGKILL, as a crash or a power cut ends it) right after
// a chosen step of the writes by which it makes its store (a small library preloaded into it counts them).
class FirstStoreTest : public CountedStarts {};

// Whatever step of making the store (and of storing the first entry) a kill ends the first start at, the next
// start opens the store: an add is answered and stored once. (Killed at the moment the store's new database
// switched to write-ahead logging, the first start used to leave one that no later start opened.)
TEST_F(FirstStoreTest, AKillAtAnyStepOfTheFirstStartLeavesAStoreTheNextStartOpens) {
    // The steps of a first start that stores one entry, counted once.
    const Run traced = add(QStringLiteral("чай"), counted(0));
    ASSERT_EQ(traced.exitCode, 0) << traced.err.toStdString();
    killListener(socket());
    const QStringList all = steps();
    ASSERT_FALSE(all.isEmpty()) << "no step counted in " << dataHome().toStdString();
    std::cout << "[ info ] a first start that stores an entry takes " << all.size() << " steps\n";

    // Every step, but of a run of frames written to the write-ahead log only the first and the last.
    const std::vector<int> chosen = killSteps(all);
    std::cout << "[ info ] killed after " << chosen.size() << " of them, one start each\n";

    for (const int step : chosen) {
        SCOPED_TRACE(all[step - 1].toStdString());
        freshFolders();
        // The first start, in the background as an add starts it, ended at this step of its writes...
        QProcess first;
        ASSERT_NO_FATAL_FAILURE(startKilledAt(first, step));
        // ...at the latest while it stores the add sent to it; the add then goes to the next start.
        const Run added = add(QStringLiteral("чай"), environment());
        EXPECT_TRUE(first.state() == QProcess::NotRunning || first.waitForFinished(30000)) << "never reached the step";
        EXPECT_EQ(first.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(added.exitCode, 0) << added.err.toStdString();
        EXPECT_EQ(added.out, QStringLiteral("Записано во Входящие: Чай"));
        EXPECT_EQ(storedTitles(), QStringList{QStringLiteral("Чай")});
        if (HasFailure()) {
            std::cout << "killed after step " << step << " of:\n" << all.join(u'\n').toStdString() << '\n';
            break;
        }
    }
}

}  // namespace
}  // namespace tavlin

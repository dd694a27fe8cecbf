#include "counted_starts.h"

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
    std::cerr << "[ info ] a first start that stores an entry takes " << all.size() << " steps" << std::endl;

    // Every step, but of a run of frames written to the write-ahead log only the first and the last.
    const std::vector<int> chosen = killSteps(all);
    std::cerr << "[ info ] killed after " << chosen.size() << " of them, one start each" << std::endl;

    reportSteps(all, checkEveryStep(all, chosen, [](CountedFolders& folders, int step) {
                    folders.freshFolders();
                    // The first start, in the background as an add starts it, ended at this step of its writes...
                    QProcess first;
                    if (const QString failed = folders.startKilledAt(first, step); !failed.isEmpty()) return failed;
                    // ...at the latest while it stores the add sent to it; the add then goes to the next start.
                    const Run added = folders.add(QStringLiteral("чай"), folders.environment());
                    QStringList wrong;
                    if (first.state() != QProcess::NotRunning && !first.waitForFinished(CountedFolders::startBoundMs)) {
                        wrong << QStringLiteral("never reached the step");
                        first.kill();
                        first.waitForFinished();
                    } else if (first.exitStatus() != QProcess::CrashExit) {
                        wrong << QStringLiteral("the start ended by itself, with %1").arg(first.exitCode());
                    }
                    if (added.exitCode != 0)
                        wrong << QStringLiteral("the add failed (%1): %2").arg(added.exitCode).arg(added.err);
                    if (added.out != QStringLiteral("Записано во Входящие: Чай"))
                        wrong << QStringLiteral("the add answered: ") + added.out;
                    if (const QStringList stored = folders.storedTitles(); stored != QStringList{QStringLiteral("Чай")})
                        wrong << QStringLiteral("stored: [") + stored.join(QStringLiteral(", ")) + u']';
                    return wrong.join(QStringLiteral("; "));
                }));
}

}  // namespace
}  // namespace tavlin

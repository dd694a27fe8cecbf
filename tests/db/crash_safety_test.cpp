#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

#include "db/database_writer.h"

namespace tavlin {
namespace {

// A child writes transactions and reports each after its commit; it is killed with SIGKILL at random
// moments. After every kill the database must open, pass the integrity check and hold every reported write.
TEST(CrashSafetyTest, KilledWriterLosesNoCommittedTransaction) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("crash.sqlite"));
    std::mt19937 random(20261213);
    qint64 nextNumber = 1;
    constexpr int kRounds = 24;
    for (int round = 0; round < kRounds; ++round) {
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QStringLiteral(CRASH_WRITER_PATH), {path, QString::number(nextNumber)});
        ASSERT_TRUE(child.waitForStarted(5000));
        // Kill after a random number of reported commits, at whatever point of the next one the child is.
        const int commitsBeforeKill = std::uniform_int_distribution<int>(1, 8)(random);
        QList<qint64> reported;
        QByteArray pending;
        while (reported.size() < commitsBeforeKill) {
            ASSERT_TRUE(child.waitForReadyRead(5000)) << "child stopped reporting in round " << round;
            pending += child.readAllStandardOutput();
            int newline;
            while ((newline = pending.indexOf('\n')) >= 0) {
                reported << pending.left(newline).toLongLong();
                pending.remove(0, newline + 1);
            }
        }
        child.kill();  // SIGKILL
        child.waitForFinished(5000);
        pending += child.readAllStandardOutput();
        // Only whole lines count: a number cut by the kill was not reported.
        for (const QByteArray& line : pending.left(pending.lastIndexOf('\n') + 1).split('\n')) {
            if (!line.isEmpty()) reported << line.toLongLong();
        }
        const qint64 lastReported = reported.last();

        auto pool = DatabasePool::open(path);
        pool->read([&](Database& db) {
            EXPECT_EQ(db.fetchValue(QStringLiteral("PRAGMA integrity_check")), DatabaseValue("ok")) << round;
            const qint64 missing = *db.fetchValue(QStringLiteral("SELECT ? - count(*) FROM entry WHERE n <= ?"),
                                                  {lastReported, lastReported})
                                        ->integer();
            EXPECT_EQ(missing, 0) << "reported writes lost in round " << round;
            EXPECT_EQ(db.fetchValue(QStringLiteral("SELECT count(*) FROM part WHERE n = ?"), {lastReported}),
                      DatabaseValue(4))
                << round;
            nextNumber = *db.fetchValue(QStringLiteral("SELECT max(n) FROM entry"))->integer() + 1;
        });
        EXPECT_GE(nextNumber, lastReported + 1);
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
}  // namespace tavlin

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavlin {
namespace {

// The process returns from main while observation fetches are running or queued: none of them may run
// once exit has begun destroying static objects, whether the store is destroyed first (the fetches are
// waited for) or lives on until exit (the workers are stopped). One run seldom catches a late fetch, so
// each way runs many times.
TEST(QuitWithReadsTest, NoFetchRunsOnceTheProcessExits) {
    constexpr int kRuns = 20;
    for (const char* mode : {"scoped", "leaked"}) {
        for (int run = 1; run <= kRuns; ++run) {
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            QProcess child;
            child.start(QStringLiteral(QUIT_WITH_READS_PATH), {dir.path(), QString::fromLatin1(mode)});
            ASSERT_TRUE(child.waitForFinished(120000)) << mode << " run " << run << " did not end";
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << mode << " run " << run << " crashed";
            ASSERT_EQ(child.exitCode(), 0)
                << mode << " run " << run << ": " << child.readAllStandardError().toStdString();
        }
    }
}

}  // namespace
}  // namespace tavlin

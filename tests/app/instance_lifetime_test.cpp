#include "instance_folders.h"

namespace tavlin {
namespace {

// One instance holds the store, and every start finds it or ends: from another runtime folder or without one,
// after its runtime folder was removed, and no instance stays on when its data folder is gone.
class InstanceLifetimeTest : public InstanceFolders {
protected:
    void TearDown() override {
        if (desktop_) {
            desktop_->kill();
            desktop_->waitForFinished(10000);
        }
        InstanceFolders::TearDown();
    }

    // The desktop's instance, with its window, in the session's runtime folder; its store open once an add
    // through it is stored.
    void startDesktopInstance() {
        desktop_ = std::make_unique<QProcess>();
        desktop_->setProcessEnvironment(environment());
        desktop_->start(QStringLiteral(VELMORA_BINARY), QStringList{});
        ASSERT_TRUE(desktop_->waitForStarted(10000));
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return listener() || desktop_->state() == QProcess::NotRunning; }, 30000));
        ASSERT_EQ(listener(), pid_t(desktop_->processId())) << desktop_->readAllStandardError().toStdString();
        const Run added = add(QStringLiteral("чай"), environment());
        ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    }

    QString recordFile() const { return dataHome() + QStringLiteral("/velmora/instance.address"); }

    std::unique_ptr<QProcess> desktop_;
};

TEST_F(InstanceLifetimeTest, AStartFromAnotherRuntimeFolderOrWithoutOneReachesTheInstanceHoldingTheStore) {
    startDesktopInstance();
    struct Case {
        const char* name;
        QString runtime;
        const char* phrase;
        const char* answer;
    };
    const Case cases[] = {
        {"another runtime folder (a second login)", otherRuntime(), "хлеб", "Записано во Входящие: Хлеб"},
        {"no runtime folder (cron, su)", QString(), "сыр", "Записано во Входящие: Сыр"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Run added = add(QString::fromUtf8(c.phrase), environment(c.runtime));
        EXPECT_EQ(added.exitCode, 0) << added.err.toStdString();
        EXPECT_EQ(added.out, QString::fromUtf8(c.answer));
        // A start that shows the window shows the desktop's.
        const Run shown = run({}, environment(c.runtime));
        EXPECT_EQ(shown.exitCode, 0) << shown.err.toStdString();
        EXPECT_FALSE(listener(socketIn(c.runtime))) << "an instance stayed in the other runtime folder";
    }
    EXPECT_EQ(storedTitles(), (QStringList{QStringLiteral("Чай"), QStringLiteral("Хлеб"), QStringLiteral("Сыр")}));
    EXPECT_EQ(desktop_->state(), QProcess::Running);
}

// Where the instance holding the store cannot be reached (here it left no record of where it listens, as one
// started before it recorded it), an add from elsewhere says so and leaves no instance behind.
TEST_F(InstanceLifetimeTest, AStartThatCannotReachTheHolderSaysSoAndLeavesNoInstance) {
    startDesktopInstance();
    QFile::remove(recordFile());
    const Run added = add(QStringLiteral("хлеб"), environment(otherRuntime()));
    EXPECT_EQ(added.exitCode, 1);
    EXPECT_EQ(
        added.err,
        QStringLiteral(
            "velmora: Ничего не сделано: записи открыты в другой запущенной Velmora, а связаться с ней не удалось."));
    EXPECT_FALSE(listener(socketIn(otherRuntime()))) << "the instance started for the add stayed";
    EXPECT_EQ(storedTitles(), QStringList{QStringLiteral("Чай")});
}

// The runtime folder is removed and made again (a new login while the instance runs): the instance listens there
// again, and a later start reaches it instead of opening a second window.
TEST_F(InstanceLifetimeTest, AnInstanceWhoseRuntimeFolderWasRemovedListensAgain) {
    startDesktopInstance();
    // The instance follows its socket: seeing it go, it may listen again in the folder while the folder is being
    // removed, so the removal is repeated until the folder is gone.
    ASSERT_TRUE(testsupport::waitUntil([&] { return QDir(runtime()).removeRecursively(); }, 20000));
    ASSERT_TRUE(QDir().mkpath(runtime()));
    ASSERT_EQ(::chmod(QFile::encodeName(runtime()).constData(), 0700), 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return listener() == pid_t(desktop_->processId()); }, 20000))
        << "the instance does not listen again";
    const Run added = add(QStringLiteral("хлеб"), environment());
    EXPECT_EQ(added.exitCode, 0) << added.err.toStdString();
    EXPECT_EQ(listener(), pid_t(desktop_->processId()));
    EXPECT_EQ(storedTitles(), (QStringList{QStringLiteral("Чай"), QStringLiteral("Хлеб")}));
}

// The data folder is removed while an instance runs in the background: the instance ends.
TEST_F(InstanceLifetimeTest, AnInstanceWhoseDataFolderIsGoneEnds) {
    const Run added = add(QStringLiteral("чай"), environment());
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    ASSERT_TRUE(listener());
    // The instance may still be writing what the add left (its pending notifications, the journal) while the
    // folder is being removed, so the removal is repeated until the folder is gone.
    ASSERT_TRUE(testsupport::waitUntil([&] { return QDir(dataHome()).removeRecursively(); }, 20000));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !listener(); }, 20000)) << "the instance outlived its data folder";
}

}  // namespace
}  // namespace tavlin

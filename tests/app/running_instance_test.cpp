#include "platform/instance_channel.h"
#include "store/tavlin_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tavlin {
namespace {

// The real program, started the way a person or the desktop starts it, with private temporary folders.
class RunningInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::chmod(QFile::encodeName(root_.path()).constData(), 0700), 0);
        for (const char* folder : {"runtime", "data", "config", "cache"}) QDir(root_.path()).mkpath(QLatin1String(folder));
        ::chmod(QFile::encodeName(root_.path() + QStringLiteral("/runtime")).constData(), 0700);
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // No session bus: the program's notification centre must not reach the user's.
        environment_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + root_.path() + QStringLiteral("/no-bus"));
        environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), root_.path() + QStringLiteral("/runtime"));
        environment_.insert(QStringLiteral("XDG_DATA_HOME"), root_.path() + QStringLiteral("/data"));
        environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), root_.path() + QStringLiteral("/config"));
        environment_.insert(QStringLiteral("XDG_CACHE_HOME"), root_.path() + QStringLiteral("/cache"));
        environment_.insert(QStringLiteral("LANGUAGE"), QStringLiteral("ru"));
        environment_.insert(QStringLiteral("LANG"), QStringLiteral("ru_RU.UTF-8"));
    }
    void TearDown() override { stopFirst(); }

    QString socket() const { return root_.path() + QStringLiteral("/runtime/velmora/instance.sock"); }

    // Starts the first instance and waits until it answers on its socket.
    void startFirst(const QStringList& arguments = {}) {
        first_ = std::make_unique<QProcess>();
        first_->setProcessEnvironment(environment_);
        first_->start(QStringLiteral(VELMORA_BINARY), arguments);
        ASSERT_TRUE(first_->waitForStarted(10000));
        QElapsedTimer waited;
        waited.start();
        while (!InstanceClient::isListening(socket())) {
            ASSERT_EQ(first_->state(), QProcess::Running) << first_->readAllStandardError().toStdString();
            ASSERT_LT(waited.elapsed(), 20000) << "the first instance never listened";
            first_->waitForReadyRead(20);
        }
    }
    // Ends the first instance; what it wrote on standard error.
    QString stopFirst() {
        if (!first_) return {};
        first_->kill();
        first_->waitForFinished(10000);
        const QString err = QString::fromUtf8(first_->readAllStandardError());
        first_.reset();
        return err;
    }

    struct Run {
        int exitCode = -1;
        QString out;
        QString err;
    };
    Run run(const QStringList& arguments) {
        QProcess second;
        second.setProcessEnvironment(environment_);
        second.start(QStringLiteral(VELMORA_BINARY), arguments);
        Run result;
        if (!second.waitForFinished(20000)) {
            second.kill();
            second.waitForFinished();
            ADD_FAILURE() << "a second start did not end: " << arguments.join(u' ').toStdString();
            return result;
        }
        result.exitCode = second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
        result.out = QString::fromUtf8(second.readAllStandardOutput()).trimmed();
        result.err = QString::fromUtf8(second.readAllStandardError()).trimmed();
        return result;
    }

    QTemporaryDir root_;
    QProcessEnvironment environment_;
    std::unique_ptr<QProcess> first_;
};

TEST_F(RunningInstanceTest, LaterStartsReachTheRunningInstance) {
    startFirst();
    struct stat folder {};
    ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(socket()).absolutePath()).constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    const Run voice = run({QStringLiteral("new"), QStringLiteral("--mode"), QStringLiteral("voice")});
    EXPECT_EQ(voice.exitCode, 0) << voice.err.toStdString();
    const Run link = run({QStringLiteral("tavlin://new?mode=voice")});
    EXPECT_EQ(link.exitCode, 0) << link.err.toStdString();
    const Run show = run({});
    EXPECT_EQ(show.exitCode, 0) << show.err.toStdString();

    const Run added = run({QStringLiteral("add"), QStringLiteral("купить молоко")});
    EXPECT_EQ(added.exitCode, 0) << added.err.toStdString();
    EXPECT_EQ(added.out, QStringLiteral("Записано во Входящие: Купить молоко"));

    const Run blank = run({QStringLiteral("add"), QStringLiteral("  ")});
    EXPECT_EQ(blank.exitCode, 1);
    EXPECT_EQ(blank.err, QStringLiteral("Что записать?"));

    const Run wrong = run({QStringLiteral("frobnicate")});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("usage")));
    EXPECT_EQ(first_->state(), QProcess::Running);  // nothing a later start sends ends the running one
}

TEST_F(RunningInstanceTest, AddedPhraseIsAnsweredAndStoredWithItsReminder) {
    startFirst();
    const Run added = run({QStringLiteral("add"), QStringLiteral("Позвонить маме завтра в 10")});
    EXPECT_EQ(added.exitCode, 0) << added.err.toStdString();
    EXPECT_TRUE(added.out.startsWith(QStringLiteral("Записано: Позвонить маме, "))) << added.out.toStdString();

    QString database;
    QDirIterator files(root_.path() + QStringLiteral("/data"), {QStringLiteral("tavlin.sqlite")}, QDir::Files,
                       QDirIterator::Subdirectories);
    if (files.hasNext()) database = files.next();
    ASSERT_FALSE(database.isEmpty());
    const TavlinStore store(database);
    const std::vector<Item> found = store.searchItems(QStringLiteral("Позвонить маме"), 10);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_FALSE(found[0].inInbox);
    EXPECT_EQ(found[0].kind, ItemKind::reminder);
    EXPECT_EQ(store.reminders(found[0].id).size(), 1u);
}

TEST_F(RunningInstanceTest, AnInstanceThatDiedLeavesASocketTheNextOneTakesOver) {
    startFirst();
    stopFirst();  // killed: the socket file stays behind, nobody listens on it
    ASSERT_TRUE(QFileInfo::exists(socket()));
    EXPECT_FALSE(InstanceClient::isListening(socket()));
    startFirst();
    const Run voice = run({QStringLiteral("new"), QStringLiteral("--mode=voice")});
    EXPECT_EQ(voice.exitCode, 0) << voice.err.toStdString();
}

TEST_F(RunningInstanceTest, HelpPrintsTheUsageAndSucceeds) {
    const Run help = run({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("usage: velmora"))) << help.out.toStdString();
    for (const char* command : {"open", "new", "add", "car", "--config", "--version", "--help"})
        EXPECT_TRUE(help.out.contains(QLatin1String(command))) << command;
    EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();
    EXPECT_FALSE(InstanceClient::isListening(socket())) << "asking for the usage starts nothing";
}

// Apple sign-in has no counterpart here: a start says so only when the configuration asks for it.
TEST_F(RunningInstanceTest, TheAppleSignInLineOnlyWhenTheConfigurationAsksForIt) {
    struct Case {
        const char* name;
        const char* setting;  // the configuration file's line; none: no file
        bool told;
    };
    const Case cases[] = {
        {"no configuration", nullptr, false},
        {"asked for", "TavlinAppleSignIn=YES", true},
        {"turned off", "TavlinAppleSignIn=NO", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList arguments;
        if (c.setting) {
            const QString path = root_.path() + QStringLiteral("/velmora.conf");
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray(c.setting) + '\n');
            file.close();
            arguments << QStringLiteral("--config") << path;
        }
        startFirst(arguments);
        // An answered phrase: the application model and its services are up.
        const Run added = run({QStringLiteral("add"), QStringLiteral("чай")});
        EXPECT_EQ(added.exitCode, 0) << added.err.toStdString();
        const QString err = stopFirst();
        EXPECT_EQ(err.contains(QStringLiteral("Apple")), c.told) << err.toStdString();
    }
}

}  // namespace
}  // namespace tavlin

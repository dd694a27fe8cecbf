#include "app/running_instance.h"
#include "alerts/reminder_engine.h"
#include "app/app_command.h"
#include "app/app_launcher.h"
#include "app/app_model.h"
#include "db/database.h"
#include "platform/instance_channel.h"
#include "platform/instance_lock.h"
#include "store/tavlin_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include "instance_folders.h"
#include "qt_environment.h"
#include "support/file_modes.h"
#include "support/wait_until.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <iostream>
#include <thread>

namespace tavlin {
namespace {

// The real program, started the way a person or the desktop starts it, with private temporary folders.
class RunningInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::chmod(QFile::encodeName(root_.path()).constData(), 0700), 0);
        for (const char* folder : {"runtime", "data", "config", "cache"})
            QDir(root_.path()).mkpath(QLatin1String(folder));
        ::chmod(QFile::encodeName(root_.path() + QStringLiteral("/runtime")).constData(), 0700);
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // No session bus: the program's notification centre must not reach the user's.
        environment_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                            QStringLiteral("unix:path=") + root_.path() + QStringLiteral("/no-bus"));
        environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), root_.path() + QStringLiteral("/runtime"));
        environment_.insert(QStringLiteral("XDG_DATA_HOME"), root_.path() + QStringLiteral("/data"));
        environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), root_.path() + QStringLiteral("/config"));
        environment_.insert(QStringLiteral("XDG_CACHE_HOME"), root_.path() + QStringLiteral("/cache"));
        environment_.insert(QStringLiteral("XDG_STATE_HOME"), root_.path() + QStringLiteral("/state"));
        environment_.insert(QStringLiteral("LANGUAGE"), QStringLiteral("ru"));
        environment_.insert(QStringLiteral("LANG"), QStringLiteral("ru_RU.UTF-8"));
    }
    void TearDown() override {
        stopFirst();
        if (background_) ::kill(*background_, SIGKILL);
    }

    // The process listening on the socket; none when nothing listens.
    std::optional<pid_t> listener() const { return socketListener(socket()); }
    // The store's database file in the data folder; empty when there is none.
    QString database() const {
        QDirIterator files(root_.path() + QStringLiteral("/data"), {QStringLiteral("tavlin.sqlite")}, QDir::Files,
                           QDirIterator::Subdirectories);
        return files.hasNext() ? files.next() : QString();
    }

    QString socket() const { return runtime_ + QStringLiteral("/instance.sock"); }
    // Without a runtime folder from the session: the program's own private one in the cache home.
    void withoutSessionRuntimeFolder() {
        environment_.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        runtime_ = root_.path() + QStringLiteral("/cache/velmora-runtime/velmora");
    }

    // The titles of the stored entries, read only, so an instance opening or writing the store meanwhile is not
    // disturbed; none while there is no store yet.
    QStringList storedTitles() const {
        if (database().isEmpty()) return {};
        try {
            DatabaseOptions options;
            options.readOnly = true;
            Database store(database(), options);
            QStringList titles;
            store.forEachRow(QStringLiteral("SELECT title FROM item WHERE deleted = 0"), {},
                             [&](const Row& row) { titles << row.value(0).text().value_or(QString()); });
            return titles;
        } catch (const std::exception&) {
            return {};  // not made yet
        }
    }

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
    Run run(const QStringList& arguments) { return finish(*launch(arguments)); }
    // Starts a later start without waiting for it.
    std::unique_ptr<QProcess> launch(const QStringList& arguments) {
        auto second = std::make_unique<QProcess>();
        second->setProcessEnvironment(environment_);
        second->start(QStringLiteral(VELMORA_BINARY), arguments);
        return second;
    }
    // Waits for a later start to end (at most `waitMs`, well above the command's own wait for an answer, so a slow
    // answer shows the command's message) and takes what it printed.
    Run finish(QProcess& second, int waitMs = 60000) {
        Run result;
        // (An event loop the test ran meanwhile may have seen it end already.)
        if (second.state() != QProcess::NotRunning && !second.waitForFinished(waitMs)) {
            second.kill();
            second.waitForFinished();
            ADD_FAILURE() << "a later start did not end: " << second.arguments().join(u' ').toStdString();
            return result;
        }
        result.exitCode = second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
        result.out = QString::fromUtf8(second.readAllStandardOutput()).trimmed();
        result.err = QString::fromUtf8(second.readAllStandardError()).trimmed();
        return result;
    }

    QTemporaryDir root_;
    QString runtime_ = root_.path() + QStringLiteral("/runtime/velmora");
    QProcessEnvironment environment_;
    std::unique_ptr<QProcess> first_;
    std::optional<pid_t> background_;  // an instance a command started, ended by the test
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
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("использование: velmora"))) << wrong.err.toStdString();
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

TEST_F(RunningInstanceTest, AnAddWithoutARunningInstanceStartsOneInTheBackgroundAndReturnsItsAnswer) {
    const Run added = run({QStringLiteral("add"), QStringLiteral("купить молоко")});
    background_ = listener();
    EXPECT_EQ(added.exitCode, 0) << added.err.toStdString();
    EXPECT_EQ(added.out, QStringLiteral("Записано во Входящие: Купить молоко"));
    ASSERT_TRUE(background_) << "the started instance goes on listening";

    // Later commands reach the same instance.
    const Run again = run({QStringLiteral("add"), QStringLiteral("чай")});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(listener(), background_);
    const Run voice = run({QStringLiteral("new"), QStringLiteral("--mode=voice")});
    EXPECT_EQ(voice.exitCode, 0) << voice.err.toStdString();
    EXPECT_EQ(listener(), background_);

    ASSERT_FALSE(database().isEmpty());
    const TavlinStore store(database());
    EXPECT_EQ(store.inboxItems().size(), 2u);
}

TEST_F(RunningInstanceTest, AnAddWithoutADisplayOrARunningInstanceFailsSayingWhy) {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) environment_.remove(QLatin1String(name));
    for (const QString& phrase : {QStringLiteral("купить молоко"), QStringLiteral("  ")}) {
        SCOPED_TRACE(phrase.toStdString());
        const Run added = run({QStringLiteral("add"), phrase});
        EXPECT_EQ(added.exitCode, 1);
        EXPECT_TRUE(added.out.isEmpty()) << added.out.toStdString();
        EXPECT_TRUE(added.err.contains(QStringLiteral("без экрана её не запустить"))) << added.err.toStdString();
        EXPECT_FALSE(listener());
    }
    if (!database().isEmpty()) {
        EXPECT_TRUE(TavlinStore(database()).inboxItems().empty());
    }
    const Run car = run({QStringLiteral("car"), QStringLiteral("connect")});
    EXPECT_EQ(car.exitCode, 1);
    EXPECT_TRUE(car.err.contains(QStringLiteral("без экрана её не запустить"))) << car.err.toStdString();
}

// Nothing a phrase, an argument or an answer carries can drive the terminal the command runs in or turn
// round what it shows.
TEST_F(RunningInstanceTest, ControlAndDirectionCharactersNeverReachTheTerminal) {
    startFirst();
    auto hasControls = [](const QString& text) {
        for (const QChar c : text)
            if ((c.unicode() < 0x20 && c != u'\n' && c != u'\t') || (c.unicode() >= 0x7f && c.unicode() <= 0x9f))
                return true;
        return false;
    };
    const Run added = run({QStringLiteral("add"), QString::fromUtf16(u"\x1b]Xpwned\x07Купить\x1b[J хлеб\x7f")});
    EXPECT_EQ(added.exitCode, 0) << added.err.toStdString();
    EXPECT_EQ(added.out, QStringLiteral("Записано во Входящие: ]XpwnedКупить[J хлеб"));
    EXPECT_FALSE(hasControls(added.out + added.err));

    const Run wrong = run({QString::fromUtf16(u"\x1b[31mred\x1b[0m\x07")});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("неизвестная команда [31mred[0m"))) << wrong.err.toStdString();
    EXPECT_FALSE(hasControls(wrong.out + wrong.err));

    const Run invisible = run({QStringLiteral("add"), QString::fromUtf16(u"\u200b\u200d\u2060")});
    EXPECT_EQ(invisible.exitCode, 1);
    EXPECT_EQ(invisible.err, QStringLiteral("Что записать?"));

    // A direction override would show the name turned round ("exe.png"); the mark beside Hebrew stays in the
    // title, where it places the "!", but no direction character reaches the terminal.
    auto hasDirection = [](const QString& text) {
        for (const QChar c : text)
            if ((c >= u'\u202a' && c <= u'\u202e') || (c >= u'\u2066' && c <= u'\u2069') || c == u'\u200e' ||
                c == u'\u200f' || c == u'\u061c')
                return true;
        return false;
    };
    const Run overridden = run({QStringLiteral("add"), QString::fromUtf16(u"bidi \u202egnp.exe")});
    EXPECT_EQ(overridden.exitCode, 0) << overridden.err.toStdString();
    EXPECT_EQ(overridden.out, QStringLiteral("Записано во Входящие: Bidi gnp.exe"));
    const QString hebrew = QString::fromUtf16(u"\u05e9\u05dc\u05d5\u05dd!\u200f");
    const Run marked = run({QStringLiteral("add"), hebrew + QString::fromUtf16(u"\u2066")});
    EXPECT_EQ(marked.exitCode, 0) << marked.err.toStdString();
    EXPECT_EQ(marked.out, QString::fromUtf16(u"Записано во Входящие: \u05e9\u05dc\u05d5\u05dd!"));
    EXPECT_FALSE(hasDirection(overridden.out + overridden.err + marked.out + marked.err));

    const TavlinStore store(database());
    QStringList titles;
    for (const Item& item : store.inboxItems()) {
        EXPECT_FALSE(hasControls(item.title));
        titles << item.title;
    }
    titles.sort();
    QStringList expected{QStringLiteral("]XpwnedКупить[J хлеб"), QStringLiteral("Bidi gnp.exe"), hebrew};
    expected.sort();
    EXPECT_EQ(titles, expected) << titles.join(u'|').toStdString();
}

// Under umask 000, with a data folder made by hand before the first start (to hold velmora.conf) and left
// open with its attachments by an earlier version, the start makes everything the owner's alone: the data
// folder, the attachments and the settings.
TEST_F(RunningInstanceTest, PrivateFilesStayPrivateUnderAWideUmask) {
    using testsupport::modeOf;
    const QString data = root_.path() + QStringLiteral("/data/velmora");
    const QString attachment = data + QStringLiteral("/attachments/") + QString(64, QLatin1Char('f'));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/attachments")));
    QFile conf(data + QStringLiteral("/velmora.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.close();
    QFile old(attachment);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    for (const QString& path : {data, data + QStringLiteral("/attachments")})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(attachment).constData(), 0644), 0);

    const mode_t previous = ::umask(0);
    startFirst();
    // An entry with a reminder: the add keeps a setting on the way.
    const Run added = run({QStringLiteral("add"), QStringLiteral("Позвонить маме завтра в 10")});
    ::umask(previous);
    EXPECT_EQ(added.exitCode, 0) << added.err.toStdString();
    stopFirst();

    EXPECT_EQ(modeOf(data), 0700);
    EXPECT_EQ(modeOf(data + QStringLiteral("/attachments")), 0700);
    EXPECT_EQ(modeOf(attachment), 0600);
    EXPECT_EQ(modeOf(data + QStringLiteral("/tavlin.sqlite")), 0600);
    const QString settings = root_.path() + QStringLiteral("/config/velmora");
    EXPECT_EQ(modeOf(settings), 0700);
    EXPECT_EQ(modeOf(settings + QStringLiteral("/defaults.conf")), 0600);
    EXPECT_TRUE(QSettings(settings + QStringLiteral("/defaults.conf"), QSettings::IniFormat)
                    .contains(ReminderEngine::mayAskKey));
}

// A settings folder others may write to is refused with a message at start: nothing is read from it or
// written into it, and an entry is still added.
TEST_F(RunningInstanceTest, ASettingsFolderOthersMayWriteToIsRefusedWithAMessage) {
    const QString settings = root_.path() + QStringLiteral("/config/velmora");
    ASSERT_TRUE(QDir().mkpath(settings));
    ASSERT_EQ(::chmod(QFile::encodeName(settings).constData(), 0777), 0);

    startFirst();
    const Run added = run({QStringLiteral("add"), QStringLiteral("Позвонить маме завтра в 10")});
    EXPECT_EQ(added.exitCode, 0) << added.err.toStdString();
    const QString err = stopFirst();
    EXPECT_TRUE(err.contains(
        QStringLiteral("settings are neither read nor kept (%1 may be written by other users)").arg(settings)))
        << err.toStdString();
    EXPECT_TRUE(QDir(settings).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_EQ(testsupport::modeOf(settings), 0777) << "the folder is the person's to mend";
}

// The instance is killed once the entry is stored, before its answer is read; the request sent again under
// its identifier is answered from the stored entry instead of adding a second one.
TEST_F(RunningInstanceTest, AnAddWhoseAnswerWasLostIsNotAddedTwice) {
    startFirst();
    const QJsonObject message{{QStringLiteral("command"), QStringLiteral("add")},
                              {QStringLiteral("phrase"), QStringLiteral("купить хлеб")},
                              {QStringLiteral("request"), QStringLiteral("5b1c3f0e-8d6a-4f5e-9a43-2f0d7c9b1e21")}};
    std::thread sender([&] { InstanceClient::send(socket(), message, 20000); });
    // Read-only, so the instance opening and migrating its store meanwhile is not disturbed.
    auto storedItems = [this]() -> qint64 {
        if (database().isEmpty()) return 0;
        try {
            DatabaseOptions options;
            options.readOnly = true;
            Database database(this->database(), options);
            return database.fetchValue(QStringLiteral("SELECT count(*) FROM item"))->integer().value_or(0);
        } catch (const std::exception&) {
            return 0;  // not made yet
        }
    };
    QElapsedTimer waited;
    waited.start();
    while (storedItems() == 0 && waited.elapsed() < 20000) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stopFirst();
    sender.join();
    ASSERT_EQ(storedItems(), 1) << "the entry was stored before the instance was killed";
    std::optional<TavlinStore> store;
    store.emplace(database());

    startFirst();
    const auto again = InstanceClient::send(socket(), message, 20000);
    ASSERT_EQ(again.status, InstanceClient::Result::Status::answered) << again.error.toStdString();
    EXPECT_EQ(CommandAnswer::fromMessage(again.answer),
              (CommandAnswer{0, QStringLiteral("Записано во Входящие: Купить хлеб")}));
    EXPECT_EQ(store->inboxItems().size(), 1u);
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

// `velmora` turns into the application in its own process: the process a person or the desktop started is the
// one that listens, keeps the command's name, and ends when it is told to.
TEST_F(RunningInstanceTest, TheFirstStartBecomesTheApplicationInTheSameProcess) {
    startFirst();
    const pid_t pid = pid_t(first_->processId());
    EXPECT_EQ(listener(), pid);
    QFile name(QStringLiteral("/proc/%1/comm").arg(pid));
    ASSERT_TRUE(name.open(QIODevice::ReadOnly));
    EXPECT_EQ(name.readAll().trimmed(), QByteArray("velmora"));
    ::kill(pid, SIGTERM);
    EXPECT_TRUE(first_->waitForFinished(20000));
    first_.reset();
    EXPECT_FALSE(listener());
}

// A command the running instance answers, the version and the usage load Qt Core and nothing of the interface,
// the store, the desktop's services or the media.
TEST_F(RunningInstanceTest, TheCommandLoadsQtCoreAlone) {
    QProcess listing;
    QProcessEnvironment environment = environment_;
    environment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    listing.setProcessEnvironment(environment);
    listing.start(QStringLiteral(VELMORA_BINARY), {QStringLiteral("--version")});
    ASSERT_TRUE(listing.waitForFinished(20000));
    const QString loaded = QString::fromUtf8(listing.readAllStandardOutput());
    EXPECT_TRUE(loaded.contains(QStringLiteral("libQt6Core.so"))) << loaded.toStdString();
    for (const char* library : {"libQt6Gui", "libQt6Widgets", "libQt6Network", "libQt6DBus", "libQt6Multimedia",
                                "libQt6Concurrent", "libQt6Svg", "libsqlite3", "libcrypto", "libpocketsphinx"})
        EXPECT_FALSE(loaded.contains(QLatin1String(library))) << library;
}

// The command alone, without the application beside it (as when only it was copied somewhere): what the
// running instance answers still works, and a start that would become the application says what is missing.
TEST_F(RunningInstanceTest, TheCommandForwardsWithoutTheApplicationAndSaysWhenItIsMissing) {
    const QString alone = root_.path() + QStringLiteral("/alone/velmora");
    ASSERT_TRUE(QDir(root_.path()).mkpath(QStringLiteral("alone")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_BINARY), alone));
    const auto runAlone = [&](const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(environment_);
        process.start(alone, arguments);
        Run result;
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "the command did not end: " << arguments.join(u' ').toStdString();
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        result.err = QString::fromUtf8(process.readAllStandardError()).trimmed();
        return result;
    };

    const Run version = runAlone({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
    EXPECT_EQ(version.out, QStringLiteral("velmora " VELMORA_VERSION));

    startFirst();
    const Run added = runAlone({QStringLiteral("add"), QStringLiteral("купить молоко")});
    EXPECT_EQ(added.exitCode, 0) << added.err.toStdString();
    EXPECT_EQ(added.out, QStringLiteral("Записано во Входящие: Купить молоко"));
    const Run voice = runAlone({QStringLiteral("new"), QStringLiteral("--mode=voice")});
    EXPECT_EQ(voice.exitCode, 0) << voice.err.toStdString();
    stopFirst();

    const Run show = runAlone({});
    EXPECT_EQ(show.exitCode, 1);
    EXPECT_TRUE(show.err.contains(QStringLiteral("Не удалось запустить ") + root_.path() +
                                  QStringLiteral("/alone/velmora-app")))
        << show.err.toStdString();
    // An add starts the instance through the command too: it cannot, and nothing was done.
    const Run orphan = runAlone({QStringLiteral("add"), QStringLiteral("чай")});
    EXPECT_EQ(orphan.exitCode, 1);
    EXPECT_TRUE(orphan.err.contains(QStringLiteral("ничего не сделано"))) << orphan.err.toStdString();
    EXPECT_FALSE(listener());
}

// A script's burst of adds leaves freed memory behind: it is handed back once, after the last add, never while
// adds keep coming.
TEST_F(RunningInstanceTest, MemoryIsHandedBackOnceWhenABurstOfAddsEnds) {
    AppLauncher::Environment environment;
    environment.mightMove = [] { return false; };
    environment.resolve = [] {};
    environment.makeModel = [] { return std::unique_ptr<AppModel>(); };
    environment.makeTimer = [] { return makeQtDelayTimer(); };
    AppLauncher launcher(std::move(environment));
    RunningInstance instance(launcher, [] {});
    int handedBack = 0;
    constexpr int kQuietMs = 1000;
    instance.setWhenQuiet([&] { ++handedBack; }, kQuietMs);

    AppCommand add;
    add.kind = AppCommand::Kind::add;
    add.phrase = QStringLiteral(" ");  // answered at once, without the store
    // Adds for twice the quiet spell, each well within it of the one before.
    QElapsedTimer burst;
    burst.start();
    while (burst.elapsed() < 2 * kQuietMs) {
        instance.run(add);
        testsupport::waitUntil([] { return false; }, 50);
    }
    EXPECT_EQ(handedBack, 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return handedBack > 0; }, 10 * kQuietMs));
    testsupport::waitUntil([] { return false; }, 2 * kQuietMs);
    EXPECT_EQ(handedBack, 1);  // once per burst, not again while nothing comes
}

TEST_F(RunningInstanceTest, HelpPrintsTheUsageAndSucceeds) {
    const Run help = run({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("использование: velmora"))) << help.out.toStdString();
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

// Without a runtime folder from the session the channel lies in the user's own cache, which no other user can
// take first: concurrent adds reach one instance there and each entry is stored once.
TEST_F(RunningInstanceTest, WithoutASessionRuntimeFolderAddsShareOneInstanceInThePrivateCacheFolder) {
    withoutSessionRuntimeFolder();
    const QStringList phrases{QStringLiteral("чай"), QStringLiteral("хлеб"), QStringLiteral("сыр")};
    std::vector<std::unique_ptr<QProcess>> adds;
    for (const QString& phrase : phrases) adds.push_back(launch({QStringLiteral("add"), phrase}));
    QStringList answers;
    for (auto& add : adds) {
        const Run added = finish(*add, 40000);
        EXPECT_EQ(added.exitCode, 0) << added.err.toStdString();
        answers << added.out;
    }
    background_ = listener();
    ASSERT_TRUE(background_) << "no instance listens in " << runtime_.toStdString();
    struct stat folder {};
    ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(runtime_).absolutePath()).constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    answers.sort();
    EXPECT_EQ(answers,
              (QStringList{QStringLiteral("Записано во Входящие: Сыр"), QStringLiteral("Записано во Входящие: Хлеб"),
                           QStringLiteral("Записано во Входящие: Чай")}));
    QStringList titles = storedTitles();
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Сыр"), QStringLiteral("Хлеб"), QStringLiteral("Чай")}));
}

// A fallback runtime folder someone else could have made or filled (here: one others may enter) is not used: an
// add says so and ends instead of becoming the application, and the instances that do run (each start that shows
// the window runs alone then) never share a store: the store's own lock refuses the second.
TEST_F(RunningInstanceTest, ATakenRuntimeFolderEndsAddsAndTheStoreRefusesASecondInstance) {
    withoutSessionRuntimeFolder();
    const QString fallback = QFileInfo(runtime_).absolutePath();
    ASSERT_TRUE(QDir().mkpath(fallback));
    ASSERT_EQ(::chmod(QFile::encodeName(fallback).constData(), 0777), 0);

    std::vector<std::unique_ptr<QProcess>> adds;
    for (const QString& phrase : {QStringLiteral("чай"), QStringLiteral("хлеб"), QStringLiteral("сыр")})
        adds.push_back(launch({QStringLiteral("add"), phrase}));
    for (auto& add : adds) {
        const Run added = finish(*add);
        EXPECT_EQ(added.exitCode, 1);
        EXPECT_TRUE(added.out.isEmpty()) << added.out.toStdString();
        EXPECT_TRUE(added.err.startsWith(QStringLiteral("velmora: Нет личной папки для связи с Velmora (") + fallback))
            << added.err.toStdString();
    }
    EXPECT_TRUE(storedTitles().isEmpty());

    // Reads a running start's standard error until it says `text`, at most 20 s.
    const auto says = [](QProcess& process, const QString& text) {
        QString err;
        QElapsedTimer waited;
        waited.start();
        while (!err.contains(text) && waited.elapsed() < 20000 && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(50);
            err += QString::fromUtf8(process.readAllStandardError());
        }
        return err.contains(text) ? testing::AssertionSuccess() : testing::AssertionFailure() << err.toStdString();
    };
    std::unique_ptr<QProcess> first = launch({});
    EXPECT_TRUE(says(*first, QStringLiteral("другие запуски не дойдут до этого окна")));
    QElapsedTimer waited;
    waited.start();
    while (database().isEmpty() && waited.elapsed() < 20000) first->waitForReadyRead(20);
    ASSERT_FALSE(database().isEmpty()) << "the first start opened its store";
    std::unique_ptr<QProcess> second = launch({});
    EXPECT_TRUE(says(*second, QStringLiteral("another process holds ") + database() + QStringLiteral(".lock")));
    for (QProcess* process : {first.get(), second.get()}) {
        process->kill();
        process->waitForFinished(10000);
    }
}

// The instance ends before answering an add (a stand-in instance here, so the moment is exact): after taking it,
// or while starting up, before it listens. With a display the add starts the next instance and sends the same
// request again; without one it cannot learn what became of the add it sent and says the entry may have been
// recorded, in the interface language chosen in the application.
TEST_F(RunningInstanceTest, AnAddWhoseInstanceEndsUnansweredGoesToTheNextOrSaysItMayHaveBeenRecorded) {
    struct Case {
        const char* name;
        bool takes;  // the stand-in takes the add (else it ends before it listens)
        bool display;
        const char* chosenLanguage;  // the application's "AppleLanguages"; none: the system's (Russian here)
        const char* phrase;
        const char* title;
        int exitCode;
        QString answer;
    };
    const Case cases[] = {
        {"no display for the next instance", true, false, nullptr, "купить хлеб", "Купить хлеб", 1,
         QStringLiteral(
             "velmora: Velmora не ответила. Запись, возможно, сохранена — проверьте, прежде чем добавлять её снова.")},
        {"the same in the English chosen in the application", true, false, "en", "купить хлеб", "Купить хлеб", 1,
         QStringLiteral(
             "velmora: Velmora did not answer. The entry may have been recorded: check before adding it again.")},
        {"the next instance started for it", true, true, nullptr, "купить хлеб", "Купить хлеб", 0,
         QStringLiteral("Записано во Входящие: Купить хлеб")},
        {"an instance that ended before it listened", false, true, nullptr, "купить сыр", "Купить сыр", 0,
         QStringLiteral("Записано во Входящие: Купить сыр")},
    };
    const QProcessEnvironment withDisplay = environment_;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        environment_ = withDisplay;
        if (!c.display) {
            for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
                environment_.remove(QLatin1String(name));
        }
        {
            QSettings defaults(root_.path() + QStringLiteral("/config/velmora/defaults.conf"), QSettings::IniFormat);
            if (c.chosenLanguage)
                defaults.setValue(QStringLiteral("AppleLanguages"), QStringList{QLatin1String(c.chosenLanguage)});
            else
                defaults.remove(QStringLiteral("AppleLanguages"));
        }
        ASSERT_TRUE(QDir().mkpath(runtime_));
        ASSERT_EQ(::chmod(QFile::encodeName(runtime_).constData(), 0700), 0);
        // The instance of the case before may still be ending after it stopped listening.
        std::unique_ptr<InstanceLock> lock;
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return (lock = InstanceLock::tryAcquire(runtime_ + QStringLiteral("/instance.lock"))) != nullptr; },
            10000));
        auto standIn = std::make_unique<InstanceServer>(InstanceServer::defaultEnvironment());
        QJsonObject taken;
        standIn->setHandler([&](const QJsonObject& message, InstanceServer::Reply) {
            taken = message;
            return true;
        });
        if (c.takes) {
            ASSERT_TRUE(standIn->listen(socket()));
        }

        std::unique_ptr<QProcess> add = launch({QStringLiteral("add"), QString::fromUtf8(c.phrase)});
        if (c.takes) {
            EXPECT_TRUE(testsupport::waitUntil([&] { return !taken.isEmpty(); }, 20000))
                << "the add never reached the instance";
            EXPECT_FALSE(QUuid::fromString(taken.value(QStringLiteral("request")).toString()).isNull())
                << "the add names its request";
        } else {
            // Time for the add to find the lock taken and wait for the instance to listen.
            testsupport::waitUntil([] { return false; }, 500);
        }
        // The instance ends: the connection closes unanswered and the lock is free.
        standIn.reset();
        lock.reset();
        const Run added = finish(*add, 40000);
        EXPECT_EQ(added.exitCode, c.exitCode) << added.err.toStdString();
        EXPECT_EQ(c.exitCode == 0 ? added.out : added.err, c.answer);
        EXPECT_EQ(storedTitles().count(QString::fromUtf8(c.title)), c.exitCode == 0 ? 1 : 0);
        if (const std::optional<pid_t> next = listener()) {
            ::kill(*next, SIGKILL);
            testsupport::waitUntil([&] { return !listener(); }, 10000);
        }
    }
}

// Instances are killed while adds are in flight, again and again: each add answers with what was stored or
// says the entry may have been recorded, and no entry is stored twice.
TEST_F(RunningInstanceTest, AddsInFlightWhenInstancesAreKilledAreStoredOnceAndAnsweredTruly) {
    constexpr int rounds = 4;
    const QStringList words{
        QStringLiteral("чай"),   QStringLiteral("хлеб"), QStringLiteral("сыр"),    QStringLiteral("мёд"),
        QStringLiteral("рис"),   QStringLiteral("соль"), QStringLiteral("кофе"),   QStringLiteral("молоко"),
        QStringLiteral("масло"), QStringLiteral("мыло"), QStringLiteral("лук"),    QStringLiteral("яйца"),
        QStringLiteral("сок"),   QStringLiteral("суп"),  QStringLiteral("гречка"), QStringLiteral("мука")};
    constexpr int addsPerRound = 4;
    const QString mayHaveBeenRecorded = QStringLiteral(
        "velmora: Velmora не ответила. Запись, возможно, сохранена — проверьте, прежде чем добавлять её снова.");
    const QString startedButClosed = QStringLiteral(
        "velmora: Velmora запустилась для команды, но закрылась, не успев её принять; ничего не сделано.");
    QStringList notReached;
    struct Add {
        QString title;
        bool withReminder;
        std::unique_ptr<QProcess> process;
    };
    std::vector<Add> adds;
    int kills = 0;
    const auto killListener = [&] {
        if (const std::optional<pid_t> pid = listener()) {
            ::kill(*pid, SIGKILL);
            ++kills;
        }
    };
    for (int round = 0; round < rounds; ++round) {
        const std::size_t first = adds.size();
        for (int i = 0; i < addsPerRound; ++i) {
            const QString word = words[round * addsPerRound + i];
            // Half with a reminder: their answer waits for the planning, so more of them are in flight.
            const bool withReminder = i % 2 == 0;
            Add add{word.left(1).toUpper() + word.mid(1), withReminder, nullptr};
            add.process = launch({QStringLiteral("add"), withReminder ? word + QStringLiteral(" завтра в 10") : word});
            adds.push_back(std::move(add));
        }
        // The first kill once an entry of the round is stored, the next ones as soon as the next instance listens.
        testsupport::waitUntil(
            [&] {
                const QStringList titles = storedTitles();
                return std::any_of(adds.begin() + first, adds.end(),
                                   [&](const Add& a) { return titles.contains(a.title); });
            },
            20000);
        killListener();
        for (int again = 0; again < 2 && testsupport::waitUntil([&] { return listener().has_value(); }, 10000); ++again)
            killListener();
    }
    int answered = 0;
    int unknown = 0;
    for (Add& add : adds) {
        SCOPED_TRACE(add.title.toStdString());
        const Run result = finish(*add.process, 60000);
        if (result.exitCode == 0) {
            ++answered;
            EXPECT_TRUE(add.withReminder
                            ? result.out.startsWith(QStringLiteral("Записано: ") + add.title + QStringLiteral(", "))
                            : result.out == QStringLiteral("Записано во Входящие: ") + add.title)
                << result.out.toStdString();
        } else {
            ++unknown;
            EXPECT_EQ(result.exitCode, 1);
            // On a busy computer every instance an add started can be killed before it listens: then the add
            // never reached one, and says that nothing was done, which must hold.
            if (result.err == startedButClosed)
                notReached << add.title;
            else
                EXPECT_EQ(result.err, mayHaveBeenRecorded);
        }
    }
    background_ = listener();
    const QStringList titles = storedTitles();
    for (const QString& title : std::as_const(notReached))
        EXPECT_FALSE(titles.contains(title)) << title.toStdString() << " stored, though its add said nothing was done";
    for (const Add& add : adds) {
        EXPECT_LE(titles.count(add.title), 1) << add.title.toStdString() << " stored twice";
    }
    EXPECT_EQ(titles.size(), QSet<QString>(titles.begin(), titles.end()).size());
    std::cout << "[ info ] " << adds.size() << " adds, " << kills << " instances killed: " << answered
              << " answered with the stored entry, " << unknown << " told it may have been recorded, " << titles.size()
              << " entries stored\n";
}

}  // namespace
}  // namespace tavlin

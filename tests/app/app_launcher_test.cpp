/*
 * Drives AppLauncher through its start: either the model exists when the constructor returns, or a
 * possible move of the data folder runs first and callers of ready() wait for it. The launcher
 * reaches the outside only through the functions of its Environment, so the tests replace them
 * with counters, a promise they finish themselves and a timer they fire themselves. settle() lets
 * queued continuations run before results are checked. One test uses a real StorageResolver with
 * databases on disk instead.
 */
#include "app/app_launcher.h"
#include "app/app_model.h"
#include "language_fixture.h"
#include "qt_environment.h"

#include <QDir>
#include <QFile>
#include <QPromise>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

namespace tavlin {
namespace {

using testsupport::settle;

// A timer the test fires by hand.
struct ManualTimer {
    // Stays -1 until start() is called, so a delay that was really requested can be told apart.
    double seconds = -1;
    std::function<void()> fire;
    bool cancelled = false;
    // Does nothing before start() or after cancel(), as a real timer would.
    void fireIfRunning() {
        if (fire && !cancelled) fire();
    }
};

// The launcher owns the timer object, so the state is shared with the test, which can still
// inspect and fire it.
class ManualDelayTimer final : public DelayTimer {
public:
    explicit ManualDelayTimer(std::shared_ptr<ManualTimer> state) : state_(std::move(state)) {}
    void start(double seconds, std::function<void()> fire) override {
        state_->seconds = seconds;
        state_->fire = std::move(fire);
    }
    // Only sets the flag and keeps the callback; fireIfRunning() is what respects the flag.
    void cancel() override { state_->cancelled = true; }

private:
    std::shared_ptr<ManualTimer> state_;
};

class AppLauncherTest : public testsupport::LanguageFixture {
protected:
    // Fills the functions in the order the launcher declares them: whether a move might happen,
    // resolving directly, preparing the move, making the model, making the timer. They capture the
    // fixture, so the counters below show which path was taken.
    AppLauncher::Environment environment(bool mightMove) {
        return {
            [mightMove] { return mightMove; },
            [this] { ++resolved_; },
            [this] {
                // The future stays unfinished until a test calls finish() on promise_, which lets
                // it hold the move open as long as it likes.
                promise_ = std::make_shared<QPromise<void>>();
                promise_->start();
                return promise_->future();
            },
            [this] {
                ++modelsMade_;
                // A model in the failed state needs no database; these tests only compare its
                // address.
                return std::make_unique<AppModel>(AppModel::failed(nullptr));
            },
            [this] { return std::make_unique<ManualDelayTimer>(timer_); },
        };
    }
    // A caller of ready() that notes when it was resumed and with which model.
    QCoro::Task<void> caller(AppLauncher& launcher, int number) {
        // The launcher is held by reference while the coroutine is suspended, so the tests declare
        // it before their tasks.
        AppModel* model = co_await launcher.ready();
        resumed_.push_back({number, model});
    }

    // Counts direct resolutions only. With a move pending it must stay 0, because preparing the
    // move takes over that work.
    int resolved_ = 0;
    int modelsMade_ = 0;
    // Null until the launcher prepares a move, so its presence also tells whether one was begun.
    std::shared_ptr<QPromise<void>> promise_;
    std::shared_ptr<ManualTimer> timer_ = std::make_shared<ManualTimer>();
    std::vector<std::pair<int, AppModel*>> resumed_;
};

TEST_F(AppLauncherTest, WithoutAMoveTheModelExistsAtOnce) {
    AppLauncher launcher(environment(false));
    EXPECT_NE(launcher.model(), nullptr);
    EXPECT_EQ(resolved_, 1);
    EXPECT_EQ(modelsMade_, 1);
    EXPECT_FALSE(promise_);  // no move was prepared
    QCoro::Task<void> task = caller(launcher, 1);
    EXPECT_TRUE(task.isReady());  // resumed without suspending
    ASSERT_EQ(resumed_.size(), 1u);
    EXPECT_EQ(resumed_[0].second, launcher.model());
}

TEST_F(AppLauncherTest, EarlyCallersAreResumedInOrderWithTheOneModel) {
    AppLauncher launcher(environment(true));
    EXPECT_EQ(launcher.model(), nullptr);
    ASSERT_TRUE(promise_);
    // The launcher asks for a delay of 0.3 s before showing progress. Nothing counts it down here.
    EXPECT_EQ(timer_->seconds, 0.3);
    QCoro::Task<void> first = caller(launcher, 1);
    QCoro::Task<void> second = caller(launcher, 2);
    QCoro::Task<void> third = caller(launcher, 3);
    settle();
    // Events have been processed and still nobody was resumed, so the three callers are really
    // waiting for the move.
    EXPECT_TRUE(resumed_.empty());

    int modelSignals = 0;
    QObject::connect(&launcher, &AppLauncher::modelChanged, [&] { ++modelSignals; });
    promise_->finish();
    settle();
    ASSERT_NE(launcher.model(), nullptr);
    ASSERT_EQ(resumed_.size(), 3u);
    // The callers were numbered 1, 2 and 3 as they began to wait, so entry i must hold i + 1:
    // waiters are released first come, first served.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(resumed_[i].first, i + 1);
        EXPECT_EQ(resumed_[i].second, launcher.model());
    }
    EXPECT_EQ(modelsMade_, 1);
    EXPECT_EQ(modelSignals, 1);
    EXPECT_EQ(resolved_, 0);  // the move resolved on the worker

    // Once the model exists, ready() no longer suspends, even on a launcher that started with a
    // move.
    QCoro::Task<void> late = caller(launcher, 4);
    EXPECT_TRUE(late.isReady());
}

TEST_F(AppLauncherTest, ShortMoveNeverShowsProgress) {
    AppLauncher launcher(environment(true));
    int progressSignals = 0;
    QObject::connect(&launcher, &AppLauncher::showsProgressChanged, [&] { ++progressSignals; });
    promise_->finish();
    settle();
    EXPECT_TRUE(timer_->cancelled);
    // The cancelled flag makes this a no-op, as with a real timer whose time comes after the move
    // has ended.
    timer_->fireIfRunning();
    EXPECT_FALSE(launcher.showsProgress());
    EXPECT_EQ(progressSignals, 0);
    EXPECT_NE(launcher.model(), nullptr);
}

TEST_F(AppLauncherTest, LongMoveShowsProgressUntilTheModelExists) {
    AppLauncher launcher(environment(true));
    std::vector<bool> progressWhenModelSet;
    // Notes the progress state at the moment the model appears. It must still be true: the model
    // is set before progress is switched off, so an observer never finds neither of the two.
    QObject::connect(&launcher, &AppLauncher::modelChanged,
                     [&] { progressWhenModelSet.push_back(launcher.showsProgress()); });
    timer_->fireIfRunning();  // 0.3 s have passed
    EXPECT_TRUE(launcher.showsProgress());
    promise_->finish();
    settle();
    EXPECT_EQ(progressWhenModelSet, std::vector<bool>{true});
    EXPECT_FALSE(launcher.showsProgress());
}

TEST_F(AppLauncherTest, FailedMoveStillGivesAModelAndReleasesWaiters) {
    AppLauncher launcher(environment(true));
    QCoro::Task<void> waiting = caller(launcher, 1);
    // The exception has to be stored before finish(), since a finished promise takes no more
    // results.
    promise_->setException(std::make_exception_ptr(std::runtime_error("move failed")));
    promise_->finish();
    settle();
    EXPECT_NE(launcher.model(), nullptr);
    EXPECT_EQ(resumed_.size(), 1u);
    EXPECT_EQ(modelsMade_, 1);
}

// Data written to the old folder after the move stay there, untouched, and the launcher tells the settings
// where they are; the application opens the group folder's store.
TEST_F(AppLauncherTest, NewerDataInTheOldFolderAreReportedNotMerged) {
    const QString legacy = sandbox_.dataHome() + QStringLiteral("/velmora/Tavlin");
    const QString group = sandbox_.dataHome() + QStringLiteral("/group.velmora/Library/Application Support/Tavlin");
    const auto clock = [] { return Instant{800000000}; };
    {
        // Both stores are destroyed at the end of this scope, so closing them cannot touch the
        // files after the time stamp is set and the bytes are read.
        TavlinStore groupStore(group + QStringLiteral("/tavlin.sqlite"), clock);
        TavlinStore legacyStore(legacy + QStringLiteral("/tavlin.sqlite"), clock);
        TavlinList list;
        list.id = EntityID::generate(clock());
        list.title = QStringLiteral("written after the move");
        legacyStore.createList(list);
    }
    // The old database was modified an hour after the group one was created.
    struct timespec times[2];
    // Element 0 is the access time and element 1 the modification time. An hour's lead leaves no
    // doubt about which database is newer.
    times[0].tv_sec = times[1].tv_sec = std::time(nullptr) + 3600;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(utimensat(AT_FDCWD, (legacy + QStringLiteral("/tavlin.sqlite")).toUtf8().constData(), times, 0), 0);
    const auto bytes = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray legacyBefore = bytes(legacy + QStringLiteral("/tavlin.sqlite"));
    // The helper returns empty bytes when a file cannot be read, so without this check two failed
    // reads would compare as "unchanged" at the end.
    ASSERT_FALSE(legacyBefore.isEmpty());

    QStringList printed;
    StorageResolver resolver([group]() -> std::optional<QString> { return group; },
                             [legacy] { return QStringList{legacy}; }, std::make_shared<UserDefaultsMigrationJournal>(),
                             QStringLiteral("1.0 (1)"), [&](const QString& line) { printed << line; });
    // These functions use the resolver by reference, so it is declared before the launcher and
    // outlives it. The continuation on prepare() drops the folder name because the launcher
    // expects a future without a value; the model maker asks the resolver for the folder again.
    AppLauncher::Environment environment{
        [&] { return resolver.mightMove(); },
        [&] { resolver.directory(); },
        [&] { return resolver.prepare().then([](const QString&) {}); },
        [&] {
            const QString folder = resolver.directory();
            return std::make_unique<AppModel>(
                AppModel::open(folder + QStringLiteral("/tavlin.sqlite"), folder + QStringLiteral("/attachments")));
        },
        [this] { return std::make_unique<ManualDelayTimer>(timer_); },
        [&] { return resolver.status(); },
    };
    AppLauncher launcher(std::move(environment));
    // No settle() comes before this: the model must exist as soon as the constructor returns.
    ASSERT_NE(launcher.model(), nullptr);
    ASSERT_NE(launcher.model()->store(), nullptr);
    EXPECT_TRUE(launcher.model()->store()->lists().empty());  // the group folder's store

    const std::optional<StorageStatus> status = launcher.storageStatus();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->legacyNewer);
    EXPECT_TRUE(status->needsAttention());
    EXPECT_EQ(status->newerLegacyFolder, legacy);
    EXPECT_EQ(printed.size(), 1);
    EXPECT_EQ(bytes(legacy + QStringLiteral("/tavlin.sqlite")), legacyBefore);
    // The listing also shows that no side file, such as a -wal or -journal, was left beside the
    // old database.
    EXPECT_EQ(QDir(legacy).entryList(QDir::Files), QStringList{QStringLiteral("tavlin.sqlite")});
}

TEST_F(AppLauncherTest, WithoutAResolutionThereIsNoStorageStatus) {
    AppLauncher launcher(environment(false));
    // The fixture's environment sets no status function, and the launcher answers nullopt instead
    // of calling an empty one.
    EXPECT_EQ(launcher.storageStatus(), std::nullopt);
}

}  // namespace
}  // namespace tavlin

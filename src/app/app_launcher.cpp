#include "app/app_launcher.h"

#include "app/app_model.h"
#include "store/data_folder.h"

#include "platform/program_log.h"

#include <QCoroFuture>
#include <QTimer>

namespace tavlin {

namespace {

class QtDelayTimer final : public DelayTimer {
public:
    QtDelayTimer() {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
    }
    void start(double seconds, std::function<void()> fire) override {
        QObject::disconnect(connection_);
        connection_ = QObject::connect(&timer_, &QTimer::timeout, std::move(fire));
        timer_.start(static_cast<int>(seconds * 1000));
    }
    void cancel() override { timer_.stop(); }

private:
    QTimer timer_;
    QMetaObject::Connection connection_;
};

}  // namespace

std::unique_ptr<DelayTimer> makeQtDelayTimer() {
    return std::make_unique<QtDelayTimer>();
}

// Suspends a caller of ready() until finish() resumes it.
struct AppLauncher::Waiter {
    AppLauncher* launcher;
    bool await_ready() const noexcept { return launcher->model_ != nullptr; }
    void await_suspend(std::coroutine_handle<> handle) { launcher->waiters_.push_back(handle); }
    AppModel* await_resume() const noexcept { return launcher->model_.get(); }
};

AppLauncher::Environment AppLauncher::defaultEnvironment() {
    // A failed move, and the end of the attempts, are told in the program's log too: an instance an add started
    // in the background has no standard output anyone reads.
    StorageResolver::shared().setLog([](const QString& line) { ProgramLog::write(line); });
    return {
        [] { return StorageResolver::shared().mightMove(); },
        [] {
            try {
                StorageResolver::shared().directory();
            } catch (...) {
                // The model records a store that cannot be opened as its start-up error.
            }
        },
        [] { return StorageResolver::shared().prepare().then([](const QString&) {}).onFailed([] {}); },
        [] { return std::make_unique<AppModel>(AppModel::openDefault()); },
        makeQtDelayTimer,
        [] { return StorageResolver::shared().status(); },
    };
}

AppLauncher::AppLauncher(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {
    if (!environment_.mightMove()) {
        environment_.resolve();
        finish(environment_.makeModel());
        return;
    }
    startAfterMove();
}

AppLauncher::~AppLauncher() = default;

std::optional<StorageStatus> AppLauncher::storageStatus() const {
    return environment_.storageStatus ? environment_.storageStatus() : std::nullopt;
}

QCoro::Task<void> AppLauncher::startAfterMove() {
    std::unique_ptr<DelayTimer> progress = environment_.makeTimer();
    progress->start(progressDelay, [this] { setShowsProgress(true); });
    QFuture<void> move = environment_.prepare();
    try {
        co_await move;
    } catch (...) {
        // A failed move leaves the data where they were; the model opens whatever the resolver settled on.
    }
    progress->cancel();
    finish(environment_.makeModel());
    setShowsProgress(false);
}

void AppLauncher::finish(std::unique_ptr<AppModel> model) {
    model_ = std::move(model);
    Q_EMIT modelChanged();
    std::deque<std::coroutine_handle<>> waiting;
    waiting.swap(waiters_);
    for (std::coroutine_handle<> waiter : waiting) waiter.resume();
}

void AppLauncher::setShowsProgress(bool shows) {
    if (shows == showsProgress_) return;
    showsProgress_ = shows;
    Q_EMIT showsProgressChanged();
}

QCoro::Task<AppModel*> AppLauncher::ready() {
    co_return co_await Waiter{this};
}

}  // namespace tavlin

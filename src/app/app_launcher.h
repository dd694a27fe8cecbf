#pragma once

#include "store/data_folder.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace tavlin {

class AppModel;

// A one-shot timer: `start` calls `fire` once after the delay unless `cancel` came first. Tests replace it
// so that nothing waits for real.
class DelayTimer {
public:
    virtual ~DelayTimer() = default;
    virtual void start(double seconds, std::function<void()> fire) = 0;
    virtual void cancel() = 0;
};

// A DelayTimer on QTimer (monotonic, precise).
std::unique_ptr<DelayTimer> makeQtDelayTimer();

// The one object that exists before the application model: it lets a pending data-folder move run first
// (showing progress only when it lasts longer than 0.3 s), creates exactly one model, and resumes the
// callers that asked for the model before it existed, in the order they asked. Lives on the GUI thread.
class AppLauncher : public QObject {
    Q_OBJECT
public:
    static constexpr double progressDelay = 0.3;

    struct Environment {
        std::function<bool()> mightMove;         // whether the data folder may have to move first
        std::function<void()> resolve;           // resolves the data folder on this thread (errors ignored)
        std::function<QFuture<void>()> prepare;  // resolves it on a worker, moving it when needed
        std::function<std::unique_ptr<AppModel>()> makeModel;
        std::function<std::unique_ptr<DelayTimer>()> makeTimer;
        // The resolved data folder's status (none before the resolution or without one).
        std::function<std::optional<StorageStatus>()> storageStatus = {};
    };
    // The environment of the running application: the shared data-folder resolver, the default store.
    static Environment defaultEnvironment();

    explicit AppLauncher(Environment environment, QObject* parent = nullptr);
    ~AppLauncher() override;

    AppModel* model() const { return model_.get(); }
    bool showsProgress() const { return showsProgress_; }
    // How the data folder was settled, for the data section of the settings: read it each time the section
    // is built and show the section when `needsAttention()` holds (a failed move into the group folder, or
    // newer data left in the old folder, named by `newerLegacyFolder`). None until the folder is resolved.
    std::optional<StorageStatus> storageStatus() const;

    // The model: at once when it exists, otherwise when start-up finishes.
    QCoro::Task<AppModel*> ready();

Q_SIGNALS:
    void modelChanged();
    void showsProgressChanged();

private:
    struct Waiter;
    QCoro::Task<void> startAfterMove();
    void finish(std::unique_ptr<AppModel> model);
    void setShowsProgress(bool shows);

    Environment environment_;
    std::unique_ptr<AppModel> model_;
    bool showsProgress_ = false;
    std::deque<std::coroutine_handle<>> waiters_;
};

}  // namespace tavlin

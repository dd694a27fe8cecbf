#include "sync/sync_model.h"

#include <algorithm>

#include "sync/sync_engine.h"
#include "sync/sync_error.h"
#include "sync/tavlin_client.h"
#include "sync/worker.h"

namespace tavlin {

namespace {

// The live listener of a client as the model's channel.
class ListenerChannel : public LiveChannel {
public:
    explicit ListenerChannel(TavlinClient* client) : listener_(client) {}
    QCoro::Task<void> run(LiveListener::OnConnected onConnected, LiveListener::OnChanged onChanged) override {
        return listener_.run(std::move(onConnected), std::move(onChanged));
    }
    void cancel() override { listener_.cancel(); }

private:
    LiveListener listener_;
};

std::chrono::milliseconds seconds(double value) {
    return std::chrono::milliseconds(int64_t(value * 1000.0));
}

}  // namespace

SyncModel::SyncModel(TavlinStore store, AttachmentFiles files, SyncAccount& account, Clock& clock, QSettings& defaults,
                     QObject* parent)
    : QObject(parent),
      store_(std::move(store)),
      files_(std::move(files)),
      account_(account),
      clock_(clock),
      defaults_(defaults),
      liveFactory_([](TavlinClient* client) { return std::make_unique<ListenerChannel>(client); }) {
    const QVariant stored = defaults_.value(lastSyncKey);
    if (stored.metaType().id() == QMetaType::QDateTime && stored.toDateTime().isValid())
        lastSync_ = stored.toDateTime();
}

SyncModel::~SyncModel() {
    // The loop woken here resumes from the event loop, sees the model gone and ends.
    stopLive();
}

void SyncModel::setLive(bool live) {
    if (isLive_ == live) return;
    isLive_ = live;
    Q_EMIT changed();
}

void SyncModel::setLiveProxyRefusal(std::optional<int> status) {
    if (liveProxyRefusal_ == status) return;
    liveProxyRefusal_ = status;
    Q_EMIT changed();
}

void SyncModel::setLastError(std::optional<QString> error) {
    if (lastError_ == error) return;
    lastError_ = std::move(error);
    Q_EMIT changed();
}

void SyncModel::setOutbox(const OutboxSummary& outbox) {
    if (outbox_ == outbox) return;
    outbox_ = outbox;
    Q_EMIT changed();
}

void SyncModel::start() {
    if (observing_) return;
    observing_ = true;
    QPointer<SyncModel> self = this;
    observer_ = store_.observeOutboxSummary(
        qtExecutor(this),
        [self](const OutboxSummary& summary) {
            if (!self) return;
            // Against what this observation saw last, not the shown summary: a run that ended meanwhile shows
            // the outbox as it read it, edits of its last moments included, and they would go unnoticed.
            const OutboxSummary previous = self->observed_;
            self->observed_ = summary;
            self->setOutbox(summary);
            if (summary.pending > previous.pending && summary.pending >= 1) self->scheduleSync(editDelay);
        },
        [self](std::exception_ptr error) {
            if (self) self->setLastError(self->account_.failureMessage(error));
        });
}

void SyncModel::setActive(bool active) {
    active_ = active;
    if (active) {
        startLive();
        scheduleSync(shortDelay);
    } else {
        stopLive();
    }
}

void SyncModel::resume() {
    if (!account_.isSignedIn()) return;
    serverReachable();
    scheduleSync(shortDelay);
    if (!active_) return;
    if (!live_)
        startLive();
    else if (!isLive_ && liveWake_)
        liveWake_->notify();
}

void SyncModel::accountChanged() {
    if (account_.isSignedIn()) {
        setLastError(std::nullopt);
        retryDelay_ = 0;
        retry_.reset();
        if (active_) startLive();
        scheduleSync(shortDelay);
    } else {
        stopLive();
        debounce_.reset();
        retry_.reset();
        serverReset_ = false;
        syncProxyRefusal_.reset();
        cannotConnect_ = false;
        setLastError(std::nullopt);
    }
}

void SyncModel::scheduleSync(std::chrono::milliseconds after) {
    // A pending retry of a failed sync is a back-off (or the server's Retry-After): what asks for a sync waits
    // for it. Files that keep failing hold back no record.
    if (!account_.isSignedIn() || debounce_ || (retry_ && retryCause_ != RetryCause::files)) return;
    debounce_ = clock_.singleShot(after);
    connect(debounce_.get(), &ClockTimer::fired, this, [this] {
        // Released, not destroyed: the timer is still emitting.
        if (debounce_) debounce_.release()->deleteLater();
        syncNow();
    });
}

void SyncModel::scheduleRetry(RetryCause cause, std::optional<int64_t> retryAfter) {
    retryDelay_ = std::min(std::max(2 * retryDelay_, 5.0), 300.0);
    double wait = retryDelay_;
    // A server that asks for a pause gets at least that pause (within reason).
    if (retryAfter && *retryAfter > 0) wait = std::max(wait, std::min(double(*retryAfter), retryAfterCap));
    // A delayed sync asked for meanwhile would cut the back-off short: the retry takes its place. One asked for
    // while only files failed goes at its time.
    if (cause != RetryCause::files) debounce_.reset();
    retryCause_ = cause;
    retry_ = clock_.singleShot(seconds(wait));
    connect(retry_.get(), &ClockTimer::fired, this, [this] {
        if (retry_) retry_.release()->deleteLater();
        syncNow();
    });
}

void SyncModel::serverReachable() {
    if (retry_ && retryCause_ == RetryCause::network) retry_.reset();
}

QCoro::Task<void> SyncModel::syncNow() {
    if (!account_.isSignedIn()) co_return;
    debounce_.reset();
    retry_.reset();
    QPointer<SyncModel> self = this;
    if (syncing_++ == 0) Q_EMIT changed();

    std::exception_ptr failure;
    SyncReport report;
    OutboxSummary summary;
    try {
        SyncEngine* engine = currentEngine();
        auto running = engine->sync();
        report = co_await std::move(running);
        const TavlinStore store = store_;
        auto reading = onWorker<OutboxSummary>([store] { return store.outboxSummary(); });
        summary = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;

    std::optional<SyncError> syncError;
    std::optional<HttpError> httpError;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const SyncError& error) {
            syncError = error;
        } catch (const HttpError& error) {
            httpError = error;
        } catch (...) {
        }
    }
    syncProxyRefusal_.reset();
    cannotConnect_ = false;
    if (httpError && httpError->value() == HttpError::Case::proxyRefused) syncProxyRefusal_ = httpError->status();
    if (httpError && httpError->value() == HttpError::Case::unavailable) cannotConnect_ = true;
    if (!failure) {
        lastSync_ = clock_.now();
        defaults_.setValue(lastSyncKey, *lastSync_);
        lastError_.reset();
        fileProblems_ = report.fileErrors.size();
        if (report.serverReset) serverReset_ = true;
        outbox_ = summary;
        // While files keep failing the retries keep backing off instead of coming every 5 s.
        if (fileProblems_ == 0) retryDelay_ = 0;
        if (fileProblems_ >= 1) scheduleRetry(RetryCause::files);
        // Changes made while this run pushed may have reached the outbox unseen (the count fell as the run
        // completed others): they go shortly after. The ones waiting for their files are not among them.
        if (report.pushed >= 1 && summary.pending > report.heldBack) scheduleSync(editDelay);
        Q_EMIT changed();
    } else if (syncError && syncError->value() == SyncError::Case::notSignedIn) {
        auto loading = account_.load();
        co_await std::move(loading);
        if (!self) co_return;
        stopLive();
    } else {
        setLastError(account_.failureMessage(failure));
        const bool network = syncError && syncError->value() == SyncError::Case::network;
        scheduleRetry(network ? RetryCause::network : RetryCause::server,
                      syncError ? syncError->retryAfter() : std::nullopt);
    }
    if (--syncing_ == 0) {
        // What the run held (answers, pulled pages, queued work) is freed by now, and the pages its writes and
        // reads cached in the store's connections can go too.
        handIdleMemoryBack(&store_);
        Q_EMIT changed();
    }
}

QCoro::Task<void> SyncModel::download(QString sha256) {
    if (!account_.isSignedIn() || files_.exists(sha256)) co_return;
    auto fetching = currentEngine()->download(sha256);
    co_await std::move(fetching);
}

SyncEngine* SyncModel::currentEngine() {
    TavlinClient* client = account_.client();
    if (engine_ && engineClient_ == client) return engine_.get();
    // A run of the old engine may still be going: it ends on its own, then the engine goes.
    if (engine_) engine_.release()->deleteLater();
    engine_ = std::make_unique<SyncEngine>(store_, client, files_, std::nullopt, 500);
    engineClient_ = client;
    return engine_.get();
}

void SyncModel::startLive() {
    if (live_ || !account_.isSignedIn() || !account_.client()) return;
    std::unique_ptr<LiveChannel> channel = liveFactory_(account_.client());
    live_ = channel.get();
    liveLoop(std::move(channel), ++liveGeneration_);
}

void SyncModel::stopLive() {
    ++liveGeneration_;
    LiveChannel* channel = live_;
    live_ = nullptr;
    if (channel) channel->cancel();
    // A loop waiting out its back-off wakes, sees it was stopped and ends.
    if (liveWake_) liveWake_->notify();
    setLive(false);
}

void SyncModel::liveEnded() {
    live_ = nullptr;
    setLive(false);
    setLiveProxyRefusal(std::nullopt);
}

QCoro::Task<void> SyncModel::liveLoop(std::unique_ptr<LiveChannel> channel, uint64_t generation) {
    QPointer<SyncModel> self = this;
    // Woken by its back-off timer or by stopLive(), however often both happen before it resumes.
    // Deleted later: the loop may end inside the wake-up's own resumption.
    const std::unique_ptr<Wakeup, void (*)(Wakeup*)> wake(new Wakeup, [](Wakeup* w) { w->deleteLater(); });
    liveWake_ = wake.get();
    auto current = [&] { return self && self->liveGeneration_ == generation; };
    double delay = 1;
    while (current()) {
        bool signedOut = false;
        QDateTime connectedAt;
        bool passed = false;  // a message came on the connection
        std::optional<int> proxyRefusal;
        try {
            auto running = channel->run(
                [self, &connectedAt]() -> QCoro::Task<void> {
                    if (self) {
                        connectedAt = self->clock_.now();
                        self->setLiveProxyRefusal(std::nullopt);
                        self->setLive(true);
                        self->serverReachable();
                        self->scheduleSync(shortDelay);
                    }
                    co_return;
                },
                [self, &passed](std::optional<int64_t>) -> QCoro::Task<void> {
                    passed = true;
                    if (self) self->scheduleSync(shortDelay);
                    co_return;
                });
            co_await std::move(running);
        } catch (const SyncError& error) {
            signedOut = error.value() == SyncError::Case::notSignedIn;
        } catch (const HttpError& error) {
            if (error.value() == HttpError::Case::proxyRefused) proxyRefusal = error.status();
        } catch (...) {
        }
        if (!current()) co_return;
        setLiveProxyRefusal(proxyRefusal);
        if (signedOut) {
            liveEnded();
            // The session is gone: the account shows it without waiting for the next sync.
            auto loading = account_.load();
            co_await std::move(loading);
            co_return;
        }
        double wait = delay;
        if (isLive_) {
            setLive(false);
            // An established connection that drops (a server restarting, a network change) is tried again soon,
            // the back-off starting anew; one that the server ends right after its opening with nothing passing is a
            // failed attempt like a refused one, so that such a server is not reopened every second forever.
            if (passed || connectedAt.msecsTo(clock_.now()) >= liveHeld.count()) wait = 1;
        }
        const std::unique_ptr<ClockTimer> timer = clock_.singleShot(seconds(wait));
        connect(timer.get(), &ClockTimer::fired, wake.get(), &Wakeup::notify);
        co_await wake->wait();
        if (!current()) co_return;
        delay = std::min(2 * wait, 60.0);
    }
}

}  // namespace tavlin

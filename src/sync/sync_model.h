#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "db/value_observation.h"
#include "platform/clock.h"
#include "platform/wakeup.h"
#include "replication/sync_wire.h"
#include "store/attachment_files.h"
#include "store/tavlin_store.h"
#include "sync/live_listener.h"

namespace tavlin {

class SyncEngine;
class TavlinClient;

// What the synchronisation model needs of the account model: the sign-in state, the one server client,
// a reload of the stored session (which reports a changed state back through the model's
// accountChanged()), and the sentence for a failure.
class SyncAccount {
public:
    virtual ~SyncAccount() = default;
    virtual bool isSignedIn() const = 0;
    virtual TavlinClient* client() const = 0;
    virtual QCoro::Task<void> load() = 0;
    // The sentence for a failed sync (no wrong-password text).
    virtual QString failureMessage(const std::exception_ptr& error) const = 0;
};

// One live channel run at a time; `cancel` makes a running `run` end.
class LiveChannel {
public:
    virtual ~LiveChannel() = default;
    virtual QCoro::Task<void> run(LiveListener::OnConnected onConnected, LiveListener::OnChanged onChanged) = 0;
    virtual void cancel() = 0;
};
using LiveChannelFactory = std::function<std::unique_ptr<LiveChannel>(TavlinClient*)>;

// Decides when the device syncs and shows how syncing goes: shortly after new local changes reach the
// outbox, when it becomes active, after a sign-in, when the live channel reports changes, when the computer
// wakes or the network comes back, on the person's request, and on a growing back-off after a failure. While
// a back-off (or the server's Retry-After) runs, edits, activation, wake-ups and live notices wait for it;
// the person's request and a sign-in end it early, and one that network errors caused also ends when the
// server is shown reachable (a wake-up, the network coming back, the live channel opening). Attachment files
// that fail to upload are retried on a back-off of their own, which holds back no sync of the records. Changes
// still waiting after a sync that pushed (made
// while it ran) go shortly after it. Keeps the live channel connected while active: on a desktop, for as long
// as the application runs, whether its window is in front, behind others, hidden or never shown. After each
// sync the freed memory goes back to the system. Every delay is measured on `clock`, so tests move time by
// hand.
//
// On the GUI thread; store reads run on workers. Lives until the process ends (tests: until idle).
class SyncModel : public QObject {
    Q_OBJECT
public:
    // The user-defaults key of the end of the last successful sync.
    static inline const QString lastSyncKey = QStringLiteral("sync.lastSync");
    static constexpr std::chrono::milliseconds editDelay{1500};
    static constexpr std::chrono::milliseconds shortDelay{300};
    // An established live connection that drops is retried after one second, the back-off starting anew; one the
    // server ended within this long of its opening with no message passing waits the growing back-off of a refused
    // one.
    static constexpr std::chrono::milliseconds liveHeld{10000};
    // A server's Retry-After is honoured up to this long.
    static constexpr double retryAfterCap = 3600;

    // `account`, `clock` and `defaults` must outlive the model.
    SyncModel(TavlinStore store, AttachmentFiles files, SyncAccount& account, Clock& clock, QSettings& defaults,
              QObject* parent = nullptr);
    ~SyncModel() override;

    bool isSyncing() const { return syncing_ > 0; }
    const std::optional<QDateTime>& lastSync() const { return lastSync_; }
    const std::optional<QString>& lastError() const { return lastError_; }
    const OutboxSummary& outbox() const { return outbox_; }
    int64_t fileProblems() const { return fileProblems_; }
    bool isLive() const { return isLive_; }
    // The status with which the proxy refused the live channel's tunnel at its last try; no value once the channel
    // opens or ends otherwise.
    std::optional<int> liveProxyRefusal() const { return liveProxyRefusal_; }
    // The status with which the proxy refused the last sync's requests; no value once a sync ends otherwise.
    std::optional<int> syncProxyRefusal() const { return syncProxyRefusal_; }
    // The last sync found that the program cannot make connections at all (its HTTP client cannot be loaded).
    bool cannotConnect() const { return cannotConnect_; }
    // A sync of this run found the server without this account's earlier changes and started over.
    bool serverWasReset() const { return serverReset_; }
    // The current retry back-off in seconds (0 after a success without file problems).
    double retryDelay() const { return retryDelay_; }

    // Starts following the outbox (once; later calls do nothing).
    void start();
    // Active (starts the live channel and a sync shortly) or not (stops the channel).
    void setActive(bool active);
    // The computer woke from sleep or the network came back: a sync shortly, and while active a live channel
    // that waits out its back-off tries again now.
    void resume();
    // A sign-in or sign-out happened.
    void accountChanged();
    // One sync now; never fails. Overlapping calls are allowed: the engine runs them one after another.
    QCoro::Task<void> syncNow();
    // Fetches a missing attachment file; does nothing while signed out or when the file is here.
    QCoro::Task<void> download(QString sha256);

    // The live channel in use (a LiveListener on the account's client unless replaced, for tests).
    void setLiveChannelFactory(LiveChannelFactory factory) { liveFactory_ = std::move(factory); }

Q_SIGNALS:
    // Any of the observable values changed.
    void changed();

private:
    void scheduleSync(std::chrono::milliseconds after);
    // What a pending retry waits out: a failed sync's back-off (a transport failure's, or the server's own
    // answer's), or the files that did not upload.
    enum class RetryCause { network, server, files };
    void scheduleRetry(RetryCause cause, std::optional<int64_t> retryAfter = std::nullopt);
    // The server answered or can be reached again: a back-off that only network errors caused ends.
    void serverReachable();
    void startLive();
    void stopLive();
    void liveEnded();
    QCoro::Task<void> liveLoop(std::unique_ptr<LiveChannel> channel, uint64_t generation);
    SyncEngine* currentEngine();
    void setLive(bool live);
    void setLiveProxyRefusal(std::optional<int> status);
    void setLastError(std::optional<QString> error);
    void setOutbox(const OutboxSummary& outbox);

    TavlinStore store_;
    AttachmentFiles files_;
    SyncAccount& account_;
    Clock& clock_;
    QSettings& defaults_;
    LiveChannelFactory liveFactory_;

    int syncing_ = 0;
    std::optional<QDateTime> lastSync_;
    std::optional<QString> lastError_;
    OutboxSummary outbox_;
    OutboxSummary observed_;  // the outbox as the store's observation last gave it
    int64_t fileProblems_ = 0;
    bool isLive_ = false;
    std::optional<int> liveProxyRefusal_;
    std::optional<int> syncProxyRefusal_;
    bool cannotConnect_ = false;
    bool serverReset_ = false;

    std::unique_ptr<SyncEngine> engine_;
    QPointer<TavlinClient> engineClient_;
    bool observing_ = false;
    Observation observer_;
    std::unique_ptr<ClockTimer> debounce_;
    std::unique_ptr<ClockTimer> retry_;
    RetryCause retryCause_ = RetryCause::server;  // of `retry_`, while it is pending
    LiveChannel* live_ = nullptr;                 // owned by the running live loop
    QPointer<Wakeup> liveWake_;                   // the running live loop's, which owns it
    uint64_t liveGeneration_ = 0;
    double retryDelay_ = 0;
    bool active_ = false;
};

}  // namespace tavlin

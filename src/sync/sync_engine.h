#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "store/attachment_files.h"
#include "store/tavlin_store.h"
#include "sync/push_batching.h"
#include "sync/shared_result.h"

namespace tavlin {

class TavlinClient;

// The result of one synchronisation run.
struct SyncReport {
    int64_t pushed = 0;        // outbox rows the server acknowledged and the store completed
    int64_t pulled = 0;        // pulled records whose merge changed local state
    int64_t rejected = 0;      // changes the server refused one by one (now marked rejected)
    QStringList fileErrors;    // per refused file upload: the server's code, or its status as decimal text
    int64_t heldBack = 0;      // outbox rows left waiting because a file they need was refused
    bool firstSync = false;    // this run bound the store to another account than before
    bool serverReset = false;  // the server had lost this account's changes: everything was pulled and offered again

    bool operator==(const SyncReport&) const = default;
};

// Runs synchronisation passes for the signed-in account of `client`: binds the store to that account,
// uploads the files that pending attachment changes name, pushes the outbox in bodies under a change
// and a byte budget, and pulls the pages after the stored cursor. A server whose sequence is below the
// cursor, or that gives a pushed change a sequence at or below it, has lost data: the run then pulls
// everything, offers every live record again and writes a new `generationSetting`. A pull that brings
// another value of that setting starts the same recovery (without writing one). Runs never overlap: each `sync()`
// starts one run after the previous one ended (whatever its outcome) and they start in call order. Calls made
// while a run waits for its turn share that run, so a long stall ends in one run more, not one per call.
// The engine decides nothing about when to run and retries nothing beyond the push budget back-off.
//
// Lives on the GUI thread; store operations and file reads run on worker threads. A run still going when
// the engine is destroyed ends at its next step with an error, without touching the engine.
class SyncEngine : public QObject {
    Q_OBJECT
public:
    // `client` must outlive the engine; without `files` no file is ever uploaded or downloaded.
    SyncEngine(TavlinStore store, TavlinClient* client, std::optional<AttachmentFiles> files,
               std::optional<int64_t> pullLimit, int maxPushChanges, QObject* parent = nullptr);
    ~SyncEngine() override;

    // One run after the previous one (shared with the callers before it while it waits); its report,
    // or its error (SyncError, store and file errors). A caller that stops waiting does not stop the run.
    QCoro::Task<SyncReport> sync();
    // Makes sure the file of this hash (64 lowercase hex digits, else invalidResponse before anything
    // else) is in the file store; received bytes whose SHA-256 differs are never stored
    // (invalidResponse).
    QCoro::Task<void> download(QString sha256);

    // The current budgets; they only go down, and stay down for the engine's life.
    int maxPushBytes() const { return maxPushBytes_; }
    int maxPushChanges() const { return maxPushChanges_; }
    TavlinClient* client() const { return client_; }

    // Exactly 64 UTF-8 bytes, each 0-9 or a-f.
    static bool isSHA256Hex(const QString& text);

    // Rows read from the outbox per page.
    static constexpr int64_t pageLimit = 2000;
    // The synced setting a device that found the server gone back sets to a new random UUID.
    static inline const QString generationSetting = QStringLiteral("sync.generation");
    // The error code a change gets when no body can carry it (larger than the smallest byte budget).
    static inline const QString tooLarge = QStringLiteral("too_large");

private:
    QCoro::Task<void> chained(std::shared_ptr<SharedResult<SyncReport>> previous,
                              std::shared_ptr<SharedResult<SyncReport>> mine);
    QCoro::Task<SyncReport> performSync();
    QCoro::Task<void> pushAll(SyncReport& report);
    QCoro::Task<QSet<QString>> uploadFiles(const std::vector<PendingChange>& changes, SyncReport& report);
    QCoro::Task<int64_t> pullAll(QString user);

    TavlinStore store_;
    TavlinClient* client_;
    std::optional<AttachmentFiles> files_;
    std::optional<int64_t> pullLimit_;
    int maxPushBytes_ = PushBatching::maxBytes;
    int maxPushChanges_;
    std::shared_ptr<SharedResult<SyncReport>> tail_;
    std::shared_ptr<SharedResult<SyncReport>> queued_;  // the run waiting for the one in progress
    // False once the engine is destroyed: a run that resumes after that ends without touching it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tavlin

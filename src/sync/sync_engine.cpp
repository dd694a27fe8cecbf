#include "sync/sync_engine.h"

#include <QCryptographicHash>
#include <QFile>
#include <QUuid>

#include <algorithm>
#include <exception>
#include <optional>
#include <set>
#include <stdexcept>
#include <type_traits>

#include "platform/http_exchange.h"
#include "platform/regular_file.h"
#include "store/attachment_files.h"
#include "store/sync_restart.h"
#include "sync/sync_error.h"
#include "sync/tavlin_client.h"
#include "sync/worker.h"

namespace tavlin {

namespace {

// The server's sequence is below this device's cursor, or a change it took now got a sequence this device
// has already pulled past: it lost what it had (or was restored from a backup).
struct ServerWentBack {};

// The engine was destroyed while one of its runs waited: the run ends without touching it again.
struct EngineGone : std::runtime_error {
    EngineGone() : std::runtime_error("the synchronisation engine was closed during the run") {}
};

// Awaits `task` for a run; when it resumes after the engine is gone (a worker or the server answered late),
// the run ends with EngineGone instead of going on with what the engine held.
template <class T>
QCoro::Task<T> kept(std::shared_ptr<const bool> alive, QCoro::Task<T> task) {
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!*alive) throw EngineGone();
        if (failure) std::rethrow_exception(failure);
    } else {
        std::optional<T> value;
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!*alive) throw EngineGone();
        if (failure) std::rethrow_exception(failure);
        co_return std::move(*value);
    }
}

QString recordKey(const PendingChange& change) {
    return change.entity + QLatin1Char('/') + change.entityId;
}

// The live value of the generation setting, if any.
std::optional<JSONValue> generation(const TavlinStore& store) {
    const std::optional<Setting> setting = store.setting(SyncEngine::generationSetting);
    if (!setting || setting->deleted) return std::nullopt;
    return setting->value;
}

std::vector<PendingChange> withoutHeldBack(std::vector<PendingChange> changes, const QSet<QString>& heldBack) {
    if (heldBack.isEmpty()) return changes;
    std::erase_if(changes, [&](const PendingChange& change) { return heldBack.contains(recordKey(change)); });
    return changes;
}

// The attachment file's bytes; none when what stands at its place is not a regular file of ours (a FIFO would hold
// the read until some writer came, a link is not ours to follow), which counts as the file not being here.
std::optional<QByteArray> readWhole(const QString& path) {
    RegularFile::Found found;
    std::optional<QByteArray> bytes = RegularFile::read(path, RegularFile::Links::refuse, &found);
    if (found.kind == RegularFile::Found::refused) return std::nullopt;
    if (!bytes) throw std::runtime_error("cannot read the attachment file " + path.toStdString());
    return bytes;
}

}  // namespace

SyncEngine::SyncEngine(TavlinStore store, TavlinClient* client, std::optional<AttachmentFiles> files,
                       std::optional<int64_t> pullLimit, int maxPushChanges, QObject* parent)
    : QObject(parent),
      store_(std::move(store)),
      client_(client),
      files_(std::move(files)),
      pullLimit_(pullLimit),
      maxPushChanges_(std::max(1, maxPushChanges)) {}

SyncEngine::~SyncEngine() {
    *alive_ = false;
}

bool SyncEngine::isSHA256Hex(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() != 64) return false;
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

QCoro::Task<SyncReport> SyncEngine::sync() {
    // A run still waiting for its turn starts after this call and so sees whatever it was made for.
    std::shared_ptr<SharedResult<SyncReport>> mine = queued_;
    if (!mine) {
        auto previous = tail_;
        mine = std::make_shared<SharedResult<SyncReport>>();
        tail_ = mine;
        if (previous && !previous->isDone()) queued_ = mine;
        // Runs detached: a caller that stops waiting leaves the run going.
        chained(previous, mine);
    }
    auto waiting = SharedResult<SyncReport>::wait(mine);
    co_return co_await std::move(waiting);
}

QCoro::Task<void> SyncEngine::chained(std::shared_ptr<SharedResult<SyncReport>> previous,
                                      std::shared_ptr<SharedResult<SyncReport>> mine) {
    const std::shared_ptr<const bool> alive = alive_;
    if (previous && !previous->isDone()) {
        try {
            auto waiting = SharedResult<SyncReport>::wait(previous);
            co_await kept(alive, std::move(waiting));
        } catch (...) {
            // A failed run does not stop the next one.
        }
        if (!*alive) {
            mine->fail(std::make_exception_ptr(EngineGone()));
            co_return;
        }
    }
    if (queued_ == mine) queued_.reset();
    try {
        auto running = performSync();
        SyncReport report = co_await kept(alive, std::move(running));
        mine->succeed(std::move(report));
    } catch (...) {
        mine->fail(std::current_exception());
    }
}

QCoro::Task<SyncReport> SyncEngine::performSync() {
    const std::shared_ptr<const bool> alive = alive_;
    auto reading = client_->session();
    const std::optional<AuthSession> session = co_await kept(alive, std::move(reading));
    if (!session) throw SyncError(SyncError::Case::notSignedIn);
    const QString user = session->userId.string();

    SyncReport report;
    const TavlinStore store = store_;
    auto binding = onWorker<bool>([store, user] { return store.bindAccount(user); });
    report.firstSync = co_await kept(alive, std::move(binding));
    auto checking = onWorker<bool>([store] { return store.initialUploadPending(); });
    const bool initial = co_await kept(alive, std::move(checking));

    // The generation before the pull; a new one from another device means that device found the
    // server gone back and sent everything again: what this device has pulled since may lie below its
    // cursor, where no pull would reach it.
    bool wentBack = false;
    bool newGeneration = false;
    try {
        if (initial) {
            auto pulling = pullAll(user);
            report.pulled = co_await kept(alive, std::move(pulling));
            auto finishing = onWorkerVoid([store] { store.finishInitialUpload(); });
            co_await kept(alive, std::move(finishing));
        }
        auto pushing = pushAll(report);
        co_await kept(alive, std::move(pushing));
        auto before = onWorker<std::pair<int64_t, std::optional<JSONValue>>>([store] {
            return std::pair{store.syncCursor(), generation(store)};
        });
        const auto [cursor, generationBefore] = co_await kept(alive, std::move(before));
        auto pullingAgain = pullAll(user);
        report.pulled += co_await kept(alive, std::move(pullingAgain));
        auto after = onWorker<std::optional<JSONValue>>([store] { return generation(store); });
        const std::optional<JSONValue> pulled = co_await kept(alive, std::move(after));
        // A pull from the start has everything already.
        newGeneration = cursor > 0 && pulled != generationBefore;
    } catch (const ServerWentBack&) {
        wentBack = true;
    }
    if (!wentBack && !newGeneration) co_return report;

    // Everything again, as for a new account: what the server has now, then all this device has.
    report.serverReset = true;
    auto restarting = onWorkerVoid([store] { restartInitialUpload(store); });
    co_await kept(alive, std::move(restarting));
    auto pullingAll = pullAll(user);
    report.pulled += co_await kept(alive, std::move(pullingAll));
    auto queueing = onWorkerVoid([store] { store.finishInitialUpload(); });
    co_await kept(alive, std::move(queueing));
    if (wentBack) {
        // The other devices learn of the loss from a new generation among the data (only the device that
        // saw the sequence go back writes one, so the devices that follow it do not start each other again).
        auto marking = onWorkerVoid([store] {
            store.setSetting(generationSetting, JSONValue(QUuid::createUuid().toString(QUuid::WithoutBraces)));
        });
        co_await kept(alive, std::move(marking));
    }
    auto pushingAll = pushAll(report);
    co_await kept(alive, std::move(pushingAll));
    auto pullingLast = pullAll(user);
    report.pulled += co_await kept(alive, std::move(pullingLast));
    co_return report;
}

QCoro::Task<void> SyncEngine::pushAll(SyncReport& report) {
    const std::shared_ptr<const bool> alive = alive_;
    const TavlinStore store = store_;
    auto reading = onWorker<int64_t>([store] { return store.syncCursor(); });
    const int64_t cursor = co_await kept(alive, std::move(reading));
    QSet<QString> heldBack;
    QSet<int64_t> heldRows;
    for (;;) {
        auto fetching = onWorker<std::vector<PendingChange>>([store] { return store.pendingChanges(pageLimit); });
        std::vector<PendingChange> page = co_await kept(alive, std::move(fetching));
        page = withoutHeldBack(std::move(page), heldBack);
        auto uploading = uploadFiles(page, report);
        const QSet<QString> refused = co_await kept(alive, std::move(uploading));
        heldBack.unite(refused);
        for (const PendingChange& change : page)
            if (heldBack.contains(recordKey(change))) heldRows.insert(change.rowId);
        report.heldBack = heldRows.size();
        page = withoutHeldBack(std::move(page), heldBack);
        if (page.empty()) co_return;

        const std::vector<std::vector<PendingChange>> batches =
            PushBatching::split(page, maxPushChanges_, maxPushBytes_);
        bool acknowledgedAny = false;
        bool refetch = false;
        for (const std::vector<PendingChange>& batch : batches) {
            std::vector<QByteArray> encoded;
            encoded.reserve(batch.size());
            for (const PendingChange& change : batch) encoded.push_back(change.json);
            // What a handled refusal asks of the store (a coroutine cannot wait inside a handler).
            std::optional<std::pair<int64_t, QString>> toReject;
            std::optional<PushResponse> answer;
            try {
                auto sending = client_->push(PushBatching::body(encoded));
                answer = co_await kept(alive, std::move(sending));
            } catch (const SyncError& error) {
                if (error.value() == SyncError::Case::server && error.status() == 413) {
                    if (maxPushBytes_ > PushBatching::minBytes) {
                        maxPushBytes_ = std::max(maxPushBytes_ / 2, PushBatching::minBytes);
                    } else if (batch.size() == 1 && 14 + batch.front().json.size() + 1 > PushBatching::minBytes) {
                        // No body within the smallest budget carries this change: set aside, it would
                        // otherwise fail every run and hold back every change after it.
                        toReject.emplace(batch.front().rowId, tooLarge);
                    } else {
                        throw;
                    }
                } else if (error.value() == SyncError::Case::rejected) {
                    const std::optional<int64_t> index = error.index();
                    if (index && *index >= 0 && *index < int64_t(batch.size())) {
                        toReject.emplace(batch[std::size_t(*index)].rowId,
                                         error.code().isEmpty() ? QStringLiteral("rejected") : error.code());
                    } else if (error.code() == QLatin1String("too_many_changes") && maxPushChanges_ >= 2) {
                        maxPushChanges_ = std::max(int(batch.size()) / 2, 1);
                    } else {
                        throw;
                    }
                } else {
                    throw;
                }
            }
            if (!answer) {
                if (toReject) {
                    // Named copies, not structured bindings: clang 14 cannot capture those in a lambda.
                    const int64_t rowId = toReject->first;
                    const QString code = toReject->second;
                    auto rejecting = onWorkerVoid([store, rowId, code] { store.rejectChange(rowId, code); });
                    co_await kept(alive, std::move(rejecting));
                    report.rejected += 1;
                }
                refetch = true;
                break;
            }
            std::set<QString> listed;
            bool behind = answer->serverSeq < cursor;
            for (const auto& result : answer->results) {
                listed.insert(result.changeId);
                // A change taken now gets a sequence above everything this device has pulled.
                if (result.status == PushResponse::Result::Status::applied && result.seq && *result.seq <= cursor)
                    behind = true;
            }
            std::vector<int64_t> rowIds;
            for (const PendingChange& change : batch)
                if (listed.count(change.changeId)) rowIds.push_back(change.rowId);
            auto completing = onWorkerVoid([store, rowIds] { store.completeChanges(rowIds); });
            co_await kept(alive, std::move(completing));
            report.pushed += int64_t(rowIds.size());
            if (behind) throw ServerWentBack();
            if (!rowIds.empty()) acknowledgedAny = true;
        }
        if (!refetch && !acknowledgedAny) co_return;
    }
}

QCoro::Task<QSet<QString>> SyncEngine::uploadFiles(const std::vector<PendingChange>& changes, SyncReport& report) {
    const std::shared_ptr<const bool> alive = alive_;
    QSet<QString> refused;
    if (!files_) co_return refused;
    std::set<QString> hashes;
    for (const PendingChange& change : changes)
        if (change.sha256) hashes.insert(*change.sha256);
    const TavlinStore store = store_;
    const AttachmentFiles files = *files_;
    for (const QString& hash : hashes) {
        auto asking = onWorker<bool>([store, hash] { return store.isFileUploaded(hash); });
        const bool uploaded = co_await kept(alive, std::move(asking));
        if (uploaded) continue;
        // Reads the file when it is here; no value when this device does not have it.
        auto reading = onWorker<std::optional<QByteArray>>([files, hash]() -> std::optional<QByteArray> {
            if (!files.exists(hash)) return std::nullopt;
            return readWhole(*files.url(hash));
        });
        const std::optional<QByteArray> bytes = co_await kept(alive, std::move(reading));
        if (!bytes) continue;

        std::optional<QString> refusal;
        try {
            auto uploading = client_->uploadFile(hash, *bytes);
            co_await kept(alive, std::move(uploading));
        } catch (const SyncError& error) {
            const bool clientSide = error.value() == SyncError::Case::server &&
                                    ((error.status() >= 400 && error.status() <= 499) || error.status() == 507);
            if (!clientSide) throw;
            refusal = error.code().isEmpty() ? QString::number(error.status()) : error.code();
        }
        if (refusal) {
            report.fileErrors.append(*refusal);
            for (const PendingChange& change : changes)
                if (change.sha256 == hash) refused.insert(recordKey(change));
            continue;
        }
        auto marking = onWorkerVoid([store, hash] { store.markFileUploaded(hash); });
        co_await kept(alive, std::move(marking));
    }
    co_return refused;
}

QCoro::Task<int64_t> SyncEngine::pullAll(QString user) {
    const std::shared_ptr<const bool> alive = alive_;
    const TavlinStore store = store_;
    auto reading = onWorker<int64_t>([store] { return store.syncCursor(); });
    int64_t after = co_await kept(alive, std::move(reading));
    int64_t total = 0;
    auto pulling = client_->pull(after, pullLimit_);
    PullPage page = co_await kept(alive, std::move(pulling));
    if (page.serverSeq < after) throw ServerWentBack();
    for (;;) {
        const int64_t next = page.nextAfter;
        // A cursor that does not move would ask for the same page forever: that page is still applied,
        // then the pull fails.
        const bool stalled = page.hasMore && next <= after;
        // The next page is asked for while this one is applied; pages are still applied one at a time,
        // in the server's order.
        std::optional<QCoro::Task<PullPage>> ahead;
        if (page.hasMore && !stalled) ahead.emplace(client_->pull(next, pullLimit_));
        const bool hasMore = page.hasMore;
        auto applying = onWorker<int64_t>(
            [store, records = std::move(page.records), next, user] { return store.applyPulled(records, next, user); });
        std::exception_ptr failure;
        try {
            total += co_await kept(alive, std::move(applying));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // The page asked for ahead is let finish (its answer is dropped) before the run ends, so
            // nothing of this run is still going after it.
            if (ahead) {
                try {
                    co_await kept(alive, std::move(*ahead));
                } catch (...) {
                }
            }
            std::rethrow_exception(failure);
        }
        if (!hasMore) co_return total;
        if (stalled) throw SyncError(SyncError::Case::invalidResponse);
        after = next;
        page = co_await kept(alive, std::move(*ahead));
    }
}

namespace {

// A downloaded attachment on its way into the attachments folder.
struct IncomingFile : BodySink {
    explicit IncomingFile(const AttachmentFiles& files) : file(files) {}
    void write(QByteArrayView bytes) override { file.write(bytes); }
    AttachmentFiles::Incoming file;
};

}  // namespace

QCoro::Task<void> SyncEngine::download(QString sha256) {
    const std::shared_ptr<const bool> alive = alive_;
    if (!isSHA256Hex(sha256)) throw SyncError(SyncError::Case::invalidResponse);
    if (!files_) co_return;
    const AttachmentFiles files = *files_;
    auto checking = onWorker<bool>([files, sha256] { return files.exists(sha256); });
    const bool present = co_await kept(alive, std::move(checking));
    if (present) co_return;
    // The file goes to a temporary file in the attachments folder as it arrives, hashed on the way, and is
    // moved into place under its name only when whole and matching it.
    auto opening = onWorker<std::shared_ptr<IncomingFile>>([files] { return std::make_shared<IncomingFile>(files); });
    std::shared_ptr<IncomingFile> incoming = co_await kept(alive, std::move(opening));
    std::exception_ptr failed;
    try {
        auto fetching = client_->downloadFile(sha256, incoming);
        co_await kept(alive, std::move(fetching));
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed) {
        // What arrived of it is removed at once, off this thread. The worker lets go of the frame's own pointer:
        // nothing that owns the file rides in the awaited expression's temporaries, which this compiler's
        // coroutines do not always destroy once.
        co_await onWorkerVoid([&incoming] { incoming.reset(); });
        std::rethrow_exception(failed);
    }
    auto storing = onWorker<bool>([incoming, sha256] { return incoming->file.finish(sha256).has_value(); });
    const bool stored = co_await kept(alive, std::move(storing));
    if (!stored) throw SyncError(SyncError::Case::invalidResponse);
}

}  // namespace tavlin

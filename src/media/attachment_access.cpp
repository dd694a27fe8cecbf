/*
 * Turns an attachment's hash into a usable local file in two stages: ensureFile sees that the
 * stored file is present, and namedCopy builds on it to make a copy on a worker thread and record
 * its path in the model. Both are coroutines that watch the model through a QPointer, since it may
 * be destroyed while they are suspended. The downloader and the preview root are process-wide
 * settings, read at the call that needs them.
 */
#include "media/attachment_access.h"

#include "media/attachment_io.h"
#include "sync/sync_error.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace tavlin::AttachmentAccess {

namespace {

Downloader& downloader() {
    static Downloader installed;
    return installed;
}

std::function<QString()>& previewRootFunction() {
    static std::function<QString()> root = &AttachmentIO::previewRoot;
    return root;
}

[[noreturn]] void fileNotFound() {
    throw std::filesystem::filesystem_error("attachment file", std::error_code(ENOENT, std::system_category()));
}

struct CopyResult {
    QString path;
    std::exception_ptr error;
};

}  // namespace

void setDownloader(Downloader installed) {
    downloader() = std::move(installed);
}

void setPreviewRoot(std::function<QString()> root) {
    previewRootFunction() = root ? std::move(root) : std::function<QString()>(&AttachmentIO::previewRoot);
}

QCoro::Task<void> ensureFile(AppModel& model, QString sha256) {
    const AttachmentFiles* files = model.files();
    if (!files) fileNotFound();
    if (files->exists(sha256)) co_return;
    // A copy of its own keeps the function and its captures alive through the wait, even if
    // setDownloader replaces the installed one meanwhile.
    const Downloader download = downloader();
    if (!download) fileNotFound();
    QPointer<AppModel> guard(&model);
    // Every awaited value is a named variable: GCC 12 destroys some temporaries of a co_await operand twice.
    QCoro::Task<void> downloading = download(model, sha256);
    co_await downloading;
    // A download may end without fetching anything, so the store decides; it is asked for again
    // through the guard because `files` may dangle after the wait.
    if (!guard || !guard->files() || !guard->files()->exists(sha256)) fileNotFound();
}

QCoro::Task<QString> namedCopy(AppModel& model, AttachmentRef ref) {
    if (const auto found = model.namedCopies.constFind(ref); found != model.namedCopies.constEnd()) {
        // The system may have cleared the folder since: a copy that is gone is made again.
        if (QFileInfo::exists(*found)) co_return *found;
    }
    QPointer<AppModel> guard(&model);
    QCoro::Task<void> ensuring = ensureFile(model, ref.sha256);
    co_await ensuring;
    if (!guard || !guard->files()) fileNotFound();
    // The worker gets values only, so it never touches the model, which belongs to the GUI thread.
    const AttachmentFiles files = *guard->files();
    const std::function<QString()> root = previewRootFunction();
    QFuture<CopyResult> copying = QtConcurrent::run([ref, files, root]() -> CopyResult {
        try {
            return {AttachmentIO::namedCopy(ref.sha256, ref.fileName, ref.mediaType, files, root()), nullptr};
        } catch (...) {
            // Carried back as a value, because QtConcurrent would turn an exception not derived
            // from QException into QUnhandledException and callers would lose its type.
            return {QString(), std::current_exception()};
        }
    });
    const CopyResult result = co_await copying;
    if (result.error) std::rethrow_exception(result.error);
    if (guard) guard->namedCopies.insert(ref, result.path);
    co_return result.path;
}

bool isOfflineError(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const SyncError& syncError) {
        return syncError.value() == SyncError::Case::network;
    } catch (...) {
        return false;
    }
}

}  // namespace tavlin::AttachmentAccess

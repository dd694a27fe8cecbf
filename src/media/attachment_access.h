#pragma once

#include "app/app_model.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>

namespace tavlin {

// How the attachment views reach attachment files: present on this device (downloaded on demand through the
// synchronisation model) and under their own names in a private folder. GUI thread.
namespace AttachmentAccess {

// Fetches one file into the model's file store; resolves when done (it may do nothing, for instance when no
// account is signed in). The shell installs the synchronisation model's download; without one, a missing
// file is simply not found.
using Downloader = std::function<QCoro::Task<void>(AppModel& model, QString sha256)>;
void setDownloader(Downloader downloader);

// Where the named copies are made (a private folder); by default AttachmentIO::previewRoot().
void setPreviewRoot(std::function<QString()> root);

// Returns once the model's file store holds the file of `sha256`, downloading it when it is missing. Throws
// the file-not-found error (std::filesystem::filesystem_error, ENOENT) when it is still missing, the
// download's own errors as they come, and the file-not-found error without a file store.
QCoro::Task<void> ensureFile(AppModel& model, QString sha256);

// A local copy of the file under the reference's name, made once per reference and process off the GUI
// thread, and made again when the recorded copy has been removed since. Errors of ensureFile and of the copy
// reach the caller and nothing is recorded.
QCoro::Task<QString> namedCopy(AppModel& model, AttachmentRef ref);

// Whether the error means the network cannot be reached (a transport failure of the server client).
bool isOfflineError(const std::exception_ptr& error);

}  // namespace AttachmentAccess

}  // namespace tavlin

/*
 * Looks for a newer version in a signed feed and installs the one offered. A check fetches the
 * feed, has UpdateFeed::read judge it against the key and the current version, and reports an
 * offer, no update or a failure. Installing downloads the offered file, compares it with the
 * offer's size and hash, then replaces the program or leaves the file in a hand-over folder. Both
 * share idle_: a call made while one runs is ignored, and each outcome sets it back.
 */
#include "platform/update_controller.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <QCoroTask>

#include <chrono>
#include <optional>

#include <unistd.h>

namespace tavlin {

namespace {

constexpr qint64 kMaxFeedBytes = 1024 * 1024;

// A request's body, or why there is none.
struct Fetched {
    std::optional<QByteArray> body;
    QString failure;
};
// Turns an exception of the request into text, so the callbacks below need no try block. An empty
// body is still a body: they test whether it is there, not its length.
QCoro::Task<Fetched> fetched(QCoro::Task<QByteArray> request) {
    Fetched result;
    try {
        result.body = co_await std::move(request);
    } catch (const std::exception& error) {
        result.failure = QString::fromLocal8Bit(error.what());
    }
    co_return result;
}

QString rejectionText(UpdateFeed::Rejection rejection) {
    switch (rejection) {
        case UpdateFeed::Rejection::malformed:
            return QStringLiteral("the update feed is malformed");
        case UpdateFeed::Rejection::badSignature:
            return QStringLiteral("the update feed's signature does not match the configured key");
        case UpdateFeed::Rejection::notNewer:
            return QStringLiteral("no newer version");
        case UpdateFeed::Rejection::insecureUrl:
            return QStringLiteral("the update file is not offered over HTTPS");
    }
    return {};
}

// The folder counts as well as the file, because QSaveFile creates its temporary file there and
// renames it over the program.
bool writable(const QString& path) {
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0 &&
           ::access(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), W_OK) == 0;
}

}  // namespace

UpdateController::UpdateController(Settings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), key_(settings_.publicKey) {
    // With no console given, lines go to qWarning; "%s" keeps a percent sign in the text from
    // being read as a format.
    if (!settings_.console) settings_.console = [](const QString& line) { qWarning("%s", qPrintable(line)); };
}

UpdateController::~UpdateController() = default;

void UpdateController::setIdle(bool idle) {
    if (idle == idle_) return;
    idle_ = idle;
    Q_EMIT canCheckForUpdatesChanged(idle_);
}

// A failed background check only writes a line to the console, while one the user asked for emits
// a signal. Idle is set first, so a slot of `failed` can start again at once.
void UpdateController::fail(bool background, const QString& reason) {
    setIdle(true);
    if (background)
        settings_.console(QStringLiteral("update check failed: ") + reason);
    else
        Q_EMIT failed(reason);
}

void UpdateController::checkForUpdates() {
    check(false);
}
void UpdateController::checkInBackground() {
    check(true);
}

void UpdateController::check(bool background) {
    if (!idle_) return;
    if (!UpdateFeed::isAllowed(settings_.feedUrl)) {
        fail(background, QStringLiteral("the update feed address is not HTTPS: ") + settings_.feedUrl.toString());
        return;
    }
    // Set before the request starts, so a second call returns early until the callback has run.
    setIdle(false);
    QCoro::connect(fetched(settings_.fetch(settings_.feedUrl, {}, kMaxFeedBytes, std::chrono::seconds(60), this)), this,
                   [this, background](const Fetched& feed) {
                       if (!feed.body) {
                           fail(background, feed.failure);
                           return;
                       }
                       const auto reading =
                           UpdateFeed::read(*feed.body, key_, settings_.currentVersion, settings_.currentBuild);
                       if (reading.offer) {
                           // Idle comes before the signal: install returns at once when not idle,
                           // so a slot that calls it directly would otherwise do nothing.
                           setIdle(true);
                           Q_EMIT offered(*reading.offer);
                           return;
                       }
                       // Having no newer version is a normal outcome, not a failure: the user is
                       // told when they asked, and a background check stays silent.
                       if (reading.rejection == UpdateFeed::Rejection::notNewer) {
                           setIdle(true);
                           if (!background) Q_EMIT upToDate();
                           return;
                       }
                       fail(background, rejectionText(*reading.rejection));
                   });
}

void UpdateController::install(const UpdateOffer& offer) {
    if (!idle_) return;
    // Checked here too, since the offer comes in from the caller.
    if (!UpdateFeed::isAllowed(offer.url)) {
        fail(false, rejectionText(UpdateFeed::Rejection::insecureUrl));
        return;
    }
    setIdle(false);
    // No more than the signed size is taken; the whole download has half an hour.
    QCoro::connect(fetched(settings_.fetch(offer.url, {}, offer.size, std::chrono::minutes(30), this)), this,
                   [this, offer](const Fetched& download) {
                       if (!download.body) {
                           fail(false, download.failure);
                           return;
                       }
                       const QByteArray& file = *download.body;
                       // The size is compared first, so a short download is refused without
                       // hashing: with 5000 bytes offered, 4999 received fail here. Nothing is
                       // written to disk before both match.
                       if (file.size() != offer.size ||
                           QCryptographicHash::hash(file, QCryptographicHash::Sha256) != offer.sha256) {
                           fail(false, QStringLiteral("the downloaded file does not match the signed feed"));
                           return;
                       }
                       finishInstall(offer, file);
                   });
}

void UpdateController::finishInstall(const UpdateOffer& offer, const QByteArray& file) {
    const QString program = settings_.installedPath;
    // Replaces in place only a regular file this user may write, in a folder they may write. A
    // program installed by root and run by an ordinary user takes the hand-over path below.
    if (!program.isEmpty() && QFileInfo(program).isFile() && writable(program)) {
        // Written beside the program and renamed over it, so the program is never half written.
        QSaveFile replacement(program);
        // The steps stop at the first failure and commit is last, so until then the program at
        // this path is untouched. The mode is set outright to 0755, whatever the old file had, so
        // that the new one can be run.
        if (replacement.open(QIODevice::WriteOnly) && replacement.write(file) == file.size() &&
            replacement.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                       QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                       QFileDevice::ExeOther) &&
            replacement.commit()) {
            setIdle(true);
            Q_EMIT installed(program);
            if (settings_.restart) settings_.restart(program);
            return;
        }
        // A replacement that fails after the checks passed ends here and does not fall back to the
        // hand-over folder.
        fail(false, QStringLiteral("cannot replace %1").arg(program));
        return;
    }
    // The result is not looked at: if the folder cannot be made, opening the file below fails and
    // reports it.
    QDir().mkpath(settings_.handOverFolder);
    const QString name = QStringLiteral("velmora-%1").arg(offer.version);
    const QString target = QDir(settings_.handOverFolder).filePath(name);
    QSaveFile handed(target);
    // A write that comes up short, as on a full disk, counts as a failure; without commit,
    // QSaveFile leaves nothing under the target name.
    if (!handed.open(QIODevice::WriteOnly) || handed.write(file) != file.size() || !handed.commit()) {
        fail(false, QStringLiteral("cannot write %1").arg(target));
        return;
    }
    setIdle(true);
    Q_EMIT handedOver(target);
}

}  // namespace tavlin

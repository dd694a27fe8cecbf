#include "platform/update_controller.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>

#include <unistd.h>

namespace tavlin {

namespace {

constexpr qint64 kMaxFeedBytes = 1024 * 1024;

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

bool writable(const QString& path) {
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0 &&
           ::access(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), W_OK) == 0;
}

}  // namespace

UpdateController::UpdateController(Settings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), key_(settings_.publicKey), network_(new QNetworkAccessManager(this)) {
    if (!settings_.console) settings_.console = [](const QString& line) { qWarning("%s", qPrintable(line)); };
    network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

UpdateController::~UpdateController() = default;

void UpdateController::setIdle(bool idle) {
    if (idle == idle_) return;
    idle_ = idle;
    Q_EMIT canCheckForUpdatesChanged(idle_);
}

void UpdateController::fail(bool background, const QString& reason) {
    setIdle(true);
    if (background) settings_.console(QStringLiteral("update check failed: ") + reason);
    else Q_EMIT failed(reason);
}

void UpdateController::checkForUpdates() { check(false); }
void UpdateController::checkInBackground() { check(true); }

void UpdateController::check(bool background) {
    if (!idle_) return;
    if (!UpdateFeed::isAllowed(settings_.feedUrl)) {
        fail(background, QStringLiteral("the update feed address is not HTTPS: ") + settings_.feedUrl.toString());
        return;
    }
    setIdle(false);
    QNetworkReply* reply = network_->get(QNetworkRequest(settings_.feedUrl));
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxFeedBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, background] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            fail(background, reply->errorString());
            return;
        }
        const auto reading =
            UpdateFeed::read(reply->readAll(), key_, settings_.currentVersion, settings_.currentBuild);
        if (reading.offer) {
            setIdle(true);
            Q_EMIT offered(*reading.offer);
            return;
        }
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
    if (!UpdateFeed::isAllowed(offer.url)) {
        fail(false, rejectionText(UpdateFeed::Rejection::insecureUrl));
        return;
    }
    setIdle(false);
    QNetworkReply* reply = network_->get(QNetworkRequest(offer.url));
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, offer](qint64 received, qint64) {
        if (received > offer.size) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, offer] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            fail(false, reply->errorString());
            return;
        }
        const QByteArray file = reply->readAll();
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
    if (!program.isEmpty() && QFileInfo(program).isFile() && writable(program)) {
        // Written beside the program and renamed over it, so the program is never half written.
        QSaveFile replacement(program);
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
        fail(false, QStringLiteral("cannot replace %1").arg(program));
        return;
    }
    QDir().mkpath(settings_.handOverFolder);
    const QString name = QStringLiteral("velmora-%1").arg(offer.version);
    const QString target = QDir(settings_.handOverFolder).filePath(name);
    QSaveFile handed(target);
    if (!handed.open(QIODevice::WriteOnly) || handed.write(file) != file.size() || !handed.commit()) {
        fail(false, QStringLiteral("cannot write %1").arg(target));
        return;
    }
    setIdle(true);
    Q_EMIT handedOver(target);
}

}  // namespace tavlin

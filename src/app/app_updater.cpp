/*
 * Turns configuration values and the process environment into a running update controller, and
 * words the build's version for display. The environment is gathered first and then handed to the
 * updater, which copies it into the controller's settings and may start a background check at
 * once. The menu model sits on top of an existing controller: it copies the controller's readiness
 * and passes a check request on only while that copy says yes. The version text needs no
 * controller, only the configuration and a text context.
 */
#include "app/app_updater.h"

#include "app/localized.h"
#include "platform/http_exchange.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTimeZone>

namespace tavlin {

AppUpdater::Environment AppUpdater::defaultEnvironment(const QSettings& defaults) {
    Environment environment;
    environment.automaticChecks = defaults.value(QLatin1String(automaticChecksKey), true).toBool();
    environment.installedPath = QCoreApplication::applicationFilePath();
    QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // A system may name no download folder; the home folder then takes its place.
    if (downloads.isEmpty()) downloads = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    environment.handOverFolder = downloads;
    environment.restart = [](const QString& program) {
        // The first argument is the program's own name, which startDetached receives separately,
        // so mid(1) passes on just the rest. The new process is started before this one is asked
        // to quit.
        QProcess::startDetached(program, QCoreApplication::arguments().mid(1));
        QCoreApplication::quit();
    };
    return environment;
}

AppUpdater::AppUpdater(const Configuration& configuration, Environment environment) {
    const auto key = configuration.text(QLatin1String(publicKeyKey));
    // Leaves controller_ null, so controller() gives null and no check starts.
    if (!key || key->isEmpty()) return;
    UpdateController::Settings settings;
    settings.publicKey = *key;
    // A missing feed address becomes an empty URL; unlike a missing key, it does not stop the
    // controller from being made.
    settings.feedUrl = QUrl(configuration.text(QLatin1String(feedUrlKey)).value_or(QString()));
    settings.currentVersion = configuration.text(QStringLiteral("CFBundleShortVersionString")).value_or(QString());
    settings.currentBuild = configuration.text(QStringLiteral("CFBundleVersion")).value_or(QString());
    settings.installedPath = environment.installedPath;
    settings.handOverFolder = environment.handOverFolder;
    settings.console = environment.console;
    settings.restart = environment.restart;
    settings.fetch = &HttpExchange::get;
    controller_ = std::make_unique<UpdateController>(std::move(settings));
    if (environment.automaticChecks) controller_->checkInBackground();
}

AppUpdater::~AppUpdater() = default;

// Takes the current state first, because the signal tells only of later changes. The updater is
// held by reference and must outlive this model.
CheckForUpdatesModel::CheckForUpdatesModel(UpdateController& updater, QObject* parent)
    : QObject(parent), updater_(updater) {
    set(updater_.canCheckForUpdates());
    connect(&updater_, &UpdateController::canCheckForUpdatesChanged, this, [this](bool can) { set(can); });
}

// The value is stored before the signal, so a slot that reads it back sees the new one.
void CheckForUpdatesModel::set(bool can) {
    if (can == canCheck_) return;
    canCheck_ = can;
    Q_EMIT canCheckForUpdatesChanged();
}

void CheckForUpdatesModel::checkForUpdates() {
    if (canCheck_) updater_.checkForUpdates();
}

namespace BuildInfo {

QString versionText(const Configuration& configuration, const TextContext& context) {
    const QString shortVersion =
        configuration.text(QStringLiteral("CFBundleShortVersionString")).value_or(QStringLiteral("?"));
    const QString build = configuration.text(QStringLiteral("CFBundleVersion")).value_or(QStringLiteral("?"));
    if (build.size() == 12) {
        // Read as UTC wall time, never through the machine's zone.
        const QDate date = QDate::fromString(build.left(8), QStringLiteral("yyyyMMdd"));
        // The last four characters are hours and minutes: 0930 reads as 09:30 UTC.
        const QTime time = QTime::fromString(build.mid(8), QStringLiteral("HHmm"));
        const QDateTime stamp(date, time, QTimeZone::utc());
        if (date.isValid() && time.isValid()) {
            // The same text read back: signs, spaces or other forms the parser tolerates are no stamp.
            if (stamp.toString(QStringLiteral("yyyyMMddHHmm")) == build) {
                const Instant built = Instant::fromUnixSeconds(double(stamp.toSecsSinceEpoch()));
                return localized("%1, сборка от %2", shortVersion, longDateShortTimeText(built, context));
            }
        }
    }
    // Also reached by a 12-character value that fails the date, time or read-back test.
    return localized("%1, сборка %2", shortVersion, build);
}

QString versionText() {
    return versionText(Configuration::main(), TextContext::current());
}

}  // namespace BuildInfo

}  // namespace tavlin

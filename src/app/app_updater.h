#pragma once

#include "app/time_texts.h"
#include "platform/configuration.h"
#include "platform/update_controller.h"

#include <QObject>
#include <QString>

#include <memory>

class QSettings;

namespace tavlin {

// The one updater of the process. It exists only when the configuration carries the updater's public key as
// non-empty text (any text counts; nothing is trimmed); a text that is no valid key still makes the updater,
// which then rejects every update. When automatic checks are on, it checks in the background once at once.
class AppUpdater {
public:
    static constexpr const char* publicKeyKey = "VelmoraUpdatePublicKey";
    static constexpr const char* feedUrlKey = "VelmoraUpdateFeedURL";
    // The updater's own setting (QSettings): whether it checks by itself at start-up; on unless turned off.
    static constexpr const char* automaticChecksKey = "update.automaticChecks";

    struct Environment {
        bool automaticChecks = true;
        QString installedPath;
        QString handOverFolder;
        std::function<void(const QString&)> console;
        std::function<void(const QString&)> restart;
    };
    static Environment defaultEnvironment(const QSettings& defaults);

    AppUpdater(const Configuration& configuration, Environment environment);
    ~AppUpdater();

    // None when no updater exists in this process.
    UpdateController* controller() const { return controller_.get(); }

private:
    std::unique_ptr<UpdateController> controller_;
};

// Mirrors whether the updater allows a check now, for the "Проверить обновления…" item.
class CheckForUpdatesModel : public QObject {
    Q_OBJECT
public:
    explicit CheckForUpdatesModel(UpdateController& updater, QObject* parent = nullptr);
    bool canCheckForUpdates() const { return canCheck_; }
    void checkForUpdates();

Q_SIGNALS:
    void canCheckForUpdatesChanged();

private:
    void set(bool can);
    UpdateController& updater_;
    bool canCheck_ = false;
};

// The version text of the About panel.
namespace BuildInfo {

// The short version, ", сборка от " and the build stamp's instant (long date, short time, in the context's
// locale and zone) when the build value is a 12-character stamp yyyyMMddHHmm in UTC; otherwise the short
// version, ", сборка " and the build value as it is. A missing or non-text value reads "?".
QString versionText(const Configuration& configuration, const TextContext& context);
QString versionText();

}  // namespace BuildInfo

}  // namespace tavlin

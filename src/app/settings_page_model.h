#pragma once

#include "alerts/alert_settings.h"
#include "app/app_model.h"
#include "app/store_observation.h"
#include "store/data_folder.h"
#include "store/settings_map.h"

#include <QObject>

#include <functional>
#include <optional>
#include <vector>

namespace tavlin {

class ReminderEngine;

// The settings screen's state and rules (no widget code): the four alert settings shown and saved at once
// (the local copy first, then one store write of the three rows), the data folder's state when it needs
// attention, the language choice and the notification permission prompt of the evening review. GUI thread.
class SettingsPageModel : public QObject {
    Q_OBJECT
public:
    struct Services {
        // The data folder's state (the shared resolver's by default).
        std::function<std::optional<StorageStatus>()> storageStatus;
        // The reminder engine (unset: the model's own, if it has one).
        std::function<ReminderEngine*()> engine;
    };
    static Services defaultServices();

    explicit SettingsPageModel(AppModel& model, Services services = defaultServices(), QObject* parent = nullptr);

    const AlertSettings& settings() const { return settings_; }
    // Starts the observation of the stored settings (once).
    void start();

    // The snooze lengths offered: the standard ones, plus the stored one in its place when it is not one.
    std::vector<int64_t> snoozeOptions() const;
    void setSnoozeMinutes(int64_t minutes);
    void setReviewEnabled(bool enabled);
    // Clock fields: saved only when the picked time differs.
    void setAllDayTime(int hour, int minute);
    void setReviewTime(int hour, int minute);
    void save(const AlertSettings& next);

    // The data section: present only when the status needs attention or a file of settings or lists is not used
    // (each told first); its lines in order.
    std::optional<StorageStatus> storageStatus() const;
    QStringList dataLines() const;

    // The permission button: only with an engine whose permission is not determined, while the review is on.
    bool showsPermissionButton() const;
    void allowNotifications();

Q_SIGNALS:
    void settingsChanged();

private:
    void apply(const AlertSettings& next);
    ReminderEngine* engine() const;

    AppModel& model_;
    Services services_;
    AlertSettings settings_ = AlertSettings::defaults();
    StoreObservation<SettingsMap> observation_;
};

}  // namespace tavlin

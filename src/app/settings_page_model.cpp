/*
 * One local copy of the alert settings is updated both by the store's observation and by the
 * setters, and both pass through apply, which signals only a real change. A setter copies the
 * current settings, changes one field and hands the copy to save, which applies it before writing
 * to the store. The data lines and the permission button's state are worked out on each call and
 * not kept.
 */
#include "app/settings_page_model.h"

#include "app/language_state.h"
#include "app/unused_file_text.h"

#include "alerts/reminder_engine.h"
#include "app/localized.h"

#include <algorithm>

namespace tavlin {

SettingsPageModel::Services SettingsPageModel::defaultServices() {
    Services services;
    services.storageStatus = [] { return StorageResolver::shared().status(); };
    return services;
}

SettingsPageModel::SettingsPageModel(AppModel& model, Services services, QObject* parent)
    : QObject(parent),
      model_(model),
      services_(std::move(services)),
      observation_(&model, this, [this](const SettingsMap& values) { apply(AlertSettings::fromValues(values)); }) {}

void SettingsPageModel::start() {
    observation_.observe(QStringLiteral("0"),
                         [](const TavlinStore& store, Executor executor, auto onValue, auto onError) {
                             return store.observeSettings(std::move(executor), std::move(onValue), std::move(onError));
                         });
}

ReminderEngine* SettingsPageModel::engine() const {
    // A service that is set wins even when it returns null; the model's engine is asked only when
    // the function is unset.
    return services_.engine ? services_.engine() : model_.engine();
}

void SettingsPageModel::apply(const AlertSettings& next) {
    // When the store reports values that save has already applied, they are equal and stop here,
    // so one save does not signal twice.
    if (next == settings_) return;
    settings_ = next;
    Q_EMIT settingsChanged();
}

std::vector<int64_t> SettingsPageModel::snoozeOptions() const {
    std::vector<int64_t> options(AlertSettings::snoozeChoices.begin(), AlertSettings::snoozeChoices.end());
    // A stored 7 that matches no standard choice is appended and sorted into place, so the current
    // value can be found in the list.
    if (std::find(options.begin(), options.end(), settings_.snoozeMinutes) == options.end()) {
        options.push_back(settings_.snoozeMinutes);
        std::sort(options.begin(), options.end());
    }
    return options;
}

void SettingsPageModel::setSnoozeMinutes(int64_t minutes) {
    AlertSettings next = settings_;
    next.snoozeMinutes = minutes;
    save(next);
}

void SettingsPageModel::setReviewEnabled(bool enabled) {
    AlertSettings next = settings_;
    next.reviewEnabled = enabled;
    save(next);
}

void SettingsPageModel::setAllDayTime(int hour, int minute) {
    AlertSettings next = settings_;
    // Out-of-range parts are clamped, not refused: 24:-1 becomes 23:00.
    next.allDayTime = ClockTime(std::clamp(hour, 0, 23), std::clamp(minute, 0, 59));
    if (next != settings_) save(next);
}

void SettingsPageModel::setReviewTime(int hour, int minute) {
    AlertSettings next = settings_;
    next.reviewTime = ClockTime(std::clamp(hour, 0, 23), std::clamp(minute, 0, 59));
    if (next != settings_) save(next);
}

void SettingsPageModel::save(const AlertSettings& next) {
    ReminderEngine* engine = this->engine();
    // This must come before apply, while settings_ still holds the old flag: only a switch from
    // off to on allows prompts, and after apply the two flags would be equal.
    if (next.reviewEnabled && !settings_.reviewEnabled && engine) engine->allowPermissionPrompts();
    apply(next);
    const SettingsMap values = next.values();
    // The values are captured by copy, so the write refers neither to this object nor to the
    // caller's settings.
    model_.perform([values](const TavlinStore& store) { store.setSettings(values); });
}

std::optional<StorageStatus> SettingsPageModel::storageStatus() const {
    if (!services_.storageStatus) return std::nullopt;
    std::optional<StorageStatus> status = services_.storageStatus();
    if (!status || !status->needsAttention()) return std::nullopt;
    return status;
}

QStringList SettingsPageModel::dataLines() const {
    // Files of settings and lists found in the way first: what the person changes is not kept while they are.
    QStringList lines = UnusedFileText::lines(LanguageState::shared().code());
    const std::optional<StorageStatus> status = storageStatus();
    if (!status) return lines;
    // The stopped retry and the last error are told only along with a failure, while newer legacy
    // data is told on its own. Two failures with retries stopped, no error text and newer legacy
    // data add three lines.
    if (status->failures >= 1) {
        lines << localized("Данные не перенесены в общую папку (попыток: %1). Velmora работает со старой папкой.",
                           QString::number(status->failures));
        if (status->retryStopped) lines << localized("Следующая попытка — после обновления приложения.");
        if (status->lastError) lines << *status->lastError;
    }
    if (status->legacyNewer)
        lines << localized("В старой папке есть данные, записанные после переноса. Автоматически они не объединяются.");
    return lines;
}

bool SettingsPageModel::showsPermissionButton() const {
    ReminderEngine* engine = this->engine();
    return settings_.reviewEnabled && engine && engine->notificationPermission() == PermissionState::notDetermined;
}

void SettingsPageModel::allowNotifications() {
    if (ReminderEngine* engine = this->engine()) engine->allowPermissionPrompts();
}

}  // namespace tavlin

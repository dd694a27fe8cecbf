#include "shell/startup.h"

#include "app/app_model.h"

#include <QPointer>

namespace tavlin {

QCoro::Task<void> runStartup(AppModel& model, const StartupServices& services) {
    QPointer<AppModel> target = &model;
    if (services.installQuickEntryHandler) {
        services.installQuickEntryHandler([target](QuickEntryMode mode) {
            if (target) target->setQuickEntryRequest(mode);
        });
    }
    if (services.takePendingQuickEntry) {
        if (const std::optional<QuickEntryMode> pending = services.takePendingQuickEntry())
            model.setQuickEntryRequest(*pending);
    }
    // The reminder engine waits for nothing: the bootstrap first reads the sign-in from the desktop's keyring, which
    // may take as long as the keyring's own time-out, and an alarm that fell due while the program was not running
    // rings only within its first 90 s. The engine needs neither the sign-in nor anything else the bootstrap does.
    const bool engine = services.hasReminderEngine && services.hasReminderEngine(model);
    if (engine && services.startReminderEngine) services.startReminderEngine(model);
    co_await model.bootstrap();
    if (!target) co_return;
    if (!engine) co_return;
    if (model.store()) {
        if (services.ensureTodayWidgetWriter) services.ensureTodayWidgetWriter(model);
        if (services.startTodayStatus) services.startTodayStatus(model);
        if (services.startHabitReminders) services.startHabitReminders(model);
        if (services.obtainPlaceReminders) services.obtainPlaceReminders(model);
    }
    if (services.hasSync && services.hasSync(model)) {
        if (services.startSync) services.startSync(model);
        if (services.setSyncActive) services.setSyncActive(model, true);
    }
}

void onActivation(AppModel* model, const StartupServices& services, bool active) {
    if (!model) return;
    if (active && services.telegramNudge) services.telegramNudge(*model);
    const bool engine = services.hasReminderEngine && services.hasReminderEngine(*model);
    if (active && engine && services.reconcileReminders) services.reconcileReminders(*model);
    // Synchronisation stays active while the application runs: coming to the front only syncs at once.
    if (active && engine && services.hasSync && services.hasSync(*model) && services.setSyncActive)
        services.setSyncActive(*model, true);
}

}  // namespace tavlin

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
    co_await model.bootstrap();
    if (!target) co_return;
    if (!services.hasReminderEngine || !services.hasReminderEngine(model)) co_return;
    if (services.startReminderEngine) services.startReminderEngine(model);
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

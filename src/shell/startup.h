#pragma once

#include "app/quick_entry_mode.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace tavlin {

class AppModel;

// The engines and services the start-up work and the window's activation reach. Each is a hook, filled by
// the application for what exists; an empty hook is a service the application does not have (yet), and is
// skipped. Tests fill them with recording fakes.
struct StartupServices {
    // Quick entry: install the handler that receives modes, and take a mode that arrived before it.
    std::function<void(std::function<void(QuickEntryMode)>)> installQuickEntryHandler;
    std::function<std::optional<QuickEntryMode>()> takePendingQuickEntry;
    // The reminder engine: whether the model has one; start it; reconcile it (on activation).
    std::function<bool(AppModel&)> hasReminderEngine;
    std::function<void(AppModel&)> startReminderEngine;
    std::function<void(AppModel&)> reconcileReminders;
    // With the store: the today-widget writer (made once), today status, habit reminders, place reminders.
    std::function<void(AppModel&)> ensureTodayWidgetWriter;
    std::function<void(AppModel&)> startTodayStatus;
    std::function<void(AppModel&)> startHabitReminders;
    std::function<void(AppModel&)> obtainPlaceReminders;
    // Synchronisation: whether the model has it; start; active (live channel, a sync 0.3 s later) or not.
    std::function<bool(AppModel&)> hasSync;
    std::function<void(AppModel&)> startSync;
    std::function<void(AppModel&, bool)> setSyncActive;
    // The account's pending Telegram sign-in counts a return of the person to the program.
    std::function<void(AppModel&)> telegramNudge;
};

// The start-up work of a window's content, in order: quick-entry handler and a pending request, the reminder
// engine (when there is one), the model's bootstrap (the only suspension), then, only with a reminder engine, the
// store's services and synchronisation, all in one step on the GUI thread.
QCoro::Task<void> runStartup(AppModel& model, const StartupServices& services);

// The window became active (true) or stopped being active (false); `model` is null before the launcher has
// one, and then nothing happens. Losing the front leaves synchronisation and its live channel as they are.
void onActivation(AppModel* model, const StartupServices& services, bool active);

}  // namespace tavlin

#pragma once

#include "app/app_command.h"
#include "records/calendar.h"
#include "records/instant.h"

#include <QCoroTask>
#include <QSettings>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace tavlin {

class AppLauncher;
class NotificationCentre;

// `velmora add "phrase"`: the phrase becomes an entry through the same draft as the new-entry sheet (no list,
// no attachments), the reminder engine plans it at once, and the answer is one sentence saying what was
// recorded and when, warning when its reminder cannot reach the person.
namespace AddEntryIntent {

// The longest the answer of an entry with a reminder waits for the reminder engine's planning and permission
// check, counted from the command's arrival: long enough for a quick answer to a permission question the
// planning shows, well within the few seconds a sending command waits for its answer.
inline constexpr std::chrono::milliseconds planningWait{1500};

struct Environment {
    std::function<Instant()> clock;
    std::function<Calendar()> calendar;
    // The user defaults the reminder engine reads ("tavlin.alerts.may_ask").
    std::function<std::unique_ptr<QSettings>()> defaults;
    // The longest the answer waits for the engine's planning and permission check, from the command's arrival.
    std::chrono::milliseconds planningWait = AddEntryIntent::planningWait;
    // The notification centre a reminder engine is made over when the model has none yet (none: the answer
    // is given without planning). The engine lives for this one add.
    NotificationCentre* notifications = nullptr;

    static Environment system();
};

// Reads, stores and answers. A blank phrase answers "Что записать?" (exit code 1) and stores nothing; a phrase
// that arrives during start-up waits for the model; without a store the answer is the start-up message (exit
// code 1); a store error is answered with its message (exit code 1). A `request` identifier is recorded with
// the entry: the same request again stores nothing and answers with the entry its first run stored. For an entry
// with a reminder the warning waits for the engine's run that plans it; when that is not over `planningWait`
// after the command arrived, the answer says the permissions were not checked. An entry without a reminder is
// answered without waiting for the planning.
QCoro::Task<CommandAnswer> perform(AppLauncher* launcher, QString text, Environment environment,
                                   QString request = QString());

}  // namespace AddEntryIntent

}  // namespace tavlin

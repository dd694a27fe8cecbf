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

// `velmora add "phrase"`: the phrase becomes an entry through the same draft as the new-entry sheet (no list,
// no attachments), the reminder engine plans it at once, and the answer is one sentence saying what was
// recorded and when, warning when its reminder cannot reach the person.
namespace AddEntryIntent {

// The longest the answer waits for the reminder engine's planning and permission check.
inline constexpr std::chrono::milliseconds planningWait{800};

struct Environment {
    std::function<Instant()> clock;
    std::function<Calendar()> calendar;
    // The user defaults the reminder engine reads ("tavlin.alerts.may_ask").
    std::function<std::unique_ptr<QSettings>()> defaults;
    // The longest the answer waits for the engine's planning and permission check.
    std::chrono::milliseconds planningWait = AddEntryIntent::planningWait;

    static Environment system();
};

// Reads, stores and answers. A blank phrase answers "Что записать?" (exit code 1) and stores nothing; a phrase
// that arrives during start-up waits for the model; without a store the answer is the start-up message (exit
// code 1); a store error is answered with its message (exit code 1). A `request` identifier is recorded with
// the entry: the same request again stores nothing and answers with the entry its first run stored.
QCoro::Task<CommandAnswer> perform(AppLauncher* launcher, QString text, Environment environment,
                                   QString request = QString());

}  // namespace AddEntryIntent

}  // namespace tavlin

#pragma once

#include <QSet>
#include <QString>

#include <vector>

#include "db/database.h"
#include "records/calendar.h"
#include "records/item.h"
#include "records/json_value.h"
#include "records/local_date.h"
#include "records/occurrence_exception.h"
#include "records/reminder.h"
#include "store/settings_map.h"

namespace tavlin {

// Everything that can make a reminder signal fire, read in one transaction: what alert planning
// plans from. Items are there whatever their status, kind or timing; choosing is planning's job.
struct AlertInputs {
    std::vector<Reminder> reminders;              // live reminders of the items below, by id
    std::vector<Item> items;                      // live items with at least one live reminder, by id
    std::vector<OccurrenceException> exceptions;  // live exceptions of those items that repeat, by id
    QSet<LocalDate> daysOff;                      // live days off from the day before `today` on
    SettingsMap settings;                         // every live setting, key to value

    bool operator==(const AlertInputs&) const = default;
};

// What changed in the alert inputs after a position of the store's change journal (see Schema::migrateV15).
struct AlertInputChanges {
    int64_t position = 0;   // the journal's position the read saw: the next read starts after it
    bool complete = false;  // `inputs` is the whole snapshot: no position was given, it was trimmed away or is
                            // ahead of the journal, or too many items changed
    QSet<EntityID> items;   // otherwise the items named after the position (and those asked for): `inputs` holds
                            // their rows only
    AlertInputs inputs;     // days off and settings are always whole
};

// The read queries of the alert features; each runs on the handle of a transaction its caller holds.
namespace AlertQueries {

// The alert-planning snapshot; `today` is the caller's current day, `calendar` the one its day
// arithmetic uses. At most five statements; the exception query is skipped when no item repeats.
AlertInputs inputs(Database& database, const LocalDate& today, const Calendar& calendar);
// The journal's position: every committed change to the alert inputs moves it on.
int64_t changePosition(Database& database);
// When what gives a reminder's instant was last set, on whichever device, each clock no later than its record's
// "updated_at" (a stamp may run ahead of the writer's wall clock); none where nothing of it is recorded. A rename or
// any other field leaves them alone.
struct InstantClocks {
    // The latest field clock among the fields that give the time: the reminder's trigger, its item's timing and,
    // for a moved occurrence, the exception's new start.
    std::optional<Instant> time;
    // The clock of the item's repetition rule, which gives the days its occurrences fall on.
    std::optional<Instant> rule;

    bool operator==(const InstantClocks&) const = default;
};
InstantClocks instantClocks(Database& database, const EntityID& reminderId, const EntityID& itemId,
                            const std::optional<EntityID>& exceptionId);
// The changes after `position` (the whole snapshot without one), in one transaction; the items of `alsoRead`
// are read as if the journal named them.
AlertInputChanges changes(Database& database, std::optional<int64_t> position, const LocalDate& today,
                          const Calendar& calendar, const QSet<EntityID>& alsoRead = {});
// Brings `snapshot`, read up to the position `changes` started from, up to the changes' position: the same
// inputs a whole read there gives.
void apply(AlertInputs& snapshot, AlertInputChanges changes);

}  // namespace AlertQueries

}  // namespace tavlin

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
    std::vector<Reminder> reminders;               // live reminders of the items below, by id
    std::vector<Item> items;                       // live items with at least one live reminder, by id
    std::vector<OccurrenceException> exceptions;   // live exceptions of those items that repeat, by id
    QSet<LocalDate> daysOff;                       // live days off from the day before `today` on
    SettingsMap settings;                          // every live setting, key to value

    bool operator==(const AlertInputs&) const = default;
};

// The read queries of the alert features; each runs on the handle of a transaction its caller holds.
namespace AlertQueries {

// The alert-planning snapshot; `today` is the caller's current day, `calendar` the one its day
// arithmetic uses. At most five statements; the exception query is skipped when no item repeats.
AlertInputs inputs(Database& database, const LocalDate& today, const Calendar& calendar);

}  // namespace AlertQueries

}  // namespace tavlin

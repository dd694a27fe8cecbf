#pragma once

#include <QString>

#include <map>
#include <optional>
#include <vector>

#include "db/database.h"
#include "records/calendar.h"
#include "records/day_note.h"
#include "records/day_off.h"
#include "records/entity_id.h"
#include "records/item.h"
#include "records/local_date.h"
#include "records/reminder.h"
#include "records/setting.h"
#include "records/subtask.h"
#include "records/tavlin_list.h"

namespace tavlin {

// The core reads of the store: stateless functions that run inside a transaction their caller
// holds, on one table each, and never return a soft-deleted row. Every filter, order and day bound
// of the lists, items, subtasks, reminders, day notes, days off and settings lives here.
// Text columns compare by bytes (SQLite's default collation); ties end on the id.
namespace Queries {

std::optional<Item> item(Database& database, const EntityID& id);
// The live note of the day with the smallest id.
std::optional<DayNote> dayNote(Database& database, const LocalDate& day);
std::optional<Setting> setting(Database& database, const QString& key);

// By sort, title, id.
std::vector<TavlinList> lists(Database& database);
// The list's items, open and done, by sort, created_at, id.
std::vector<Item> items(Database& database, const EntityID& inList);
// Open inbox items, newest created_at first, then the greater id first.
std::vector<Item> inbox(Database& database);
// How many items `inbox` gives.
int64_t inboxCount(Database& database);
// Open notes from anywhere, newest created_at first, then the greater id first.
std::vector<Item> openNotes(Database& database);
// Items of any status dated from `from` through `through` (all-day), or starting within the
// calendar's days from the first instant of `from` up to the first instant after `through` (timed).
// Ordered by date, start_at, sort, id: timed items first (no date), then all-day ones.
std::vector<Item> scheduled(Database& database, const LocalDate& from, const LocalDate& through,
                            const Calendar& calendar);
// Open items dated before `before`, or starting before its first instant in the calendar; same order.
std::vector<Item> overdue(Database& database, const LocalDate& before, const Calendar& calendar);
// The instants `scheduled` reads timed items between: the first instant of `from` and the first
// instant after `through`, in the calendar.
struct DayBounds {
    Instant lower;
    Instant upper;
    static DayBounds of(const LocalDate& from, const LocalDate& through, const Calendar& calendar);
};
// The rows of `scheduled` and `overdue` without a rule (the one-off items), in no particular order,
// for callers that put them in an order of their own; with the bounds given, no calendar is needed.
// With `among` (a JSON array of item ids), only those of the items.
std::vector<Item> scheduledOneOffs(Database& database, const LocalDate& from, const LocalDate& through,
                                   const DayBounds& bounds, const std::optional<QString>& among = std::nullopt);
std::vector<Item> overdueOneOffs(Database& database, const LocalDate& before, Instant dayStart,
                                 const std::optional<QString>& among = std::nullopt);
// The statement `scheduledOneOffs` runs; its arguments are `from`, `through` and the bounds, as stored.
QString scheduledOneOffsStatement();
// Open items per list; lists without one are absent.
std::map<EntityID, int64_t> openItemCounts(Database& database);
// By sort, id.
std::vector<Subtask> subtasks(Database& database, const EntityID& of);
// By id.
std::vector<Reminder> reminders(Database& database, const EntityID& of);
// Days off from `from` through `through`, by date (then id, so rows of one date come in a fixed order).
std::vector<DayOff> daysOff(Database& database, const LocalDate& from, const LocalDate& through);

}  // namespace Queries

}  // namespace tavlin

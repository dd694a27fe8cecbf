#pragma once

#include <QString>

#include "db/database.h"
#include "records/entity_id.h"
#include "records/reminder.h"
#include "records/subtask.h"
#include "replication/change_ledger.h"

namespace tavlin {

// The writes of an item's subtasks and reminders, each inside the caller's write transaction.
// The parent item is never looked up; ids and sort positions come from the caller.
namespace SubtaskWrites {
Subtask create(Database& database, const StoreClock& clock, const Subtask& subtask);
// The caller's subtask whole (it may move to another item; deleted true is written as an update).
Subtask update(Database& database, const StoreClock& clock, const Subtask& subtask);
Subtask setDone(Database& database, const StoreClock& clock, const EntityID& id, bool done);
Subtask rename(Database& database, const StoreClock& clock, const EntityID& id, const QString& title);
void remove(Database& database, const StoreClock& clock, const EntityID& id);
}  // namespace SubtaskWrites

namespace ReminderWrites {
Reminder create(Database& database, const StoreClock& clock, const Reminder& reminder);
Reminder update(Database& database, const StoreClock& clock, const Reminder& reminder);
// Leaves the local alert-status and snooze rows of the reminder as they are.
void remove(Database& database, const StoreClock& clock, const EntityID& id);
}  // namespace ReminderWrites

}  // namespace tavlin

/*
 * Writes subtasks and reminders by handing each call, with the caller's database and clock, to the
 * shared write forms or, for removals, to the change ledger; no transaction is opened here.
 */
#include "store/subtask_reminder_writes.h"

#include "store/write_forms.h"

namespace tavlin {

namespace SubtaskWrites {

Subtask create(Database& database, const StoreClock& clock, const Subtask& subtask) {
    return WriteForms::create(database, clock, subtask);
}

Subtask update(Database& database, const StoreClock& clock, const Subtask& subtask) {
    return WriteForms::update(database, clock, subtask);
}

// The lambda sets one field on the stored row, so a caller holding an older copy of the subtask
// cannot put back its old title, as passing that copy to `update` could.
Subtask setDone(Database& database, const StoreClock& clock, const EntityID& id, bool done) {
    return WriteForms::updateStored<Subtask>(database, clock, id.string(), [&](Subtask& s) { s.done = done; });
}

Subtask rename(Database& database, const StoreClock& clock, const EntityID& id, const QString& title) {
    return WriteForms::updateStored<Subtask>(database, clock, id.string(), [&](Subtask& s) { s.title = title; });
}

void remove(Database& database, const StoreClock& clock, const EntityID& id) {
    ChangeLedger::tombstoneRecord<Subtask>(database, clock, id);
}

}  // namespace SubtaskWrites

namespace ReminderWrites {

Reminder create(Database& database, const StoreClock& clock, const Reminder& reminder) {
    return WriteForms::create(database, clock, reminder);
}

Reminder update(Database& database, const StoreClock& clock, const Reminder& reminder) {
    return WriteForms::update(database, clock, reminder);
}

// Takes the id alone and goes through the ledger as a tombstone, not through an SQL delete here.
void remove(Database& database, const StoreClock& clock, const EntityID& id) {
    ChangeLedger::tombstoneRecord<Reminder>(database, clock, id);
}

}  // namespace ReminderWrites

}  // namespace tavlin

// Applying a batch of moves in one transaction: whole items with their series follow-up and their
// reminders, single occurrences through their exception row, and optionally a day marked off.
#include <QSet>

#include "records/reminder.h"
#include "replication/change_ledger.h"
#include "store/core_queries.h"
#include "store/occurrence_edits.h"
#include "store/tavlin_store.h"
#include "store/write_forms.h"

namespace tavlin {

namespace {

// An all-day timing starts when its date begins in the given calendar, so one date can give
// different instants in different time zones. A timing that is neither all-day nor at an instant
// has no start.
std::optional<Instant> startOf(const ItemTiming& timing, const Calendar& calendar) {
    if (const auto* day = timing.asAllDay()) return day->date.startOfDay(calendar);
    if (const auto* at = timing.asAt()) return at->instant;
    return std::nullopt;
}

// Absolute reminders follow their item's start by `interval`; offset reminders follow it by
// themselves. The item's snooze reminders belong to its old time and go, with their bookkeeping.
void shiftReminders(Database& database, const StoreClock& clock, const EntityID& itemId,
                    std::optional<double> interval) {
    // Snooze reminders sit among the item's other reminders and are told apart by this table, so
    // their ids are gathered before the loop that drops or shifts each one.
    QSet<QString> snoozed;
    database.forEachRow(QStringLiteral("SELECT reminder_id FROM snooze_reminder WHERE item_id = ?"), {itemId.string()},
                        [&](const Row& row) {
                            if (auto text = row.value(0).text()) snoozed.insert(*text);
                        });
    // An item that gains or loses its start has no interval, and a zero interval moves nothing; in
    // both cases the snoozes below are still dropped.
    const bool shifting = interval && *interval != 0;
    for (const Reminder& reminder : Queries::reminders(database, itemId)) {
        const auto* at = reminder.trigger.asAt();
        if (!at) continue;
        if (snoozed.contains(reminder.id.string())) {
            ChangeLedger::tombstoneRecord<Reminder>(database, clock, reminder.id);
        } else if (shifting) {
            Reminder moved = reminder;
            moved.trigger = ReminderTrigger::at(at->instant + *interval);
            WriteForms::writeIfChanged(database, clock, reminder, std::move(moved));
        }
    }
    if (!snoozed.isEmpty())
        database.execute(QStringLiteral("DELETE FROM snooze_reminder WHERE item_id = ?"), {itemId.string()});
}

}  // namespace

// Positive for a move to a later time, empty when either side has no start. Moving an all-day item
// to 09:30 on the following day gives 33.5 hours, if the clocks do not change in between.
std::optional<double> TavlinStore::startShift(const ItemTiming& from, const ItemTiming& to, const Calendar& calendar) {
    const std::optional<Instant> start = startOf(from, calendar);
    const std::optional<Instant> end = startOf(to, calendar);
    if (!start || !end) return std::nullopt;
    return *end - *start;
}

void TavlinStore::applyReschedules(const std::vector<Reschedule>& reschedules, const std::optional<LocalDate>& dayOff,
                                   const Calendar& calendar) const {
    write([&](Database& database) {
        for (const Reschedule& reschedule : reschedules) {
            // Read inside the loop, so a second move of the same item in one batch starts from
            // what the first one wrote.
            const Item before = WriteForms::live<Item>(database, reschedule.itemId.string());
            if (reschedule.original) {
                OccurrenceEdits::write(database, clock_, before.id, *reschedule.original,
                                       [&](OccurrenceException& row, bool) {
                                           row.moved = reschedule.timing;
                                           if (reschedule.durationMin) row.durationMin = reschedule.durationMin;
                                           // Moving an occurrence that was skipped brings it back.
                                           row.skipped = false;
                                       });
                continue;
            }
            Item candidate = before;
            candidate.timing = reschedule.timing;
            if (reschedule.durationMin) candidate.durationMin = reschedule.durationMin;
            if (!reschedule.timing.isNone()) candidate.inInbox = false;
            const Item after = WriteForms::writeIfChanged(database, clock_, before, candidate.normalized());
            followSeriesChange(database, before, after);
            // The shift is measured from the timing read before the write; measured from the
            // updated item it would be zero, and absolute reminders would stay at their old times.
            shiftReminders(database, clock_, before.id, startShift(before.timing, reschedule.timing, calendar));
        }
        if (dayOff) writeDayOff(database, *dayOff, true);
    });
}

}  // namespace tavlin

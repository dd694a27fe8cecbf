// Bringing a repeating item's occurrence exceptions in line with its rule and timing after an item
// write: re-keyed when only the start moved, filtered when the rule changed, dropped when the item
// no longer repeats. Runs inside the caller's write transaction, every row with its change.
#include <algorithm>

#include "replication/change_ledger.h"
#include "scheduling/recurrence.h"
#include "scheduling/rrule.h"
#include "store/occurrence_edits.h"
#include "store/occurrence_queries.h"
#include "store/tavlin_store.h"
#include "store/write_forms.h"

namespace tavlin {

namespace {

void softDelete(Database& database, const StoreClock& clock, const OccurrenceException& exception) {
    ChangeLedger::tombstoneRecord<OccurrenceException>(database, clock, exception.id);
}

// The moving exception's state carried to the row of its new key. A row that is live at that point
// holds an exception that stays or one that an earlier moving exception just wrote; rather than
// overwrite it, the two merge so that no completion, skip, move or duration is lost: flags combine,
// the later done instant is kept, and a move or duration of the moving exception wins over the row's.
void carry(OccurrenceException& row, const OccurrenceException& moving, bool rowIsLive) {
    if (!rowIsLive) {
        row.moved = moving.moved;
        row.durationMin = moving.durationMin;
        row.done = moving.done;
        row.doneAt = moving.doneAt;
        row.skipped = moving.skipped;
        return;
    }
    if (!moving.moved.isNone()) row.moved = moving.moved;
    if (moving.durationMin) row.durationMin = moving.durationMin;
    if (moving.done) {
        if (!row.done || !row.doneAt || (moving.doneAt && moving.doneAt->seconds > row.doneAt->seconds))
            row.doneAt = moving.doneAt;
        row.done = true;
    }
    row.skipped = row.skipped || moving.skipped;
}

}  // namespace

void TavlinStore::followSeriesChange(Database& database, const Item& before, const Item& after) const {
    if (!before.rrule) return;
    const std::vector<OccurrenceException> exceptions = OccurrenceQueries::exceptions(database, {after.id});
    if (exceptions.empty()) return;
    const bool sameRule = RRule::equivalent(before.rrule, after.rrule);
    if (sameRule && before.timing == after.timing) return;

    const std::optional<RRule> newRule = after.rrule ? RRule::fromString(*after.rrule) : std::nullopt;
    if (!after.rrule || after.timing.isNone() || !newRule || after.deleted) {
        for (const OccurrenceException& exception : exceptions) softDelete(database, clock_, exception);
        return;
    }

    if (!sameRule) {
        // Only exceptions that still name an occurrence of the new series stay; nothing is re-keyed.
        for (const OccurrenceException& exception : exceptions)
            if (!Recurrence::isOccurrence(exception.original, after, *newRule)) softDelete(database, clock_, exception);
        return;
    }

    struct Moving {
        OccurrenceException exception;
        std::optional<OccurrenceStart> key;
    };
    std::vector<Moving> moving;
    for (const OccurrenceException& exception : exceptions) {
        std::optional<OccurrenceStart> key = Recurrence::rekey(exception.original, before.timing, after.timing);
        if (key != exception.original) moving.push_back({exception, std::move(key)});
    }
    // Every old row goes first, so a new key equal to another moving exception's old key revives
    // that row instead of meeting it live.
    for (const Moving& entry : moving) softDelete(database, clock_, entry.exception);
    for (const Moving& entry : moving) {
        if (!entry.key) continue;
        const Item item = WriteForms::live<Item>(database, after.id.string());
        OccurrenceEdits::write(database, clock_, item.id, *entry.key, [&](OccurrenceException& row, bool fromLiveRow) {
            carry(row, entry.exception, fromLiveRow);
        });
    }
}

}  // namespace tavlin

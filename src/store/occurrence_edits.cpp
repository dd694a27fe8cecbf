// Done, move and skip of one occurrence of a repeating item, each through the occurrence's one row.
#include "store/occurrence_edits.h"

#include "replication/record_rows.h"
#include "store/tavlin_store.h"
#include "store/write_forms.h"

namespace tavlin {

OccurrenceException OccurrenceEdits::fresh(const EntityID& itemId, const OccurrenceStart& original) {
    return OccurrenceException(itemId, original, ItemTiming::none(), std::nullopt, false, std::nullopt, false,
                               Instant{}, false);
}

OccurrenceException OccurrenceEdits::write(Database& database, const StoreClock& clock, const EntityID& itemId,
                                           const OccurrenceStart& original, const Edit& edit) {
    // The id is computed from the item and the original start, so every edit of one occurrence
    // reaches the same row: skipping it and later moving it updates one row instead of adding a
    // second.
    const EntityID id = OccurrenceException::makeID(itemId, original);
    const std::optional<OccurrenceException> stored = WriteForms::stored<OccurrenceException>(database, id.string());
    if (!stored) {
        OccurrenceException candidate = fresh(itemId, original);
        edit(candidate, false);
        return WriteForms::create(database, clock, std::move(candidate));
    }
    const bool live = !stored->deleted;
    // The lookup also returns soft-deleted rows, hence this choice: a live row keeps what the edit
    // does not touch, while a deleted one restarts from fresh values.
    OccurrenceException candidate = live ? *stored : fresh(itemId, original);
    candidate.deleted = false;
    edit(candidate, live);
    // The comparison is with the stored row, not the fresh one, so a revived row differs at least
    // in its deleted flag even when the edit changes nothing else.
    return WriteForms::writeIfChanged(database, clock, *stored, std::move(candidate));
}

namespace {

// The occurrence edits of the store: the item must be live; neither its rule nor the original start
// is checked (the expansion ignores rows that match no occurrence).
OccurrenceException editOccurrence(const TavlinStore& store, const EntityID& itemId, const OccurrenceStart& original,
                                   const OccurrenceEdits::Edit& edit) {
    return store.write([&](Database& database) {
        // Called only for its check, in the same transaction as the write, so the item cannot be
        // deleted between the two.
        WriteForms::live<Item>(database, itemId.string());
        return OccurrenceEdits::write(database, store.clock(), itemId, original, edit);
    });
}

}  // namespace

OccurrenceException TavlinStore::setOccurrenceDone(const EntityID& itemId, const OccurrenceStart& original,
                                                   bool done) const {
    return editOccurrence(*this, itemId, original, [&](OccurrenceException& row, bool) {
        row.done = done;
        // The time follows the flag: reopening clears it, and marking a done occurrence done again
        // replaces the earlier time.
        row.doneAt = done ? std::optional<Instant>(clock_()) : std::nullopt;
    });
}

OccurrenceException TavlinStore::moveOccurrence(const EntityID& itemId, const OccurrenceStart& original,
                                                const ItemTiming& to, std::optional<int64_t> durationMin) const {
    return editOccurrence(*this, itemId, original, [&](OccurrenceException& row, bool) {
        row.moved = to;
        // Assigned even when empty, so a move without a duration drops the one an earlier move
        // set.
        row.durationMin = durationMin;
        // Moving a skipped occurrence brings it back; its done state stays as it was.
        row.skipped = false;
    });
}

OccurrenceException TavlinStore::skipOccurrence(const EntityID& itemId, const OccurrenceStart& original) const {
    // Sets only the flag, so an earlier move or done mark stays in the row.
    return editOccurrence(*this, itemId, original, [](OccurrenceException& row, bool) { row.skipped = true; });
}

}  // namespace tavlin

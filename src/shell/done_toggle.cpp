/*
 * Flips the done state of a plain entry through its status, and of one occurrence through the
 * exception row keyed by the entry and its original start; each write callback returns the new
 * state as the function's result.
 */
#include "shell/done_toggle.h"

#include "records/item.h"
#include "records/occurrence_exception.h"
#include "store/item_writes.h"
#include "store/occurrence_edits.h"
#include "store/tavlin_store.h"
#include "store/write_forms.h"

namespace tavlin::DoneToggle {

std::optional<bool> item(const TavlinStore& store, const EntityID& itemId) {
    return store.write([&](Database& database) -> std::optional<bool> {
        const std::optional<Item> stored = WriteForms::stored<Item>(database, itemId.string());
        if (!stored || stored->deleted) return std::nullopt;
        // Every status other than done counts as open, so such an item becomes done.
        const bool done = stored->status != ItemStatus::done;
        ItemWrites::setDone(database, store.clock(), itemId, done);
        return done;
    });
}

bool occurrence(const TavlinStore& store, const EntityID& itemId, const OccurrenceStart& original) {
    return store.write([&](Database& database) {
        // Called for its check alone: an item that is not live stops the toggle before anything is
        // written.
        WriteForms::live<Item>(database, itemId.string());
        const EntityID rowId = OccurrenceException::makeID(itemId, original);
        const std::optional<OccurrenceException> row =
            WriteForms::stored<OccurrenceException>(database, rowId.string());
        // A deleted row whose done flag is still set counts as open, so the toggle gives true.
        const bool done = !(row && !row->deleted && row->done);
        OccurrenceEdits::write(database, store.clock(), itemId, original, [&](OccurrenceException& candidate, bool) {
            // The time is cleared on reopening, so an open occurrence keeps no completion time.
            candidate.done = done;
            candidate.doneAt = done ? std::optional<Instant>(store.now()) : std::nullopt;
        });
        return done;
    });
}

}  // namespace tavlin::DoneToggle

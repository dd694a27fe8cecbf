/*
 * Deletes an item with its dependents and can bring the same set back. deleteItem gathers the ids
 * it tombstones into DeletedRecords, and restore takes such a set and walks the same kinds in the
 * same order. Neither opens a transaction, so undoing a half-finished run is up to the caller's.
 */
#include "store/item_deletion.h"

#include "records/attachment.h"
#include "records/item.h"
#include "records/occurrence_exception.h"
#include "records/reminder.h"
#include "records/subtask.h"
#include "store/write_forms.h"

namespace tavlin::ItemDeletion {

namespace {

// Tombstones every live record of R that names the item, by id, and returns their ids.
template <StoreRecord R>
std::vector<EntityID> tombstoneDependents(Database& database, const StoreClock& clock, const EntityID& itemId) {
    // Only live rows are picked, so a dependent deleted earlier on its own stays out of the
    // returned set. With subtask A live and B already deleted, only A is returned, and a later
    // restore leaves B deleted.
    const QString sql = QStringLiteral("SELECT id FROM \"%1\" WHERE item_id = ? AND deleted = 0 ORDER BY id")
                            .arg(RecordRows<R>::table());
    // All ids are read before the first tombstone, so no row changes while the query is still
    // running.
    const auto ids = database.fetchAll(sql, {itemId.string()},
                                       [](const Row& row) { return row.value(0).text().value_or(QString()); });
    std::vector<EntityID> deleted;
    for (const QString& id : ids) {
        ChangeLedger::tombstoneRecord<R>(database, clock, id);
        // An id that does not parse was stored by another writer; it is still tombstoned above.
        if (const auto parsed = EntityID::fromString(id)) deleted.push_back(*parsed);
    }
    return deleted;
}

template <StoreRecord R>
void reviveAll(Database& database, const StoreClock& clock, const std::vector<EntityID>& ids) {
    for (const auto& id : ids) WriteForms::revive<R>(database, clock, id.string());
}

}  // namespace

DeletedRecords deleteItem(Database& database, const StoreClock& clock, const EntityID& id) {
    // The item goes first: if it is missing or already deleted, this fails before a dependent is
    // touched.
    ChangeLedger::tombstoneRecord<Item>(database, clock, id);
    DeletedRecords records;
    records.items = {id};
    records.attachments = tombstoneDependents<Attachment>(database, clock, id);
    records.exceptions = tombstoneDependents<OccurrenceException>(database, clock, id);
    records.subtasks = tombstoneDependents<Subtask>(database, clock, id);
    records.reminders = tombstoneDependents<Reminder>(database, clock, id);
    return records;
}

void restore(Database& database, const StoreClock& clock, const DeletedRecords& records) {
    reviveAll<Item>(database, clock, records.items);
    reviveAll<Attachment>(database, clock, records.attachments);
    reviveAll<OccurrenceException>(database, clock, records.exceptions);
    reviveAll<Subtask>(database, clock, records.subtasks);
    reviveAll<Reminder>(database, clock, records.reminders);
}

}  // namespace tavlin::ItemDeletion

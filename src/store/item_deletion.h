#pragma once

#include "db/database.h"
#include "records/entity_id.h"
#include "replication/change_ledger.h"
#include "store/deleted_records.h"

namespace tavlin {

// Deleting an item with everything live that hangs on it, and turning such a set on again; each
// inside the caller's write transaction.
namespace ItemDeletion {

// Tombstones the item, then its live attachments, occurrence exceptions, subtasks and reminders,
// in that order (each kind by id), and returns exactly what it tombstoned.
DeletedRecords deleteItem(Database& database, const StoreClock& clock, const EntityID& id);
// Revives every named record (items, attachments, exceptions, subtasks, reminders, each in its
// order) with an update change; a live one is left alone, a missing one fails with notFound.
void restore(Database& database, const StoreClock& clock, const DeletedRecords& records);

}  // namespace ItemDeletion

}  // namespace tavlin

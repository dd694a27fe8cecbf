#pragma once

#include <functional>

#include "db/database.h"
#include "records/entity_id.h"
#include "records/occurrence_exception.h"
#include "records/occurrence_start.h"
#include "replication/change_ledger.h"

namespace tavlin {

// The one exception row of an occurrence and the only way it is written, inside the caller's write
// transaction. The row's id is OccurrenceException::makeID(itemId, original):
// - no row: a fresh row (not moved, no duration, open, not skipped) with the edit applied, inserted
//   with a create change;
// - a soft-deleted row: revived from fresh values with the edit applied (nothing of its former
//   contents survives), always written, with an update change;
// - a live row: the stored row with the edit applied, written with an update change only when its
//   replicated values differ.
// `edit` is told whether it starts from a live row. Returns the row as it stands after the call.
namespace OccurrenceEdits {

using Edit = std::function<void(OccurrenceException& candidate, bool fromLiveRow)>;

OccurrenceException write(Database& database, const StoreClock& clock, const EntityID& itemId,
                          const OccurrenceStart& original, const Edit& edit);

// The starting values of an occurrence's row.
OccurrenceException fresh(const EntityID& itemId, const OccurrenceStart& original);

}  // namespace OccurrenceEdits

}  // namespace tavlin

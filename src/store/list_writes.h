#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "db/database.h"
#include "records/entity_id.h"
#include "records/tavlin_list.h"
#include "replication/change_ledger.h"

namespace tavlin {

// The list writes, each inside the caller's write transaction.
namespace ListWrites {

TavlinList create(Database& database, const StoreClock& clock, const TavlinList& list);
// notFound("list", id) for a missing or deleted list; an unchanged list is returned as stored.
TavlinList update(Database& database, const StoreClock& clock, const TavlinList& list);
// Each list in the given order, as update; the first missing one fails them all.
void updateAll(Database& database, const StoreClock& clock, const std::vector<TavlinList>& lists);
// The stored live list changed by `change`; notFound("list", id) for a missing or deleted list.
TavlinList edit(Database& database, const StoreClock& clock, const EntityID& id,
                const std::function<void(TavlinList&)>& change);
// Each stored list takes the given sort, in the given order; the first missing one fails them all.
void setPositions(Database& database, const StoreClock& clock,
                  const std::vector<std::pair<EntityID, int64_t>>& positions);
// Tombstones the list, then takes every live item of it out of the list (normalized, so an open
// reminder or task without timing enters the inbox), each with its own update change.
void remove(Database& database, const StoreClock& clock, const EntityID& id);

}  // namespace ListWrites

}  // namespace tavlin

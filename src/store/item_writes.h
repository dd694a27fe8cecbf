#pragma once

#include <optional>

#include "db/database.h"
#include "records/entity_id.h"
#include "records/item.h"
#include "replication/change_ledger.h"

namespace tavlin {

// The item writes, each inside the caller's write transaction. Every candidate passes through
// Item::normalized() before the no-op test; a missing or deleted item fails with notFound("item", id).
namespace ItemWrites {

// An item as stored before a write and as stored after it (equal when nothing was written).
struct Change {
    Item before;
    Item after;
};

// The caller's item taken whole (createdAt and deleted included) as the candidate.
Change save(Database& database, const StoreClock& clock, const Item& item);
// The create form on the normalized item: stored live with updated_at from the clock.
Item create(Database& database, const StoreClock& clock, const Item& item);
// Done: status done with done_at from the clock (also when it was done already); not done: open,
// no done_at.
Item setDone(Database& database, const StoreClock& clock, const EntityID& id, bool done);
// Any list id is stored as given (it is not looked up); moving into a list leaves the inbox.
Item move(Database& database, const StoreClock& clock, const EntityID& id, const std::optional<EntityID>& toList);
Item setKind(Database& database, const StoreClock& clock, const EntityID& id, ItemKind kind);
Change setTiming(Database& database, const StoreClock& clock, const EntityID& id, const ItemTiming& timing,
                 std::optional<int64_t> durationMin);

}  // namespace ItemWrites

}  // namespace tavlin

#pragma once

#include <vector>

#include "db/database.h"
#include "records/entity_id.h"
#include "records/item.h"
#include "records/trigger_reminder.h"

namespace tavlin {

// A live trigger together with the live, open item it belongs to.
struct ActiveTrigger {
    TriggerReminder trigger;
    Item item;
    bool operator==(const ActiveTrigger&) const = default;
};

namespace Queries {

// The item's live triggers, by id.
std::vector<TriggerReminder> triggers(Database& database, const EntityID& itemId);
// Every live trigger whose item is live and open, by trigger id; several triggers of one item share
// it. Items are not read when there is no live trigger.
std::vector<ActiveTrigger> activeTriggers(Database& database);
// The newest trigger of each place name (letter case aside) that has coordinates and a name, deleted
// triggers included, newest first; at most `limit` of them.
std::vector<TriggerReminder> recentPlaces(Database& database, int64_t limit);

}  // namespace Queries

}  // namespace tavlin

#pragma once

#include <vector>

#include "db/database.h"
#include "records/entity_id.h"
#include "records/reminder_alert_status.h"

namespace tavlin {

// The local table `alert_status`: what became of each alert on this device. Never synchronised.
namespace AlertQueries {

// Every row, by reminder id, then occurrence key. A row whose occurrence key does not read is skipped
// (ReminderAlertStatus::fromStoredRow); any other unreadable row fails the read.
std::vector<ReminderAlertStatus> allStatuses(Database& database);
// The rows of one item, in the same order.
std::vector<ReminderAlertStatus> statuses(Database& database, const EntityID& itemId);
// The rows in a problem state (isProblem), in the same order: only those rows are read.
std::vector<ReminderAlertStatus> problems(Database& database);

}  // namespace AlertQueries

}  // namespace tavlin

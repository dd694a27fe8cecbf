#pragma once

#include <cstdint>

#include "db/database.h"
#include "records/instant.h"
#include "replication/sync_entity.h"

namespace tavlin {

// Turns the rows that exist when the replication tables are created into ledger state: a node id
// for this device, one stamped state per row of every synced table that exists, and the starting
// clock value. Runs inside the migration's transaction; writes no outbox row.
namespace LedgerSeeding {

inline constexpr std::int64_t legacyFloorMs = 946684800000;  // 2000-01-01T00:00:00.000Z

void seed(Database& database, Instant now);

// The wall milliseconds of the stamp given to an existing row: its updated_at, else its
// "created_at", when later than 2000-01-01; else 2000-01-01 itself.
std::int64_t legacyStampMs(const SyncEntity::Row& row);

}  // namespace LedgerSeeding

}  // namespace tavlin

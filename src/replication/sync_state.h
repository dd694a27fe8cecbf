#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "db/database.h"
#include "records/instant.h"
#include "replication/hlc.h"
#include "replication/record_state.h"

namespace tavlin {

// The stored replication state of every synced record (table sync_record). Each operation runs in
// the caller's transaction.
namespace SyncState {

std::optional<RecordState> load(Database& database, const QString& entity, const QString& id);
// Creates or replaces the row; "pinned" keeps its value (a new row takes 0).
void save(Database& database, const QString& entity, const QString& id, const RecordState& state);
// The same with the registers already written (encodeRegisterMap(state.fields)).
void save(Database& database, const QString& entity, const QString& id, const QByteArray& encodedFields,
          const DeletedRegister& deleted);

}  // namespace SyncState

// Small named facts of the local replica (table sync_meta): the clock node and last stamp among them.
namespace SyncMeta {

inline constexpr const char* nodeKey = "hlc_node";
inline constexpr const char* lastKey = "hlc_last";

std::optional<QString> get(Database& database, const QString& key);
void set(Database& database, const QString& key, const QString& value);

// Issues and stores the next stamp of this device at `now`. Fails with StoreError notFound
// ("sync_meta", "hlc_node") when the node is missing.
QString nextStamp(Database& database, Instant now);
// Moves the clock past the greatest of the given stamps (texts that do not parse are skipped).
void receive(Database& database, const QStringList& stamps, Instant now);

// The clock as stored: "hlc_last" when it parses; otherwise the greatest stamp found in sync_record,
// so a lost or damaged "hlc_last" never lets new stamps fall below stamps already issued; (0, 0)
// on a ledger with no stamp at all. The node is always this device's.
HLC storedClock(Database& database, const QString& node);

}  // namespace SyncMeta

}  // namespace tavlin

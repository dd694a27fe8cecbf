// Read-only views of the replication ledger, for inspection and tests.
#include "replication/sync_state.h"
#include "store/tavlin_store.h"

namespace tavlin {

std::int64_t TavlinStore::pinnedRecordCount() const {
    return read([](Database& db) -> std::int64_t {
        const auto count = db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM sync_record WHERE pinned = 1"));
        return count ? count->integer().value_or(0) : 0;
    });
}

std::optional<RecordState> TavlinStore::syncState(const QString& entity, const QString& id) const {
    return read([&](Database& db) { return SyncState::load(db, entity, id); });
}

}  // namespace tavlin

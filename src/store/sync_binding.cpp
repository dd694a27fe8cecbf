// Account binding, pull position and initial upload: the store side of every synchronisation start.
#include "replication/sync_state.h"
#include "replication/sync_wire.h"
#include "store/sync_meta_keys.h"
#include "store/sync_restart.h"
#include "store/tavlin_store.h"

namespace tavlin {

QString TavlinStore::nodeId() const {
    return read([](Database& db) {
        // The key is converted from Latin-1 for the lookup and again for the error, so the
        // exception names the very key that had no row.
        const std::optional<QString> node = SyncMeta::get(db, QString::fromLatin1(SyncMeta::nodeKey));
        if (!node) throw StoreError::notFound(QStringLiteral("sync_meta"), QString::fromLatin1(SyncMeta::nodeKey));
        return *node;
    });
}

std::int64_t TavlinStore::syncCursor() const {
    return read([](Database& db) -> std::int64_t {
        const std::optional<QString> user = SyncMeta::get(db, SyncMetaKeys::accountUserId);
        // The account and its cursor are read in one snapshot, so a concurrent rebind cannot pair
        // one account with another's position.
        if (!user) return 0;
        const QString text = SyncMeta::get(db, SyncMetaKeys::cursor(*user)).value_or(QStringLiteral("0"));
        return parseDecimalInt64(text).value_or(0);
    });
}

bool TavlinStore::initialUploadPending() const {
    // A missing row compares unequal to "1", so a store that was never bound, or whose upload has
    // finished and removed the row, reads as false.
    return read([](Database& db) { return SyncMeta::get(db, SyncMetaKeys::initialUploadPending) == u"1"; });
}

bool TavlinStore::bindAccount(const QString& userId) const {
    return write([&](Database& db) {
        // With no account bound the optional is empty and differs from any userId, so a first
        // binding goes on to the writes below.
        if (SyncMeta::get(db, SyncMetaKeys::accountUserId) == userId) return false;
        SyncMeta::set(db, SyncMetaKeys::accountUserId, userId);
        // Cursors are stored per account, so one from an earlier binding may still exist. Going
        // from A at 120 to B and back to A sets cursor.A from 120 to 0, and A's stream is pulled
        // from its start.
        SyncMeta::set(db, SyncMetaKeys::cursor(userId), QStringLiteral("0"));
        SyncMeta::set(db, SyncMetaKeys::initialUploadPending, QStringLiteral("1"));
        // The changes queued for the previous account are dropped: the initial upload offers the
        // whole current state instead.
        db.execute(QStringLiteral("DELETE FROM outbox"));
        db.execute(QStringLiteral("DELETE FROM uploaded_file"));
        db.execute(QStringLiteral("DELETE FROM initial_upload"));
        // Pinned records are queued here too; finishInitialUpload filters them out when it drains
        // the queue.
        db.execute(QStringLiteral(
            "INSERT INTO initial_upload (entity, entity_id) SELECT entity, entity_id FROM sync_record WHERE deleted = 0"));
        return true;
    });
}

void restartInitialUpload(const TavlinStore& store) {
    store.write([&](Database& db) {
        const std::optional<QString> user = SyncMeta::get(db, SyncMetaKeys::accountUserId);
        if (!user) return;
        SyncMeta::set(db, SyncMetaKeys::cursor(*user), QStringLiteral("0"));
        SyncMeta::set(db, SyncMetaKeys::initialUploadPending, QStringLiteral("1"));
        db.execute(QStringLiteral("DELETE FROM uploaded_file"));
        db.execute(QStringLiteral("DELETE FROM initial_upload"));
        db.execute(QStringLiteral(
            "INSERT INTO initial_upload (entity, entity_id) SELECT entity, entity_id FROM sync_record WHERE deleted = 0"));
    });
}

void TavlinStore::finishInitialUpload() const {
    write([&](Database& db) {
        // The flag goes in the same transaction that queues the changes, so a repeated call stops
        // here and offers nothing twice.
        if (SyncMeta::get(db, SyncMetaKeys::initialUploadPending) != u"1") return;
        struct Queued {
            QString entity;
            QString id;
        };
        // The left join keeps a queue row that has no sync_record row, since COALESCE reads its
        // pinned as 0; the state check in the loop then decides.
        const auto queued = db.fetchAll(
            QStringLiteral("SELECT u.entity, u.entity_id FROM initial_upload u\n"
                           "LEFT JOIN sync_record r ON r.entity = u.entity AND r.entity_id = u.entity_id\n"
                           "WHERE COALESCE(r.pinned, 0) = 0 ORDER BY u.rowid"),
            {}, [](const Row& row) {
                return Queued{row.value(0).text().value_or(QString()), row.value(1).text().value_or(QString())};
            });
        for (const Queued& entry : queued) {
            // The state is loaded now, not taken from when the record was queued: one deleted
            // since then is skipped, and one edited since then goes out with its current fields.
            const std::optional<RecordState> state = SyncState::load(db, entry.entity, entry.id);
            if (!state || state->deleted.value || state->fields.empty()) continue;
            // The registers keep their own stamps: this offers the state, it is not a new edit.
            OutboxEntry row;
            row.entity = entry.entity;
            row.entityId = entry.id;
            row.op = OutboxOp::Create;
            row.payload = TavlinJSON::encode(RecordChange(state->fields));
            row.createdAt = clock_();
            row.changeId = EntityID::generate(clock_()).string();
            row.insert(db);
        }
        // The whole queue is emptied, skipped and pinned entries included. If an insert above
        // throws, the rollback keeps both queue and flag, so the call can be repeated.
        db.execute(QStringLiteral("DELETE FROM initial_upload"));
        db.execute(QStringLiteral("DELETE FROM sync_meta WHERE key = ?"), {SyncMetaKeys::initialUploadPending});
    });
}

}  // namespace tavlin

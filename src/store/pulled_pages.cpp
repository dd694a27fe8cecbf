// Taking pulled pages into the local replica: merge, materialise or pin, follow-ups, clock, cursor.
#include <QDebug>

#include "records/entity_id.h"
#include "replication/merge.h"
#include "replication/sync_entity.h"
#include "replication/sync_state.h"
#include "store/sync_meta_keys.h"
#include "store/tavlin_store.h"

namespace tavlin {

namespace {

// The entities keyed by id take only the lowercase UUID text: a key in any other spelling would
// store the same record under a second key. Settings (keyed by their text) and entities this
// version does not know keep the key as the server sent it.
bool hasCanonicalKey(const RemoteRecord& record) {
    const SyncEntity* entity = SyncEntities::named(record.entity);
    if (!entity || entity->keyColumn != QLatin1String("id")) return !record.id.isEmpty();
    const std::optional<EntityID> id = EntityID::fromString(record.id);
    return id && id->string() == record.id;
}

std::optional<JSONValue> valueRegister(const std::optional<RecordState>& state) {
    if (!state) return std::nullopt;
    const auto found = state->fields.find(QStringLiteral("value"));
    if (found == state->fields.end()) return std::nullopt;
    return found->second.value;
}

}  // namespace

std::int64_t TavlinStore::applyPulled(const std::vector<RemoteRecord>& records, std::int64_t nextAfter,
                                      const QString& userId) const {
    return write([&](Database& db) -> std::int64_t {
        if (SyncMeta::get(db, SyncMetaKeys::accountUserId) != userId) return 0;
        const bool initialUpload = SyncMeta::get(db, SyncMetaKeys::initialUploadPending) == u"1";
        std::vector<const RemoteRecord*> accepted;
        QStringList stamps;
        for (const RemoteRecord& record : records) {
            if (!hasCanonicalKey(record)) {
                qWarning().noquote() << "sync: skipped a pulled" << record.entity
                                     << "record whose key is not canonical:" << record.id;
                continue;
            }
            accepted.push_back(&record);
            stamps += record.change().stamps();
        }
        // The clock moves past the page before any record is applied: the follow-ups (day
        // de-duplication, the birthdays list) record local changes, whose stamps must be newer than
        // the pulled registers they replace or they would lose their own merge.
        SyncMeta::receive(db, stamps, clock_());
        std::int64_t applied = 0;
        for (const RemoteRecord* record : accepted)
            if (applyRemote(db, *record, initialUpload)) ++applied;
        SyncMeta::set(db, SyncMetaKeys::cursor(userId), QString::number(qint64(nextAfter)));
        return applied;
    });
}

bool TavlinStore::applyRemote(Database& database, const RemoteRecord& record, bool initialUpload) const {
    const std::optional<RecordState> stored = SyncState::load(database, record.entity, record.id);
    const Merge::Result merged = Merge::apply(stored, record.change());

    const bool isBirthdays = record.entity == QLatin1String("setting") && record.id == birthdaysSettingKey();
    RecordState state = merged.state;
    if (isBirthdays && initialUpload && stored && stored->values() != record.state().values()) {
        // The account's choice replaces the one this device has not uploaded yet, whatever the stamps.
        database.execute(QStringLiteral("DELETE FROM initial_upload WHERE entity = ? AND entity_id = ?"),
                         {record.entity, record.id});
        state = record.state();
    } else if (!merged.changed) {
        return false;
    }

    SyncState::save(database, record.entity, record.id, state);
    const SyncEntity* entity = SyncEntities::named(record.entity);
    if (!entity) return true;  // an entity this version does not know lives only in the ledger

    const bool written = entity->materialize(database, record.id, state, clock_());
    database.execute(QStringLiteral("UPDATE sync_record SET pinned = ? WHERE entity = ? AND entity_id = ?"),
                     {written ? 0 : 1, record.entity, record.id});
    if (!written) return true;

    if (isBirthdays) followBirthdaysList(database, valueRegister(stored), valueRegister(state));
    if (!state.deleted.value &&
        (record.entity == QLatin1String("day_note") || record.entity == QLatin1String("day_off")))
        dedupeDay(database, record.entity, record.id);
    return true;
}

}  // namespace tavlin

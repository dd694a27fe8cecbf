#include "replication/change_ledger.h"

#include <stdexcept>

#include "replication/merge.h"
#include "replication/sync_entity.h"
#include "replication/sync_state.h"

namespace tavlin::ChangeLedger {

void recordValues(Database& database, const StoreClock& clock, const QString& entityName, const QString& key,
                  const JSONValue::Object& values, bool deleted, OutboxOp op) {
    const SyncEntity* entity = SyncEntities::named(entityName);
    if (!entity) throw std::logic_error("change recorded for an entity outside the sync catalogue");

    const std::optional<RecordState> stored = SyncState::load(database, entityName, key);
    const bool hasFields = stored && !stored->fields.empty();
    if (hasFields && !entity->decodes(key, *stored)) throw StoreError::unsupportedRecord(entityName, key);

    // A revival carries every field: a device that never received the record (its outbox was dropped
    // when the store was bound to an account) must be able to build it from this one change.
    const bool revival = stored && stored->deleted.value && !deleted;
    QSet<QString> changed;
    for (const auto& [name, value] : values) {
        if (hasFields && !revival) {
            const auto found = stored->fields.find(name);
            // Canonically equivalent texts (NFC and NFD) count as equal, and so does the register as the
            // row shows it (a pulled text without its control characters): showing a value is no change.
            if (found != stored->fields.end()) {
                const QString now = Merge::canonicalJSON(value);
                if (sameText(Merge::canonicalJSON(found->second.value), now)) continue;
                if (entity->texts.contains(name) &&
                    sameText(Merge::canonicalJSON(entity->shown(name, found->second.value)), now))
                    continue;
            }
        }
        changed.insert(name);
    }
    changed = entity->widen(changed);
    const bool deletionChanged = stored ? stored->deleted.value != deleted : deleted;
    if (changed.isEmpty() && !deletionChanged) return;

    const QString stamp = SyncMeta::nextStamp(database, clock());
    RecordChange change;
    for (const QString& name : changed) {
        const auto found = values.find(name);
        change.fields[name] = Register{found == values.end() ? JSONValue() : found->second, stamp};
    }
    if (deletionChanged) change.deleted = DeletedRegister{deleted, stamp};

    // The change's registers written once: with nothing stored they are also the merged state's
    // (the change then gives its fields up to the merged state: its payload is encoded first).
    const QByteArray changeFields = encodeRegisterMap(change.fields);
    QByteArray payload = change.encoded(changeFields);
    const RecordState merged = Merge::apply(stored, std::move(change)).state;
    SyncState::save(database, entityName, key, stored ? encodeRegisterMap(merged.fields) : changeFields,
                    merged.deleted);

    OutboxEntry entry;
    entry.entity = entityName;
    entry.entityId = key;
    entry.op = op;
    entry.payload = std::move(payload);
    entry.createdAt = clock();
    entry.changeId = EntityID::generate(clock()).string();
    entry.insert(database);
}

}  // namespace tavlin::ChangeLedger

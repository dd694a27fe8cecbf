/*
 * Gives existing rows their first ledger state. seed makes and stores a node id, stamps each row
 * with the time legacyStampMs finds for it, saves the resulting states, and stores the latest
 * stamp as the clock's starting point. The node id has to come first because it is part of every
 * stamp written.
 */
#include "replication/ledger_seeding.h"

#include <QRandomGenerator>
#include <QUuid>

#include "records/iso8601.h"
#include "records/json.h"
#include "replication/hlc.h"
#include "replication/record_state.h"
#include "replication/sync_state.h"

namespace tavlin::LedgerSeeding {

namespace {

std::optional<std::int64_t> presentMillis(Instant instant) {
    const std::int64_t ms = HLC::physicalMillis(instant);
    // The floor itself counts as absent, so the caller moves on to its next source.
    if (ms <= legacyFloorMs) return std::nullopt;
    return ms;
}

QString newNodeId() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QByteArray bytes(reinterpret_cast<const char*>(words), sizeof words);
    bytes[6] = char((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = char((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces).toLower();
}

}  // namespace

std::int64_t legacyStampMs(const SyncEntity::Row& row) {
    if (const auto ms = presentMillis(row.updatedAt)) return *ms;
    if (row.values.empty()) return legacyFloorMs;
    const auto created = row.values.find(QStringLiteral("created_at"));
    if (created != row.values.end()) {
        // Only a created_at text with a fraction point is used; one without it falls through to
        // the floor.
        if (const QString* text = created->second.asString(); text && text->contains(QLatin1Char('.'))) {
            if (const auto instant = ISO8601::parse(*text, ISO8601::Fraction::allowed)) {
                if (const auto ms = presentMillis(*instant)) return *ms;
            }
        }
    }
    return legacyFloorMs;
}

void seed(Database& database, Instant now) {
    const QString node = newNodeId();
    SyncMeta::set(database, QLatin1String(SyncMeta::nodeKey), node);

    HLC last = HLC::initial(node, now);
    for (const SyncEntity& entity : SyncEntities::all()) {
        if (!database.tableExists(entity.tableName)) continue;
        for (const SyncEntity::Row& row : entity.allRows(database)) {
            const HLC stamp{legacyStampMs(row), 0, node};
            const QString text = stamp.description();
            // A row may be dated later than now. The stored clock must not start behind it, or the
            // next local change could lose to the seeded value.
            if (last < stamp) last = stamp;
            RecordState state;
            for (const auto& [name, value] : row.values) state.fields.emplace(name, Register{value, text});
            // Shares the fields' stamp. Merge revives a record only for a strictly newer field, so
            // a deleted row stays deleted.
            state.deleted = DeletedRegister{row.deleted, text};
            SyncState::save(database, entity.name, row.key, state);
        }
    }
    SyncMeta::set(database, QLatin1String(SyncMeta::lastKey), last.description());
}

}  // namespace tavlin::LedgerSeeding

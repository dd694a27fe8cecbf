/*
 * Stores one row of registers and a deletion flag per record, and named text values that hold the
 * local clock. A local change takes its stamp from nextStamp, while stamps handed in go through
 * receive; both start from the stored last stamp, or from the greatest one in sync_record when
 * that is missing or does not parse. Reading and writing the clock are separate statements and no
 * transaction is opened here, so the caller must keep two clock updates from interleaving.
 */
#include "replication/sync_state.h"

#include "db/store_error.h"
#include "records/json.h"

namespace tavlin {

namespace SyncState {

std::optional<RecordState> load(Database& database, const QString& entity, const QString& id) {
    struct Stored {
        QString fields;
        bool deleted;
        QString deletedHlc;
    };
    // The columns are copied out inside the row callback and the JSON is decoded only after the
    // query has returned. NULL columns read as empty text or false, so nullopt comes only from a
    // missing row.
    const auto row = database.fetchOne(
        QStringLiteral("SELECT fields, deleted, deleted_hlc FROM sync_record WHERE entity = ? AND entity_id = ?"),
        {entity, id}, [](const Row& row) {
            return Stored{row.value(0).text().value_or(QString()), row.value(1).integer().value_or(0) != 0,
                          row.value(2).text().value_or(QString())};
        });
    if (!row) return std::nullopt;
    return RecordState{registerMapFromJSON(TavlinJSON::read(row->fields.toUtf8())),
                       DeletedRegister{row->deleted, row->deletedHlc}};
}

void save(Database& database, const QString& entity, const QString& id, const RecordState& state) {
    save(database, entity, id, encodeRegisterMap(state.fields), state.deleted);
}

void save(Database& database, const QString& entity, const QString& id, const QByteArray& encodedFields,
          const DeletedRegister& deleted) {
    // The given registers replace the stored ones whole, with no comparison of stamps, so any
    // merge has to be done before the call.
    database.execute(
        QStringLiteral(
            "INSERT INTO sync_record (entity, entity_id, fields, deleted, deleted_hlc) VALUES (?, ?, ?, ?, ?)\n"
            "ON CONFLICT (entity, entity_id) DO UPDATE SET fields = excluded.fields, deleted = excluded.deleted,\n"
            "  deleted_hlc = excluded.deleted_hlc"),
        {entity, id, DatabaseValue::utf8(encodedFields), deleted.value, deleted.hlc});
}

}  // namespace SyncState

namespace SyncMeta {

// Tells a missing row (nullopt) from a stored value without text, which comes back as an empty
// string.
std::optional<QString> get(Database& database, const QString& key) {
    const auto value = database.fetchValue(QStringLiteral("SELECT value FROM sync_meta WHERE key = ?"), {key});
    if (!value) return std::nullopt;
    return value->text().value_or(QString());
}

void set(Database& database, const QString& key, const QString& value) {
    database.execute(QStringLiteral("INSERT INTO sync_meta (key, value) VALUES (?, ?) "
                                    "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                     {key, value});
}

namespace {

QString requireNode(Database& database) {
    const auto node = get(database, QLatin1String(nodeKey));
    if (!node) throw StoreError::notFound(QStringLiteral("sync_meta"), QLatin1String(nodeKey));
    return *node;
}

}  // namespace

HLC storedClock(Database& database, const QString& node) {
    if (const auto last = get(database, QLatin1String(lastKey))) {
        // Only the time and counter come from the stored stamp; the node is the caller's, even if
        // the text names another.
        if (const auto parsed = HLC::fromString(*last)) return HLC{parsed->wallMs, parsed->counter, node};
    }
    // Every merged state's deleted register carries its record's greatest stamp, so the greatest
    // deleted_hlc that parses is the greatest stamp this ledger holds.
    std::optional<HLC> greatest;
    // Takes text order for clock order: the first row from the top that parses is kept, and texts
    // above it that do not parse are passed over.
    database.forEachRow(QStringLiteral("SELECT DISTINCT deleted_hlc FROM sync_record ORDER BY deleted_hlc DESC"), {},
                        [&](const Row& row) {
                            if (greatest) return;
                            if (const auto text = row.value(0).text()) greatest = HLC::fromString(*text);
                        });
    if (greatest) return HLC{greatest->wallMs, greatest->counter, node};
    return HLC{0, 0, node};
}

QString nextStamp(Database& database, Instant now) {
    // The node and the last stamp in one step: every change recorded asks for both. A value is never
    // NULL (NOT NULL column), so NULL stands for a missing row.
    std::optional<QString> node, last;
    // The outer SELECT has no FROM, so it gives exactly one row even when both keys are missing.
    database.forEachRow(QStringLiteral("SELECT (SELECT value FROM sync_meta WHERE key = ?), "
                                       "(SELECT value FROM sync_meta WHERE key = ?)"),
                        {QString::fromLatin1(nodeKey), QString::fromLatin1(lastKey)}, [&](const Row& row) {
                            const DatabaseValue nodeValue = row.value(0), lastValue = row.value(1);
                            if (!nodeValue.isNull()) node = nodeValue.text().value_or(QString());
                            if (!lastValue.isNull()) last = lastValue.text().value_or(QString());
                        });
    if (!node) throw StoreError::notFound(QStringLiteral("sync_meta"), QLatin1String(nodeKey));
    const std::optional<HLC> parsed = last ? HLC::fromString(*last) : std::nullopt;
    const HLC clock = parsed ? HLC{parsed->wallMs, parsed->counter, *node} : storedClock(database, *node);
    const QString stamp = clock.tick(now).description();
    // Tests whether the row exists, not whether its text parsed, so a value that does not parse is
    // overwritten by the UPDATE.
    if (last) {
        // The row is there (just read): a plain update, without the insert attempt of set().
        database.execute(QStringLiteral("UPDATE sync_meta SET value = ? WHERE key = ?"),
                         {stamp, QString::fromLatin1(lastKey)});
    } else {
        set(database, QLatin1String(lastKey), stamp);
    }
    return stamp;
}

void receive(Database& database, const QStringList& stamps, Instant now) {
    std::optional<HLC> greatest;
    for (const QString& text : stamps) {
        const auto stamp = HLC::fromString(text);
        if (stamp && (!greatest || *greatest < *stamp)) greatest = stamp;
    }
    // Returns before the node is looked up, so a list without a parsable stamp does not raise
    // notFound.
    if (!greatest) return;
    const QString node = requireNode(database);
    const HLC local = storedClock(database, node);
    // Writes nothing when the local clock is equal or ahead: with local time 1000 and a greatest
    // stamp at 900, hlc_last stays as it is.
    if (local < *greatest) set(database, QLatin1String(lastKey), local.receive(*greatest, now).description());
}

}  // namespace SyncMeta

}  // namespace tavlin

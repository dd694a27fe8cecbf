/*
 * Converts outbox entries to and from database rows. insert writes the fields and takes over the
 * row id; fetchAll reads the table in id order and passes each row to fromRow, which checks column
 * by column and throws on the first value it can't use. The payload stays as JSON text on the way,
 * and is decoded only when change is called.
 */
#include "replication/outbox_entry.h"

#include "db/database_error.h"
#include "records/iso8601.h"
#include "records/json.h"
#include "replication/record_state.h"
#include "replication/row_coding.h"

namespace tavlin {

QString toText(OutboxOp op) {
    switch (op) {
        case OutboxOp::Create:
            return QStringLiteral("create");
        case OutboxOp::Update:
            return QStringLiteral("update");
        case OutboxOp::Delete:
            return QStringLiteral("delete");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

std::optional<OutboxOp> outboxOpFromText(const QString& text) {
    // Compares with toText's own words, so writing and reading can't disagree. A new op must be
    // added to this list as well as to the switch, or its rows will fail to load.
    for (OutboxOp op : {OutboxOp::Create, OutboxOp::Update, OutboxOp::Delete})
        if (toText(op) == text) return op;
    return std::nullopt;
}

RecordChange OutboxEntry::change() const {
    return TavlinJSON::decode<RecordChange>(payload);
}

void OutboxEntry::insert(Database& database) {
    // The order must match the column lists of both statements below, as the values are bound by
    // position.
    Arguments arguments{
        entity,   entityId, toText(op), DatabaseValue::utf8(payload), RowCoding::columnInstant(createdAt),
        changeId, failed};
    if (id) {
        database.execute(
            QStringLiteral("INSERT INTO outbox (id, entity, entity_id, op, payload, created_at, change_id, "
                           "failed) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            [&] {
                // The id goes in front because this statement names it first.
                Arguments withId{qint64(*id)};
                withId.insert(withId.end(), arguments.begin(), arguments.end());
                return withId;
            }());
    } else {
        database.execute(
            QStringLiteral("INSERT INTO outbox (entity, entity_id, op, payload, created_at, change_id, failed) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?)"),
            arguments);
    }
    // Must directly follow the insert: SQLite reports the connection's latest row id, so another
    // insert in between would replace it.
    id = database.lastInsertRowId();
}

namespace {

QString requiredText(const Row& row, const char* column) {
    const QString name = QString::fromLatin1(column);
    const auto value = row.value(name);
    // A missing column, a null and a value of another type all end in the same error, which tells
    // them apart by its description.
    if (!value || !value->text())
        throw ValueMismatchError(QStringLiteral("String"), name,
                                 value ? value->description() : QStringLiteral("no column"));
    return *value->text();
}

}  // namespace

OutboxEntry OutboxEntry::fromRow(const Row& row) {
    OutboxEntry entry;
    // A missing or null id leaves the entry without one, while an id that is not an integer
    // throws.
    if (const auto id = row.value(QStringLiteral("id")); id && !id->isNull()) {
        if (!id->integer()) throw ValueMismatchError(QStringLiteral("Int64"), QStringLiteral("id"), id->description());
        entry.id = *id->integer();
    }
    entry.entity = requiredText(row, "entity");
    entry.entityId = requiredText(row, "entity_id");
    const QString opText = requiredText(row, "op");
    const auto op = outboxOpFromText(opText);
    // The quoted text goes into the error so that the bad row can be found.
    if (!op)
        throw ValueMismatchError(QStringLiteral("OutboxOp"), QStringLiteral("op"),
                                 QLatin1Char('\'') + opText + QLatin1Char('\''));
    entry.op = *op;
    entry.payload = requiredText(row, "payload").toUtf8();
    const QString created = requiredText(row, "created_at");
    // The column text is first turned into ISO form and then parsed; a failure in either step
    // leaves instant empty and throws below.
    const auto iso = RowCoding::isoDateText(created);
    const auto instant = iso ? ISO8601::parse(*iso, ISO8601::Fraction::allowed) : std::nullopt;
    if (!instant)
        throw ValueMismatchError(QStringLiteral("Date"), QStringLiteral("created_at"),
                                 QLatin1Char('\'') + created + QLatin1Char('\''));
    entry.createdAt = *instant;
    entry.changeId = requiredText(row, "change_id");
    // Null means the entry is still pending, so it must stay distinct from a text.
    if (const auto failed = row.value(QStringLiteral("failed")); failed && !failed->isNull()) {
        if (!failed->text())
            throw ValueMismatchError(QStringLiteral("String"), QStringLiteral("failed"), failed->description());
        entry.failed = *failed->text();
    }
    return entry;
}

std::vector<OutboxEntry> OutboxEntry::fetchAll(Database& database) {
    return database.fetchAll(QStringLiteral("SELECT * FROM outbox ORDER BY id"), {},
                             [](const Row& row) { return fromRow(row); });
}

}  // namespace tavlin

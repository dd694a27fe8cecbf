/*
 * Turns database rows into JSON objects or finished records, and values back into column form. The
 * general path goes by column forms: columns() looks them up, read() builds a JSON object from a
 * row and write() converts one JSON value. Items, occurrence exceptions, reminders and alert
 * statuses also have direct readers: a layout function first checks the table and the row against
 * a fixed column list, and the read function then takes values by position. A row they cannot take
 * yields an empty optional, so the caller can use another path. Column lists, enums and item
 * statements share one order and must change together.
 */
#include "replication/row_coding.h"

#include "db/database_error.h"
#include "records/decoding_error.h"
#include "records/enum_text.h"
#include "records/iso8601.h"
#include "records/json.h"

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <unordered_map>

namespace tavlin {

namespace {

// The setting's value column is tested first, since this form does not follow from a declared
// type. The rest goes by the upper-cased type: BOOLEAN and DATETIME must match whole, while INT
// may sit anywhere, so "bigint" gives Integer. A type that matches nothing, such as VARCHAR(20),
// is Text.
ColumnInfo::Form formOf(const QString& table, const QString& column, const QString& declared) {
    // The one JSON-valued column of the record tables: a setting's value.
    if (table == QLatin1String("setting") && column == QLatin1String("value")) return ColumnInfo::Form::Json;
    const QString type = declared.toUpper();
    if (type == QLatin1String("BOOLEAN")) return ColumnInfo::Form::Boolean;
    if (type == QLatin1String("DATETIME")) return ColumnInfo::Form::DateTime;
    if (type.contains(QLatin1String("INT"))) return ColumnInfo::Form::Integer;
    if (type == QLatin1String("REAL") || type == QLatin1String("DOUBLE") || type == QLatin1String("FLOAT"))
        return ColumnInfo::Form::Real;
    return ColumnInfo::Form::Text;
}

[[noreturn]] void mismatch(const char* type, const QString& column, const DatabaseValue& value) {
    throw ValueMismatchError(QString::fromLatin1(type), column, value.description());
}

std::optional<QString> textOf(const DatabaseValue& value) {
    if (auto text = value.text()) return text;
    if (auto blob = value.blob()) {
        const QString text = QString::fromUtf8(*blob);
        // A byte that is not UTF-8 decodes to the replacement character, which encodes back to
        // three other bytes, so the comparison fails and the blob is not taken for text.
        if (text.toUtf8() == *blob) return text;  // valid UTF-8 only
    }
    return std::nullopt;
}

// The column lists of one connection's tables, kept with the connection.
struct ColumnCache {
    struct Entry {
        qint64 version = -1;
        std::vector<ColumnInfo> columns;
    };
    std::unordered_map<QString, Entry> tables;
};

}  // namespace

namespace RowCoding {

std::vector<ColumnInfo> columns(Database& database, const QString& table) {
    // Looked up once per connection, table and schema version: every record write and read asks.
    const qint64 version = database.fetchValue(QStringLiteral("PRAGMA schema_version"))->integer().value_or(-1);
    ColumnCache& cache = database.connectionData<ColumnCache>();
    const auto found = cache.tables.find(table);
    // The schema version moves on with each change to the schema, so after an added column the
    // stored entry no longer matches and the table is read again. The caller gets a copy of the
    // list, which later lookups cannot alter.
    if (found != cache.tables.end() && found->second.version == version) return found->second.columns;
    auto columns =
        database.fetchAll(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {table}, [&](const Row& row) {
            const QString name = row.value(0).text().value_or(QString());
            return ColumnInfo{name, formOf(table, name, row.value(1).text().value_or(QString()))};
        });
    cache.tables[table] = ColumnCache::Entry{version, columns};
    return columns;
}

std::optional<QString> isoDateText(const QString& column) {
    // Accepts the forms the access layer writes and reads: a blank or "T" between date and time,
    // seconds and fraction optional, an optional trailing "Z".
    QString text = column;
    if (text.endsWith(QLatin1Char('Z'))) text.chop(1);
    // The shortest form, "2025-01-31 08:05", has 16 characters; testing the length first also
    // makes sure that position 10 exists.
    if (text.size() < 16 || (text[10] != QLatin1Char(' ') && text[10] != QLatin1Char('T'))) return std::nullopt;
    text[10] = QLatin1Char('T');
    // Adds seconds only to a text that ends at the minute: "2025-01-31 08:05" becomes
    // "2025-01-31T08:05:00Z". A text of another length goes to the parser as it stands.
    if (text.size() == 16) text.append(QLatin1String(":00"));
    text.append(QLatin1Char('Z'));
    if (!ISO8601::parse(text, ISO8601::Fraction::allowed)) return std::nullopt;
    return text;
}

// The way back from isoDateText: "2025-01-31T08:05:09.250Z" becomes "2025-01-31 08:05:09.250".
// Unlike that function it writes the parsed instant anew instead of keeping the digits it was
// given. Nothing comes back for a text that does not parse or an instant that has no ISO text.
std::optional<QString> columnDateText(const QString& iso) {
    const auto instant = ISO8601::parse(iso, ISO8601::Fraction::allowed);
    if (!instant) return std::nullopt;
    auto text = ISO8601::format(*instant, true);
    if (!text) return std::nullopt;
    text->chop(1);  // "Z"
    (*text)[10] = QLatin1Char(' ');
    return text;
}

QJsonObject read(const Row& row, const std::vector<ColumnInfo>& columns) {
    QJsonObject object;
    for (const auto& column : columns) {
        const auto stored = row.value(column.name);
        // A column the row lacks and a stored NULL both become JSON null, so the object holds a
        // key for each listed column. Columns of the row outside the list are not looked at.
        if (!stored || stored->isNull()) {
            object.insert(column.name, QJsonValue(QJsonValue::Null));
            continue;
        }
        const DatabaseValue& value = *stored;
        switch (column.form) {
            case ColumnInfo::Form::Boolean: {
                const auto number = value.integer();
                if (!number) mismatch("Bool", column.name, value);
                object.insert(column.name, *number != 0);
                break;
            }
            case ColumnInfo::Form::DateTime: {
                const auto text = textOf(value);
                const auto iso = text ? isoDateText(*text) : std::nullopt;
                if (!iso) mismatch("Date", column.name, value);
                object.insert(column.name, *iso);
                break;
            }
            case ColumnInfo::Form::Json: {
                const auto text = textOf(value);
                if (!text) mismatch("JSONValue", column.name, value);
                try {
                    object.insert(column.name, TavlinJSON::read(text->toUtf8()));
                } catch (const DecodingError&) {
                    mismatch("JSONValue", column.name, value);
                }
                break;
            }
            case ColumnInfo::Form::Integer:
            case ColumnInfo::Form::Real:
                // Integers are tried first and go in as qint64, which QJsonValue keeps exactly; as
                // a double, a number past 2^53 could lose its last digits.
                if (const auto integer = value.integer()) {
                    object.insert(column.name, static_cast<qint64>(*integer));
                } else if (const auto real = value.real()) {
                    object.insert(column.name, *real);
                } else if (const auto text = textOf(value)) {
                    object.insert(column.name, *text);  // the record's decoder reports the wrong kind
                } else {
                    mismatch("Number", column.name, value);
                }
                break;
            case ColumnInfo::Form::Text:
                if (const auto text = textOf(value)) {
                    object.insert(column.name, *text);
                } else if (const auto integer = value.integer()) {
                    object.insert(column.name, static_cast<qint64>(*integer));
                } else if (const auto real = value.real()) {
                    object.insert(column.name, *real);
                } else {
                    mismatch("String", column.name, value);
                }
                break;
        }
    }
    return object;
}

// The counterpart of read(), for one value. In a JSON column a JSON null is stored as the text
// "null", and only an undefined value, such as a key missing from the object, becomes NULL; in
// other columns both become NULL.
DatabaseValue write(const QJsonValue& value, const ColumnInfo& column) {
    if (column.form == ColumnInfo::Form::Json) {
        if (value.isUndefined()) return DatabaseValue::null();
        return QString::fromUtf8(TavlinJSON::write(value));
    }
    switch (value.type()) {
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            return DatabaseValue::null();
        case QJsonValue::Bool:
            return DatabaseValue(value.toBool());
        case QJsonValue::Double: {
            const double number = value.toDouble();
            // 2^63 is about 9.223e18, so staying under 9.2e18 keeps the cast to qint64 in range,
            // and isfinite keeps NaN and infinities out of it. 15.0 is stored as the integer 15,
            // except in a Real column, where it stays 15.0.
            const bool whole = std::isfinite(number) && std::trunc(number) == number && std::abs(number) < 9.2e18;
            if (whole && column.form != ColumnInfo::Form::Real) return DatabaseValue(static_cast<qint64>(number));
            return DatabaseValue(number);
        }
        case QJsonValue::String: {
            const QString text = value.toString();
            if (column.form == ColumnInfo::Form::DateTime) {
                if (const auto stored = columnDateText(text)) return *stored;
            }
            return text;
        }
        case QJsonValue::Array:
        case QJsonValue::Object:
            return QString::fromUtf8(TavlinJSON::write(value));
    }
    return DatabaseValue::null();
}

namespace {

// The item table's columns in table order, with the forms its declared types give.
struct ItemColumn {
    QLatin1String name;
    ColumnInfo::Form form;
};
using F = ColumnInfo::Form;
// Position in this list is the link between the table, ItemIndex and the two item statements. If
// the real table differs in a name, a form or the order, itemColumns() answers false and
// RecordRows handles items by way of JSON.
const ItemColumn kItemColumns[] = {
    {QLatin1String("id"), F::Text},
    {QLatin1String("list_id"), F::Text},
    {QLatin1String("kind"), F::Text},
    {QLatin1String("title"), F::Text},
    {QLatin1String("body"), F::Text},
    {QLatin1String("status"), F::Text},
    {QLatin1String("done_at"), F::DateTime},
    {QLatin1String("in_inbox"), F::Boolean},
    {QLatin1String("start_at"), F::DateTime},
    {QLatin1String("tz"), F::Text},
    {QLatin1String("date"), F::Text},
    {QLatin1String("duration_min"), F::Integer},
    {QLatin1String("rrule"), F::Text},
    {QLatin1String("important"), F::Boolean},
    {QLatin1String("sort"), F::Integer},
    {QLatin1String("created_at"), F::DateTime},
    {QLatin1String("updated_at"), F::DateTime},
    {QLatin1String("deleted"), F::Boolean},
};
enum ItemIndex {
    iId,
    iListId,
    iKind,
    iTitle,
    iBody,
    iStatus,
    iDoneAt,
    iInInbox,
    iStartAt,
    iTz,
    iDate,
    iDurationMin,
    iRrule,
    iImportant,
    iSort,
    iCreatedAt,
    iUpdatedAt,
    iDeleted,
    iCount
};
// This compares only the counts; that both lists name the columns in the same order has to be kept
// by hand.
static_assert(std::size(kItemColumns) == iCount);

// Each reader answers false for a value the JSON path would read differently or reject.
struct Fast {
    // Stays false once cleared. A reader that fails hands back an empty or default value so that
    // reading can go on, which means the record may be used only after this has been checked.
    bool ok = true;

    std::optional<QString> optionalText(const DatabaseValue& value) {
        if (value.isNull()) return std::nullopt;
        auto text = value.text();
        if (!text) ok = false;
        return text;
    }
    QString text(const DatabaseValue& value) {
        auto text = value.text();
        if (!text) {
            ok = false;
            return {};
        }
        return std::move(*text);
    }
    bool boolean(const DatabaseValue& value) {
        const auto number = value.integer();
        if (!number) ok = false;
        return number && *number != 0;
    }
    std::optional<qint64> optionalInteger(const DatabaseValue& value) {
        if (value.isNull()) return std::nullopt;
        auto number = value.integer();
        if (!number) ok = false;
        return number;
    }
    std::optional<Instant> optionalInstant(const DatabaseValue& value) {
        if (value.isNull()) return std::nullopt;
        const auto stored = value.text();
        std::optional<Instant> instant;
        // The length alone does not settle the form: "2025-01-31 08:05:09.25Z" also has 23
        // characters, and adding a "Z" would double it. Such a text goes through isoDateText,
        // which takes the "Z" off first.
        if (stored && stored->size() == 23 && stored->at(10) == QLatin1Char(' ') &&
            stored->back() != QLatin1Char('Z')) {
            // The form the store writes, "2025-01-31 08:05:09.250": read as its ISO text without
            // building that text on the heap.
            char16_t iso[24];
            for (int i = 0; i < 23; ++i) iso[i] = stored->at(i).unicode();
            iso[10] = u'T';
            iso[23] = u'Z';
            instant = ISO8601::parse(QStringView(iso, 24), ISO8601::Fraction::allowed);
        } else {
            const auto text = stored ? isoDateText(*stored) : std::nullopt;
            instant = text ? ISO8601::parse(*text, ISO8601::Fraction::allowed) : std::nullopt;
        }
        if (!instant) ok = false;
        return instant;
    }
    // A timing stored as date, start and zone columns; absent for one that does not read.
    std::optional<ItemTiming> timing(const DatabaseValue& date, const DatabaseValue& start, const DatabaseValue& zone) {
        std::optional<LocalDate> day;
        if (const auto text = optionalText(date)) {
            day = LocalDate::fromString(*text);
            if (!day) ok = false;
        }
        const auto startAt = optionalInstant(start);
        const auto timeZone = optionalText(zone);
        // ok covers whatever was read before as well, so a failure in an earlier column also
        // yields no timing. That changes nothing for the callers, which give the row up in both
        // cases.
        auto result = ok ? ItemTiming::fromParts(day, startAt, timeZone) : std::nullopt;
        if (!result) ok = false;
        return result;
    }
    Instant instant(const DatabaseValue& value) {
        // A NULL comes back absent without clearing ok, so it is refused here: this reader is for
        // columns that must be set.
        const auto instant = optionalInstant(value);
        if (!instant) ok = false;
        return instant.value_or(Instant{});
    }
    std::optional<EntityID> optionalID(const DatabaseValue& value) {
        const auto stored = optionalText(value);
        if (!stored) return std::nullopt;
        auto id = EntityID::fromString(*stored);
        if (!id) ok = false;
        return id;
    }
    template <class E>
    E enumeration(const DatabaseValue& value) {
        const auto parsed = fromText<E>(text(value));
        if (!parsed) {
            ok = false;
            return E{};
        }
        return *parsed;
    }
};

}  // namespace

namespace {

// Demands the same columns, forms and order, since values and statements are addressed by
// position. One added, renamed or moved column makes this false.
bool itemColumns(const std::vector<ColumnInfo>& columns) {
    if (columns.size() != iCount) return false;
    for (int i = 0; i < iCount; ++i)
        if (columns[i].form != kItemColumns[i].form || columns[i].name != kItemColumns[i].name) return false;
    return true;
}

std::optional<Item> itemOf(const DatabaseValue (&values)[iCount]);

// write() of a whole number of the JSON form, which passes through a double on the way.
DatabaseValue wholeNumber(int64_t value) {
    // 2^53 + 1 = 9007199254740993 has no double of its own and is stored as 9007199254740992, as
    // it would be by way of JSON. From a size of 9.2e18 on, the value is bound as a real, matching
    // the range test in write().
    const double number = static_cast<double>(value);
    if (std::abs(number) < 9.2e18) return static_cast<qint64>(number);
    return number;
}

template <class T, class F>
DatabaseValue optionalValue(const std::optional<T>& value, F&& form) {
    return value ? DatabaseValue(form(*value)) : DatabaseValue();
}

// The item's column values in table order, the key last when `keyLast` (for an update by key).
// The instants are formed in the JSON form's key order, so the same one fails first.
Arguments itemArguments(const Item& item, bool keyLast) {
    Arguments values(iCount);
    // Column i goes to slot i, or, with the key last, every slot moves up one and the key goes last.
    auto at = [&](ItemIndex column) -> DatabaseValue& {
        if (!keyLast) return values[column];
        // With iCount at 18, list_id moves from slot 1 to 0, deleted from 17 to 16, and the id
        // takes slot 17, the place of the WHERE placeholder in the update statement.
        return values[column == iId ? iCount - 1 : column - 1];
    };
    at(iId) = item.id.string();
    at(iListId) = optionalValue(item.listId, [](const EntityID& id) { return id.string(); });
    at(iKind) = toText(item.kind);
    at(iTitle) = item.title;
    at(iBody) = item.body;
    at(iStatus) = toText(item.status);
    at(iDoneAt) = optionalValue(item.doneAt, columnInstant);
    at(iInInbox) = item.inInbox;
    // Only the columns of the timing at hand are set. The others keep the default value the list
    // was created with, which is NULL, so an update also clears a date left from an earlier
    // timing.
    if (const auto* allDay = item.timing.asAllDay()) {
        at(iDate) = allDay->date.toString();
    } else if (const auto* timed = item.timing.asAt()) {
        at(iStartAt) = columnInstant(timed->instant);
        at(iTz) = timed->timeZone;
    }
    at(iDurationMin) = optionalValue(item.durationMin, wholeNumber);
    at(iRrule) = optionalValue(item.rrule, [](const QString& rule) { return rule; });
    at(iImportant) = item.important;
    at(iSort) = wholeNumber(item.sort);
    at(iCreatedAt) = columnInstant(item.createdAt);
    at(iUpdatedAt) = columnInstant(item.updatedAt);
    at(iDeleted) = item.deleted;
    return values;
}

// The two statements below are never destroyed: database workers use them until the process ends.
const QString& itemInsertSQL() {
    static const QString& sql = *new QString([] {
        QStringList names, marks;
        for (const auto& column : kItemColumns) {
            names.append(QLatin1Char('"') + column.name + QLatin1Char('"'));
            marks.append(QStringLiteral("?"));
        }
        return QStringLiteral("INSERT INTO \"item\" (%1) VALUES (%2)")
            .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    }());
    return sql;
}

const QString& itemUpdateSQL() {
    static const QString& sql = *new QString([] {
        QStringList assignments;
        // Starts after the id, so the placeholders run from list_id to deleted and then the key:
        // the order itemArguments gives with keyLast true.
        for (int i = iId + 1; i < iCount; ++i)
            assignments.append(QLatin1Char('"') + kItemColumns[i].name + QStringLiteral("\" = ?"));
        return QStringLiteral("UPDATE \"item\" SET %1 WHERE \"id\" = ?").arg(assignments.join(QStringLiteral(", ")));
    }());
    return sql;
}

// Half a surrogate pair has no UTF-8 form and would not come back from the database as it was. A
// high unit directly followed by a low one is a proper pair and both are stepped over: D83D DE00
// passes, while DE00 D83D or a final D83D is reported.
bool hasLoneSurrogate(const QString& text) {
    const qsizetype size = text.size();
    const QChar* units = text.constData();
    for (qsizetype i = 0; i < size; ++i) {
        if (!units[i].isSurrogate()) continue;
        if (units[i].isHighSurrogate() && i + 1 < size && units[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

bool hasColumnForm(Instant instant) {
    return ISO8601::format(instant, true).has_value();
}

bool exactInDouble(int64_t value) {
    // Up to 2^53 = 9007199254740992 in either direction, each whole number has its own double, so
    // wholeNumber() returns it unchanged.
    return value >= -(int64_t(1) << 53) && value <= (int64_t(1) << 53);
}

// Readers of the values of an item row as SQLite holds them (texts as UTF-8 bytes), for the forms
// the store writes: ids, names, dates and instants in ASCII, truth values and numbers as integers.
// Each answers false for a value in any other form; the row is then read from its values (below),
// which reads it the same way or reports it. What is read here is what that reader gives: every
// text accepted here is ASCII, whose UTF-8 bytes are its characters.
struct StoredTexts {
    const Row& row;
    RepeatedTexts& repeated;
    bool ok = true;

    // A view that copies nothing, so it is for use while the row is current. Bytes count as one
    // character each: a two-byte UTF-8 letter shows up as two characters, which is why free text
    // such as a title goes through text() instead.
    QLatin1StringView ascii(int column) {
        const auto bytes = row.utf8(column);
        if (!bytes) {
            ok = false;
            return {};
        }
        return QLatin1StringView(bytes->data(), bytes->size());
    }
    bool isNull(int column) const { return row.type(column) == DatabaseValue::Type::Null; }
    QString text(int column) {
        const auto bytes = row.utf8(column);
        if (!bytes) {
            ok = false;
            return {};
        }
        return QString::fromUtf8(*bytes);
    }
    std::optional<QString> optionalText(int column) {
        if (isNull(column)) return std::nullopt;
        return text(column);
    }
    // Columns mostly set (a list, a duration) are read first and looked at for NULL only when they
    // hold no text; the others are looked at for NULL first.
    std::optional<EntityID> optionalID(int column) {
        const auto bytes = row.utf8(column);
        if (!bytes) {
            if (!isNull(column)) ok = false;
            return std::nullopt;
        }
        const auto id = EntityID::fromString(QLatin1StringView(bytes->data(), bytes->size()));
        if (!id) ok = false;
        return id;
    }
    EntityID id(int column) {
        const auto id = EntityID::fromString(ascii(column));
        if (!id) ok = false;
        return id.value_or(EntityID());
    }
    template <class E>
    E enumeration(int column) {
        const QLatin1StringView stored = ascii(column);
        for (const auto& [kase, caseText] : EnumTexts<E>::cases)
            if (stored == QLatin1StringView(caseText.data(), qsizetype(caseText.size()))) return kase;
        ok = false;
        return E{};
    }
    std::optional<qint64> optionalInteger(int column) {
        const DatabaseValue value = row.value(column);
        if (value.isNull()) return std::nullopt;
        const auto number = value.integer();
        if (!number) ok = false;
        return number;
    }
    qint64 integer(int column) {
        const auto number = row.value(column).integer();
        if (!number) ok = false;
        return number.value_or(0);
    }
    bool boolean(int column) { return integer(column) != 0; }
    // Only the column form "2025-01-31 08:05:09.250", read as its ISO 8601 text.
    std::optional<Instant> optionalInstant(int column) {
        if (isNull(column)) return std::nullopt;
        return instant(column);
    }
    Instant instant(int column) {
        const QLatin1StringView stored = ascii(column);
        // The size test comes first because the index reads and the 23-byte copy below rely on it;
        // a failed ascii() has size 0 and ends here. A "Z" at the end means a shorter fraction
        // with a zone mark, which is another form.
        if (stored.size() != 23 || stored[10].unicode() != ' ' || stored[22].unicode() == 'Z') {
            ok = false;
            return {};
        }
        char iso[24];
        std::memcpy(iso, stored.data(), 23);
        iso[10] = 'T';
        iso[23] = 'Z';
        const auto instant = ISO8601::parse(QLatin1StringView(iso, 24), ISO8601::Fraction::allowed);
        if (!instant) ok = false;
        return instant.value_or(Instant{});
    }
    std::optional<ItemTiming> timing(int date, int start, int zone) {
        std::optional<LocalDate> day;
        if (!isNull(date)) {
            day = LocalDate::fromString(ascii(date));
            if (!day) ok = false;
        }
        const auto startAt = optionalInstant(start);
        const auto timeZone = optionalZone(zone);
        auto result = ok ? ItemTiming::fromParts(day, startAt, timeZone) : std::nullopt;
        if (!result) ok = false;
        return result;
    }
    // A text that repeats from row to row: the last row's string when the bytes are the same.
    QString repeatedText(int column, RepeatedText& last) {
        const auto bytes = row.utf8(column);
        if (!bytes) {
            ok = false;
            return {};
        }
        // The read flag tells a cache not yet filled from one holding an empty text. When the
        // bytes match, the string handed out shares its data with the earlier one and nothing is
        // decoded, which pays off for a run of rows in the same time zone.
        if (!last.read || *bytes != QByteArrayView(last.bytes)) {
            last.text = QString::fromUtf8(*bytes);
            // Takes a copy of its own, so that the comparison with the next row does not depend on
            // this row's bytes.
            last.bytes = QByteArray(bytes->data(), bytes->size());
            last.read = true;
        }
        return last.text;
    }
    std::optional<QString> optionalZone(int column) {
        if (isNull(column)) return std::nullopt;
        return repeatedText(column, repeated.zone);
    }
};

// The item of a row whose every value is in the form the store writes; absent otherwise.
std::optional<Item> itemOfStoredTexts(const Row& row, RepeatedTexts& repeated) {
    // Columns are taken by their place in the table, so the row must have passed itemLayout()
    // first.
    StoredTexts in{row, repeated};
    Item item;
    item.id = in.id(iId);
    item.listId = in.optionalID(iListId);
    item.kind = in.enumeration<ItemKind>(iKind);
    item.status = in.enumeration<ItemStatus>(iStatus);
    item.doneAt = in.optionalInstant(iDoneAt);
    item.inInbox = in.boolean(iInInbox);
    auto timing = in.timing(iDate, iStartAt, iTz);
    item.durationMin = in.optionalInteger(iDurationMin);
    item.important = in.boolean(iImportant);
    item.sort = in.integer(iSort);
    item.createdAt = in.instant(iCreatedAt);
    item.updatedAt = in.instant(iUpdatedAt);
    item.deleted = in.boolean(iDeleted);
    // The texts kept in the item are built last, once the row is known to read here.
    if (!in.ok) return std::nullopt;
    // The timing can be taken without a test: timing() clears ok whenever it returns nothing, and
    // ok was just found true.
    item.timing = std::move(*timing);
    item.title = in.text(iTitle);
    item.body = in.text(iBody);
    item.rrule = in.optionalText(iRrule);
    // Checked again because the title, the body and the rule were read after the first test and
    // may have turned out not to be text.
    if (!in.ok) return std::nullopt;
    return item;
}

}  // namespace

// Gives the column form straight from the instant, with no text to parse first:
// "2025-01-31T08:05:09.250Z" turns into "2025-01-31 08:05:09.250" by dropping the last character
// and replacing the one at position 10.
QString columnInstant(Instant instant) {
    // The JSON text is already at whole milliseconds, which columnDateText keeps as they are.
    QString text = TavlinJSON::formatInstant(instant);
    text.chop(1);  // "Z"
    text[10] = QLatin1Char(' ');
    return text;
}

// To be asked before insertItem() or updateItem(): their statements name the fixed columns and
// would not fit a table with others.
bool isItemTable(const std::vector<ColumnInfo>& columns) {
    return itemColumns(columns);
}

void insertItem(Database& database, const Item& item) {
    database.execute(itemInsertSQL(), itemArguments(item, false));
}

// An id with no row is no error here; the statement then changes nothing, and RecordRows::update
// finds that out from database.changes().
void updateItem(Database& database, const Item& item) {
    database.execute(itemUpdateSQL(), itemArguments(item, true));
}

// Answers false for an item with a value its columns cannot carry and return: half a surrogate
// pair, an instant with no text, a date whose text does not parse to the same date, or a whole
// number beyond 2^53. An item with neither a date nor a start skips the timing tests.
bool itemReadsBack(const Item& item) {
    if (hasLoneSurrogate(item.title) || hasLoneSurrogate(item.body)) return false;
    if (item.rrule && hasLoneSurrogate(*item.rrule)) return false;
    if (item.doneAt && !hasColumnForm(*item.doneAt)) return false;
    if (const auto* allDay = item.timing.asAllDay()) {
        if (LocalDate::fromString(allDay->date.toString()) != allDay->date) return false;
    } else if (const auto* at = item.timing.asAt()) {
        if (!hasColumnForm(at->instant) || hasLoneSurrogate(at->timeZone)) return false;
    }
    if (item.durationMin && !exactInDouble(*item.durationMin)) return false;
    return exactInDouble(item.sort) && hasColumnForm(item.createdAt) && hasColumnForm(item.updatedAt);
}

std::optional<ItemLayout> itemLayout(const Row& row, const std::vector<ColumnInfo>& columns) {
    // Stricter than findPositions(): the row must be exactly the table's 18 columns in order,
    // because readItem() then uses the table positions directly. A join that adds a column gets no
    // layout, and RecordRows::forEach then decodes by name.
    if (!itemColumns(columns) || row.columnCount() != iCount) return std::nullopt;
    for (int i = 0; i < iCount; ++i)
        if (row.columnName(i) != kItemColumns[i].name) return std::nullopt;
    return ItemLayout{};
}

std::optional<Item> readItem(const Row& row, const ItemLayout& layout) {
    RepeatedTexts repeated;
    return readItem(row, layout, repeated);
}

std::optional<Item> readItem(const Row& row, const ItemLayout&, RepeatedTexts& repeated) {
    // The reader of raw bytes goes first and declines unusual forms. A start stored as
    // "2025-01-31T08:05:09Z" fails there, having 20 characters, but itemOf() reads it through
    // isoDateText().
    if (auto item = itemOfStoredTexts(row, repeated)) return item;
    DatabaseValue values[iCount];
    for (int i = 0; i < iCount; ++i) values[i] = row.value(i);
    return itemOf(values);
}

std::optional<Item> readItem(const Row& row, const std::vector<ColumnInfo>& columns) {
    if (!itemColumns(columns)) return std::nullopt;
    DatabaseValue values[iCount];
    for (int i = 0; i < iCount; ++i) {
        // Looks the columns up by name, so the row may hold others or a different order. One that
        // is missing ends the attempt, and RecordRows::decode then goes by JSON.
        auto value = row.value(columns[i].name);
        if (!value) return std::nullopt;
        values[i] = std::move(*value);
    }
    return itemOf(values);
}

namespace {

std::optional<Item> itemOf(const DatabaseValue (&values)[iCount]) {
    Fast in;
    Item item;
    const auto id = in.optionalID(values[iId]);
    // A NULL id comes back absent but leaves ok true, so it needs a test of its own; the sort
    // below is tested for the same reason.
    if (!id) return std::nullopt;
    item.id = *id;
    item.listId = in.optionalID(values[iListId]);
    item.kind = in.enumeration<ItemKind>(values[iKind]);
    item.title = in.text(values[iTitle]);
    item.body = in.text(values[iBody]);
    item.status = in.enumeration<ItemStatus>(values[iStatus]);
    item.doneAt = in.optionalInstant(values[iDoneAt]);
    item.inInbox = in.boolean(values[iInInbox]);
    auto timing = in.timing(values[iDate], values[iStartAt], values[iTz]);
    if (!timing) return std::nullopt;
    item.timing = std::move(*timing);
    item.durationMin = in.optionalInteger(values[iDurationMin]);
    item.rrule = in.optionalText(values[iRrule]);
    item.important = in.boolean(values[iImportant]);
    const auto sort = in.optionalInteger(values[iSort]);
    if (!sort) return std::nullopt;
    item.sort = *sort;
    item.createdAt = in.instant(values[iCreatedAt]);
    item.updatedAt = in.instant(values[iUpdatedAt]);
    item.deleted = in.boolean(values[iDeleted]);
    if (!in.ok) return std::nullopt;
    return item;
}

// Where a statement's row holds each of a table's columns, for a table whose columns are exactly
// `expected` in that order; false otherwise. The first column of a name counts, as in a lookup by name.
template <size_t N>
bool findPositions(const Row& row, const std::vector<ColumnInfo>& columns, const ItemColumn (&expected)[N],
                   int (&positions)[N]) {
    if (columns.size() != N) return false;
    for (size_t i = 0; i < N; ++i)
        if (columns[i].form != expected[i].form || columns[i].name != expected[i].name) return false;
    // -1 marks a column not found yet; one left over at the end means the statement did not read
    // the whole table.
    for (size_t i = 0; i < N; ++i) positions[i] = -1;
    // Runs from right to left so that the leftmost column of a name is written last and stays. For
    // a row of id, item_id, id, the id is first put at 2 and then at 0.
    for (int c = row.columnCount() - 1; c >= 0; --c) {
        const QString name = row.columnName(c);
        for (size_t i = 0; i < N; ++i)
            if (name.compare(expected[i].name, Qt::CaseInsensitive) == 0) positions[i] = c;
    }
    for (size_t i = 0; i < N; ++i)
        if (positions[i] < 0) return false;
    return true;
}

// The occurrence table's columns in table order, with the forms its declared types give.
const ItemColumn kExceptionColumns[] = {
    {QLatin1String("id"), F::Text},
    {QLatin1String("item_id"), F::Text},
    {QLatin1String("original_start"), F::Text},
    {QLatin1String("new_start"), F::DateTime},
    {QLatin1String("new_tz"), F::Text},
    {QLatin1String("new_date"), F::Text},
    {QLatin1String("duration_min"), F::Integer},
    {QLatin1String("done"), F::Boolean},
    {QLatin1String("done_at"), F::DateTime},
    {QLatin1String("skipped"), F::Boolean},
    {QLatin1String("updated_at"), F::DateTime},
    {QLatin1String("deleted"), F::Boolean},
};
enum ExceptionIndex {
    eId,
    eItemId,
    eOriginalStart,
    eNewStart,
    eNewTz,
    eNewDate,
    eDurationMin,
    eDone,
    eDoneAt,
    eSkipped,
    eUpdatedAt,
    eDeleted,
    eCount
};
static_assert(std::size(kExceptionColumns) == eCount);
// The positions array lives in the layout type and must have a slot for each column, as
// findPositions() fills it by the same index.
static_assert(std::size(ExceptionLayout{}.positions) == eCount);

}  // namespace

std::optional<ExceptionLayout> exceptionLayout(const Row& row, const std::vector<ColumnInfo>& columns) {
    ExceptionLayout layout;
    if (!findPositions(row, columns, kExceptionColumns, layout.positions)) return std::nullopt;
    return layout;
}

std::optional<OccurrenceException> readOccurrenceException(const Row& row, const ExceptionLayout& layout) {
    DatabaseValue values[eCount];
    for (int i = 0; i < eCount; ++i) values[i] = row.value(layout.positions[i]);
    Fast in;
    OccurrenceException exception;
    const auto id = in.optionalID(values[eId]);
    const auto itemId = in.optionalID(values[eItemId]);
    if (!id || !itemId) return std::nullopt;
    exception.id = *id;
    exception.itemId = *itemId;
    const auto original = OccurrenceStart::fromKey(in.text(values[eOriginalStart]));
    if (!original) return std::nullopt;
    exception.original = *original;
    auto moved = in.timing(values[eNewDate], values[eNewStart], values[eNewTz]);
    if (!moved) return std::nullopt;
    exception.moved = std::move(*moved);
    exception.durationMin = in.optionalInteger(values[eDurationMin]);
    exception.done = in.boolean(values[eDone]);
    exception.doneAt = in.optionalInstant(values[eDoneAt]);
    exception.skipped = in.boolean(values[eSkipped]);
    exception.updatedAt = in.instant(values[eUpdatedAt]);
    exception.deleted = in.boolean(values[eDeleted]);
    if (!in.ok) return std::nullopt;
    return exception;
}

namespace {

// The reminder table's columns in table order, with the forms its declared types give.
const ItemColumn kReminderColumns[] = {
    {QLatin1String("id"), F::Text},
    {QLatin1String("item_id"), F::Text},
    {QLatin1String("offset_min"), F::Integer},
    {QLatin1String("at"), F::DateTime},
    {QLatin1String("level"), F::Text},
    {QLatin1String("updated_at"), F::DateTime},
    {QLatin1String("deleted"), F::Boolean},
};
enum ReminderIndex { rId, rItemId, rOffsetMin, rAt, rLevel, rUpdatedAt, rDeleted, rCount };
static_assert(std::size(kReminderColumns) == rCount);
static_assert(std::size(ReminderLayout{}.positions) == rCount);

}  // namespace

std::optional<ReminderLayout> reminderLayout(const Row& row, const std::vector<ColumnInfo>& columns) {
    ReminderLayout layout;
    if (!findPositions(row, columns, kReminderColumns, layout.positions)) return std::nullopt;
    return layout;
}

std::optional<Reminder> readReminder(const Row& row, const ReminderLayout& layout) {
    DatabaseValue values[rCount];
    for (int i = 0; i < rCount; ++i) values[i] = row.value(layout.positions[i]);
    Fast in;
    Reminder reminder;
    const auto id = in.optionalID(values[rId]);
    const auto itemId = in.optionalID(values[rItemId]);
    if (!id || !itemId) return std::nullopt;
    reminder.id = *id;
    reminder.itemId = *itemId;
    const auto offset = in.optionalInteger(values[rOffsetMin]);
    // An unreadable instant is absent and clears ok. With an offset of 10 beside it, the row
    // passes the next test and is refused at the end; with no offset it is refused at once.
    const auto at = in.optionalInstant(values[rAt]);
    // Exactly one of them: anything else is the JSON path's error to report.
    if (offset.has_value() == at.has_value()) return std::nullopt;
    // The instant can be taken when the offset is absent, since exactly one of the two is set by
    // now. An offset of 0 counts as set, because the test is on presence and not on the number.
    reminder.trigger = offset ? ReminderTrigger::offset(*offset) : ReminderTrigger::at(*at);
    reminder.level = in.enumeration<ReminderLevel>(values[rLevel]);
    reminder.updatedAt = in.instant(values[rUpdatedAt]);
    reminder.deleted = in.boolean(values[rDeleted]);
    if (!in.ok) return std::nullopt;
    return reminder;
}

namespace {

// The alert status table's columns in table order, with the forms its declared types give.
const ItemColumn kStatusColumns[] = {
    {QLatin1String("reminder_id"), F::Text}, {QLatin1String("occurrence_start"), F::Text},
    {QLatin1String("item_id"), F::Text},     {QLatin1String("device_id"), F::Text},
    {QLatin1String("channel"), F::Text},     {QLatin1String("fire_at"), F::DateTime},
    {QLatin1String("signal_id"), F::Text},   {QLatin1String("status"), F::Text},
    {QLatin1String("reason"), F::Text},      {QLatin1String("updated_at"), F::DateTime},
};
enum StatusIndex {
    sReminderId,
    sOccurrence,
    sItemId,
    sDeviceId,
    sChannel,
    sFireAt,
    sSignalId,
    sStatus,
    sReason,
    sUpdatedAt,
    sCount
};
static_assert(std::size(kStatusColumns) == sCount);
static_assert(std::size(AlertStatusLayout{}.positions) == sCount);

}  // namespace

std::optional<AlertStatusLayout> alertStatusLayout(const Row& row, const std::vector<ColumnInfo>& columns) {
    AlertStatusLayout layout;
    if (!findPositions(row, columns, kStatusColumns, layout.positions)) return std::nullopt;
    return layout;
}

std::optional<ReminderAlertStatus> readAlertStatus(const Row& row, const AlertStatusLayout& layout,
                                                   RepeatedStatusTexts& repeated) {
    const int* at = layout.positions;
    // StoredTexts needs a cache for time zones, but no zone column is read here; the texts that do
    // repeat are kept in the caller's cache.
    RepeatedTexts zones;
    StoredTexts in{row, zones};
    ReminderAlertStatus status;
    status.reminderId = in.id(at[sReminderId]);
    status.itemId = in.id(at[sItemId]);
    // "" is no occurrence; any other text must be a key (a row whose key does not read is the other
    // reader's to skip).
    const QLatin1StringView occurrence = in.ascii(at[sOccurrence]);
    // A value that is not text also comes as an empty view and skips this branch, but ok is false
    // by then and the row is refused at the end.
    if (!occurrence.isEmpty()) {
        status.occurrence = OccurrenceStart::fromKey(QString(occurrence));
        if (!status.occurrence) return std::nullopt;
    }
    // Each of these texts has its own slot in the cache, as a shared one would be overwritten by
    // the next column of the same row. A NULL in one of the three clears ok.
    status.deviceId = in.repeatedText(at[sDeviceId], repeated.device);
    status.channel = in.repeatedText(at[sChannel], repeated.channel);
    status.reason = in.repeatedText(at[sReason], repeated.reason);
    status.fireAt = in.optionalInstant(at[sFireAt]);
    // A signal that is not a UUID reads as none.
    if (!in.isNull(at[sSignalId])) status.signalId = EntityID::fromString(in.ascii(at[sSignalId]));
    status.state = in.enumeration<AlertState>(at[sStatus]);
    status.updatedAt = in.instant(at[sUpdatedAt]);
    if (!in.ok) return std::nullopt;
    return status;
}

}  // namespace RowCoding

}  // namespace tavlin

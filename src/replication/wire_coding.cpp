/*
 * Turns a record into the field values that are replicated, and a replicated state back into the
 * JSON of a record. Outgoing values come either from valuesOfJSON, which strips the local keys
 * from encoded JSON, or from itemValues, a direct path for items that skips the JSON. On the way
 * back recordJSON adds the key, deleted flag and update time again.
 */
#include "replication/wire_coding.h"

#include "records/decoding_error.h"
#include "replication/row_coding.h"

namespace tavlin::WireCoding {

const QSet<QString>& localKeys() {
    // Allocated once and never freed, so the reference stays valid even while other static objects
    // are destroyed at exit.
    static const QSet<QString>& keys = *new QSet<QString>{QStringLiteral("id"), QStringLiteral("key"),
                                                          QStringLiteral("updated_at"), QStringLiteral("deleted")};
    return keys;
}

JSONValue::Object valuesOfJSON(const QByteArray& encoded) {
    const JSONValue value = JSONValue::fromJSON(TavlinJSON::read(encoded));
    const auto* object = value.asObject();
    if (!object) throw DecodingError::typeMismatch({}, QStringLiteral("Dictionary<String, JSONValue>"));
    // asObject gives only const access, so a copy is edited; erasing a key the record lacks does
    // nothing.
    JSONValue::Object result = *object;
    for (const QString& key : localKeys()) result.erase(key);
    return result;
}

// Must give the same keys and values as the encoded path through valuesOfJSON, so a field added to
// an item's encoding has to be added here too.
std::optional<JSONValue::Object> itemValues(const Item& item) {
    if (!RowCoding::itemReadsBack(item)) return std::nullopt;
    auto text = [](const std::optional<QString>& value) { return value ? JSONValue(*value) : JSONValue(); };
    auto instant = [](Instant value) { return JSONValue(TavlinJSON::formatInstant(value)); };
    const auto* allDay = item.timing.asAllDay();
    const auto* at = item.timing.asAt();
    // The end hint saves a search only while each key sorts after the one before it, so a new
    // field belongs at its sorted place.
    JSONValue::Object values;
    // In key order, each placed at the end.
    values.emplace_hint(values.end(), QStringLiteral("body"), item.body);
    values.emplace_hint(values.end(), QStringLiteral("created_at"), instant(item.createdAt));
    // An all-day item fills "date" and leaves "start_at" and "tz" as empty values; a timed one
    // does the reverse. The keys are present either way.
    values.emplace_hint(values.end(), QStringLiteral("date"),
                        allDay ? JSONValue(allDay->date.toString()) : JSONValue());
    values.emplace_hint(values.end(), QStringLiteral("done_at"), item.doneAt ? instant(*item.doneAt) : JSONValue());
    values.emplace_hint(values.end(), QStringLiteral("duration_min"),
                        item.durationMin ? JSONValue(*item.durationMin) : JSONValue());
    values.emplace_hint(values.end(), QStringLiteral("important"), item.important);
    values.emplace_hint(values.end(), QStringLiteral("in_inbox"), item.inInbox);
    values.emplace_hint(values.end(), QStringLiteral("kind"), toText(item.kind));
    values.emplace_hint(values.end(), QStringLiteral("list_id"),
                        item.listId ? JSONValue(item.listId->string()) : JSONValue());
    values.emplace_hint(values.end(), QStringLiteral("rrule"), text(item.rrule));
    values.emplace_hint(values.end(), QStringLiteral("sort"), item.sort);
    values.emplace_hint(values.end(), QStringLiteral("start_at"), at ? instant(at->instant) : JSONValue());
    values.emplace_hint(values.end(), QStringLiteral("status"), toText(item.status));
    values.emplace_hint(values.end(), QStringLiteral("title"), item.title);
    values.emplace_hint(values.end(), QStringLiteral("tz"), at ? JSONValue(at->timeZone) : JSONValue());
    return values;
}

QByteArray recordJSON(const QString& key, const QString& keyColumn, const RecordState& state, Instant updatedAt) {
    JSONValue::Object object = state.values();
    // Assigned after the state's values so that these win over fields of the same name. Only the
    // deleted flag is written, not its stamp.
    object[keyColumn] = JSONValue(key);
    object[QStringLiteral("deleted")] = JSONValue(state.deleted.value);
    object[QStringLiteral("updated_at")] = JSONValue(TavlinJSON::formatInstant(updatedAt));
    return TavlinJSON::write(JSONValue(std::move(object)));
}

}  // namespace tavlin::WireCoding

#pragma once

#include <QSet>
#include <QString>

#include <optional>
#include <type_traits>

#include "records/item.h"
#include "records/json.h"
#include "records/json_value.h"
#include "replication/record_state.h"

namespace tavlin {

// Conversions between a synced record and its replicated field values.
namespace WireCoding {

// "id", "key", "updated_at" and "deleted": they identify or stamp a row and never travel as fields.
const QSet<QString>& localKeys();

// The values of a JSON-encoded record without its local keys.
JSONValue::Object valuesOfJSON(const QByteArray& encoded);

// An item's field values taken from its fields: the values the round trip through the shared coder
// gives. Absent for an item out of the ordinary (RowCoding::itemReadsBack), left to the round trip.
std::optional<JSONValue::Object> itemValues(const Item& item);

// The record's field values by column name: written with the shared coder, read back, local keys removed.
template <JSONEncodable R>
JSONValue::Object values(const R& record) {
    if constexpr (std::is_same_v<R, Item>) {
        if (auto typed = itemValues(record)) return std::move(*typed);
    }
    return valuesOfJSON(TavlinJSON::encode(record));
}

// The JSON object of a record rebuilt from a state: the field values, then the key, the deleted flag
// and the update time (at millisecond precision), each replacing a field of the same name.
QByteArray recordJSON(const QString& key, const QString& keyColumn, const RecordState& state, Instant updatedAt);

// The record of type R for a state; throws the decoder's error when the state is not such a record.
template <JSONDecodable R>
R record(const QString& key, const QString& keyColumn, const RecordState& state, Instant updatedAt) {
    return TavlinJSON::decode<R>(recordJSON(key, keyColumn, state, updatedAt));
}

}  // namespace WireCoding

}  // namespace tavlin

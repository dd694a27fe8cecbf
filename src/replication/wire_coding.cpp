#include "replication/wire_coding.h"

#include "records/decoding_error.h"

namespace tavlin::WireCoding {

const QSet<QString>& localKeys() {
    static const QSet<QString> keys{QStringLiteral("id"), QStringLiteral("key"), QStringLiteral("updated_at"),
                                    QStringLiteral("deleted")};
    return keys;
}

JSONValue::Object valuesOfJSON(const QByteArray& encoded) {
    const JSONValue value = JSONValue::fromJSON(TavlinJSON::read(encoded));
    const auto* object = value.asObject();
    if (!object) throw DecodingError::typeMismatch({}, QStringLiteral("Dictionary<String, JSONValue>"));
    JSONValue::Object result = *object;
    for (const QString& key : localKeys()) result.erase(key);
    return result;
}

QByteArray recordJSON(const QString& key, const QString& keyColumn, const RecordState& state, Instant updatedAt) {
    JSONValue::Object object = state.values();
    object[keyColumn] = JSONValue(key);
    object[QStringLiteral("deleted")] = JSONValue(state.deleted.value);
    object[QStringLiteral("updated_at")] = JSONValue(TavlinJSON::formatInstant(updatedAt));
    return TavlinJSON::write(JSONValue(std::move(object)));
}

}  // namespace tavlin::WireCoding

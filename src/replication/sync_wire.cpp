#include "replication/sync_wire.h"

#include <QJsonObject>

#include "records/attachment.h"
#include "records/decoding_error.h"
#include "records/json.h"
#include "replication/raw_json.h"

namespace tavlin {

QByteArray WireChange::encode() const {
    QJsonObject object = change.toJSON().toObject();
    object.insert(QStringLiteral("change_id"), changeId);
    object.insert(QStringLiteral("entity"), entity);
    object.insert(QStringLiteral("id"), id);
    return TavlinJSON::write(QJsonValue(object));
}

std::optional<QString> PendingChange::fileHash(const QString& entity, const RecordChange& change) {
    if (entity != QLatin1String("attachment")) return std::nullopt;
    const auto found = change.fields.find(QStringLiteral("sha256"));
    if (found == change.fields.end()) return std::nullopt;
    const QString* text = found->second.value.asString();
    if (!text || !isValidSha256Hex(*text)) return std::nullopt;
    return *text;
}

PendingChange PendingChange::fromOutbox(const OutboxEntry& entry) {
    const RecordChange change = entry.change();
    PendingChange pending;
    pending.rowId = entry.id.value_or(0);
    pending.changeId = entry.changeId;
    pending.entity = entry.entity;
    pending.entityId = entry.entityId;
    pending.json = WireChange{entry.changeId, entry.entity, entry.entityId, change}.encode();
    pending.sha256 = fileHash(entry.entity, change);
    return pending;
}

QByteArray RemoteRecord::encode() const {
    // "seq" is spliced in as digits: Qt's JSON values would carry it as a double.
    QJsonObject object;
    object.insert(QStringLiteral("deleted"), deleted.toJSON());
    object.insert(QStringLiteral("entity"), entity);
    object.insert(QStringLiteral("fields"), registerMapToJSON(fields));
    object.insert(QStringLiteral("id"), id);
    QByteArray text = TavlinJSON::write(QJsonValue(object));
    text.chop(1);  // the closing brace; "seq" sorts last
    text += ",\"seq\":" + QByteArray::number(qint64(seq)) + '}';
    return text;
}

RemoteRecord RemoteRecord::decode(const QByteArray& bytes) {
    const auto members = RawJSON::members(bytes);
    auto raw = [&](const char* key) -> QByteArray {
        const QString name = QString::fromLatin1(key);
        const QByteArray* found = nullptr;
        for (const auto& [memberKey, value] : members)
            if (memberKey == name) found = &value;  // the last of a repeated key, as the parser does
        if (!found) throw DecodingError::keyNotFound({}, name);
        return *found;
    };
    auto parsed = [&](const char* key) {
        const QJsonValue value = TavlinJSON::read(raw(key));
        if (value.isNull()) throw DecodingError::valueNotFound({QString::fromLatin1(key)}, QStringLiteral("Any"));
        return value;
    };
    auto text = [&](const char* key) {
        const QJsonValue value = parsed(key);
        if (!value.isString()) throw DecodingError::typeMismatch({QString::fromLatin1(key)}, QStringLiteral("String"));
        return value.toString();
    };

    RemoteRecord record;
    record.entity = text("entity");
    record.id = text("id");
    const QByteArray seqText = raw("seq").trimmed();
    if (seqText == "null") throw DecodingError::valueNotFound({QStringLiteral("seq")}, QStringLiteral("Int64"));
    const auto seq = RawJSON::integer(seqText);
    if (!seq) throw DecodingError::typeMismatch({QStringLiteral("seq")}, QStringLiteral("Int64"));
    record.seq = *seq;
    record.fields = registerMapFromJSON(parsed("fields"), {QStringLiteral("fields")});
    record.deleted = DeletedRegister::fromJSON(parsed("deleted"), {QStringLiteral("deleted")});
    return record;
}

std::vector<RemoteRecord> RemoteRecord::decodeArray(const QByteArray& bytes) {
    std::vector<RemoteRecord> records;
    for (const QByteArray& element : RawJSON::elements(bytes)) records.push_back(decode(element));
    return records;
}

std::optional<std::int64_t> parseDecimalInt64(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    const QByteArray digits = text.toLatin1();  // other characters become '?' and fail below
    qsizetype at = 0;
    bool negative = false;
    if (digits[0] == '+' || digits[0] == '-') {
        negative = digits[0] == '-';
        at = 1;
    }
    QByteArray body = digits.mid(at);
    if (body.isEmpty()) return std::nullopt;
    for (char c : body)
        if (c < '0' || c > '9') return std::nullopt;
    // Leading zeros are digits like any other here; strip them so the JSON integer rule accepts the rest.
    while (body.size() > 1 && body[0] == '0') body.remove(0, 1);
    return RawJSON::integer(negative ? "-" + body : body);
}

}  // namespace tavlin

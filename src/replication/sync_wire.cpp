#include "replication/sync_wire.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "records/attachment.h"
#include "records/decoding_error.h"
#include "records/json.h"
#include "replication/raw_json.h"

namespace tavlin {

QByteArray WireChange::encode() const {
    // Written member by member in the writer's sorted key order (change_id, deleted, entity, fields,
    // id), without Qt's JSON tree: a push page writes thousands of these.
    const QByteArray fields = change.fields.empty() ? QByteArray() : encodeRegisterMap(change.fields);
    QByteArray out;
    out.reserve(fields.size() + changeId.size() + entity.size() + id.size() + 160);
    out += "{\"change_id\":";
    TavlinJSON::appendString(out, changeId);
    if (change.deleted) {
        out += ",\"deleted\":{\"hlc\":";
        TavlinJSON::appendString(out, change.deleted->hlc);
        out += change.deleted->value ? ",\"value\":true}" : ",\"value\":false}";
    }
    out += ",\"entity\":";
    TavlinJSON::appendString(out, entity);
    if (!change.fields.empty()) {
        out += ",\"fields\":";
        out += fields;
    }
    out += ",\"id\":";
    TavlinJSON::appendString(out, id);
    out += '}';
    return out;
}

std::optional<QString> PendingChange::fileHash(const QString& entity, const RecordChange& change) {
    if (entity != QLatin1String("attachment")) return std::nullopt;
    const auto found = change.fields.find(QStringLiteral("sha256"));
    if (found == change.fields.end()) return std::nullopt;
    const QString* text = found->second.value.asString();
    if (!text || !isValidSha256Hex(*text)) return std::nullopt;
    return *text;
}

namespace {

// The change of an outbox payload, as OutboxEntry::change() reads it; an object (every stored payload)
// is parsed directly, without the coder's wrapping of any value, and anything else goes through the
// coder for its own error.
RecordChange payloadChange(const OutboxEntry& entry) {
    const QByteArray& bytes = entry.payload;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError && document.isObject())
        return RecordChange::fromJSON(document.object(), QStringList{});
    return TavlinJSON::decode<RecordChange>(bytes);
}

}  // namespace

PendingChange PendingChange::fromOutbox(const OutboxEntry& entry) {
    const RecordChange change = payloadChange(entry);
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

namespace {

// One record from its parsed value and its exact bytes (for "seq"); the keys are checked in the
// order entity, id, seq, fields, deleted.
RemoteRecord recordOf(const QJsonValue& value, const QByteArray& bytes) {
    if (!value.isObject()) throw DecodingError::typeMismatch({}, QStringLiteral("Dictionary<String, Any>"));
    const QJsonObject object = value.toObject();
    auto parsed = [&](const char* key) {
        const QString name = QString::fromLatin1(key);
        const auto found = object.constFind(name);
        if (found == object.constEnd()) throw DecodingError::keyNotFound({}, name);
        const QJsonValue member = *found;
        if (member.isNull()) throw DecodingError::valueNotFound({name}, QStringLiteral("Any"));
        return member;
    };
    auto text = [&](const char* key) {
        const QJsonValue member = parsed(key);
        if (!member.isString()) throw DecodingError::typeMismatch({QString::fromLatin1(key)}, QStringLiteral("String"));
        return member.toString();
    };

    RemoteRecord record;
    record.entity = text("entity");
    record.id = text("id");
    const QString seqKey = QStringLiteral("seq");
    const std::optional<QByteArray> seqMember = RawJSON::lastMemberOfValid(bytes, seqKey);
    if (!seqMember) throw DecodingError::keyNotFound({}, seqKey);
    const QByteArray seqText = seqMember->trimmed();
    if (seqText == "null") throw DecodingError::valueNotFound({seqKey}, QStringLiteral("Int64"));
    const auto seq = RawJSON::integer(seqText);
    if (!seq) throw DecodingError::typeMismatch({seqKey}, QStringLiteral("Int64"));
    record.seq = *seq;
    record.fields = registerMapFromJSON(parsed("fields"), {QStringLiteral("fields")});
    record.deleted = DeletedRegister::fromJSON(parsed("deleted"), {QStringLiteral("deleted")});
    return record;
}

}  // namespace

RemoteRecord RemoteRecord::decode(const QByteArray& bytes) {
    return recordOf(TavlinJSON::read(bytes), bytes);
}

std::vector<RemoteRecord> RemoteRecord::decodeArray(const QByteArray& bytes) {
    return decodeArray(TavlinJSON::read(bytes), bytes);
}

std::vector<RemoteRecord> RemoteRecord::decodeArray(const QJsonValue& parsed, const QByteArray& bytes) {
    if (!parsed.isArray()) throw DecodingError::typeMismatch({}, QStringLiteral("Array<Any>"));
    const QJsonArray array = parsed.toArray();
    const std::vector<QByteArray> elements = RawJSON::elementsOfValid(bytes);
    // Both come from the same bytes; anything else is not the array that was parsed.
    if (qsizetype(elements.size()) != array.size())
        throw DecodingError::dataCorrupted({}, QStringLiteral("The given data was not valid JSON."));
    std::vector<RemoteRecord> records;
    records.reserve(elements.size());
    for (qsizetype i = 0; i < array.size(); ++i) records.push_back(recordOf(array.at(i), elements[std::size_t(i)]));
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

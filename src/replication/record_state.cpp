/*
 * Converts registers, record states and record changes to JSON and back. Writing has two routes
 * that must give the same bytes: one builds a QJsonObject tree, the other appends UTF-8 text
 * directly and has to emit the keys in sorted order itself. Reading goes from the outer object
 * inwards and passes a coding path along, with which a DecodingError says where the bad value
 * sits. A state needs both of its parts, while a change may leave out either one.
 */
#include "replication/record_state.h"

#include <QJsonObject>

#include "records/decoding_error.h"
#include "records/json.h"

namespace tavlin {

QJsonValue Register::toJSON() const {
    QJsonObject object;
    object.insert(QStringLiteral("value"), value.toJSON());
    object.insert(QStringLiteral("hlc"), hlc);
    return object;
}

Register Register::fromJSON(const QJsonValue& json, const QStringList& codingPath) {
    const ObjectReader reader(json, codingPath);
    return Register{reader.value(QStringLiteral("value")), reader.string(QStringLiteral("hlc"))};
}

QJsonValue DeletedRegister::toJSON() const {
    QJsonObject object;
    object.insert(QStringLiteral("value"), value);
    object.insert(QStringLiteral("hlc"), hlc);
    return object;
}

DeletedRegister DeletedRegister::fromJSON(const QJsonValue& json, const QStringList& codingPath) {
    const ObjectReader reader(json, codingPath);
    return DeletedRegister{reader.boolean(QStringLiteral("value")), reader.string(QStringLiteral("hlc"))};
}

QJsonValue registerMapToJSON(const RegisterMap& fields) {
    QJsonObject object;
    for (const auto& [name, reg] : fields) object.insert(name, reg.toJSON());
    return object;
}

namespace {

// {"hlc":...,"value":...}: the keys in the writer's sorted order.
void appendRegister(QByteArray& out, const JSONValue& value, const QString& hlc) {
    out += "{\"hlc\":";
    TavlinJSON::appendString(out, hlc);
    out += ",\"value\":";
    TavlinJSON::append(out, value);
    out += '}';
}

void appendRegisterMap(QByteArray& out, const RegisterMap& fields) {
    // The registers of one change share one stamp: its text is written once and copied.
    const QString* lastStamp = nullptr;
    QByteArray stampText;
    out += '{';
    bool first = true;
    for (const auto& [name, reg] : fields) {  // QString order, as the writer sorts keys
        if (!first) out += ',';
        first = false;
        TavlinJSON::appendString(out, name);
        out += ":{\"hlc\":";
        // The comparison is by text, so a run of equal stamps shares one encoding: stamps A, A, B
        // in name order are escaped twice, not three times. The pointer aims into the map, which
        // is const here and outlives the loop, so it stays valid.
        if (!lastStamp || *lastStamp != reg.hlc) {
            lastStamp = &reg.hlc;
            stampText.clear();
            TavlinJSON::appendString(stampText, reg.hlc);
        }
        out += stampText;
        out += ",\"value\":";
        TavlinJSON::append(out, reg.value);
        out += '}';
    }
    out += '}';
}

}  // namespace

QByteArray encodeRegisterMap(const RegisterMap& fields) {
    QByteArray out;
    // Only a guess at the size, to save regrowing: 3 fields reserve 3 * 112 + 2 = 338 bytes.
    // Longer values still fit, as the array grows.
    out.reserve(qsizetype(fields.size()) * 112 + 2);
    appendRegisterMap(out, fields);
    return out;
}

RegisterMap registerMapFromJSON(const QJsonValue& json, const QStringList& codingPath) {
    if (!json.isObject()) throw DecodingError::typeMismatch(codingPath, QStringLiteral("Dictionary<String, Register>"));
    RegisterMap fields;
    const QJsonObject object = json.toObject();
    const QString hlcKey = QStringLiteral("hlc"), valueKey = QStringLiteral("value");
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QJsonValue member = it.value();
        // A well-formed register is read without building its coding path (every pulled page and
        // push page reads thousands); anything else is read again below for the error's full path.
        if (member.isObject()) {
            const QJsonObject reg = member.toObject();
            const auto hlc = reg.constFind(hlcKey);
            const auto value = reg.constFind(valueKey);
            // A null value passes, since constFind tells a key that holds null from a missing one.
            // A missing key or an hlc that is not text falls through to the second read.
            if (hlc != reg.constEnd() && hlc->isString() && value != reg.constEnd()) {
                try {
                    // If fromJSON throws, nothing has been inserted yet, and the read after this
                    // branch meets the same failure again with the member's name in its path.
                    fields.emplace(it.key(), Register{JSONValue::fromJSON(*value), hlc->toString()});
                    continue;
                } catch (const DecodingError&) {
                }
            }
        }
        fields.emplace(it.key(), Register::fromJSON(member, codingPath + QStringList{it.key()}));
    }
    return fields;
}

JSONValue::Object RecordState::values() const {
    JSONValue::Object result;
    for (const auto& [name, reg] : fields) result.emplace(name, reg.value);
    return result;
}

QJsonValue RecordState::toJSON() const {
    QJsonObject object;
    object.insert(QStringLiteral("fields"), registerMapToJSON(fields));
    object.insert(QStringLiteral("deleted"), deleted.toJSON());
    return object;
}

RecordState RecordState::fromJSON(const QJsonValue& json, const QStringList& codingPath) {
    const ObjectReader reader(json, codingPath);
    const QString fieldsKey = QStringLiteral("fields"), deletedKey = QStringLiteral("deleted");
    // Both keys are checked before either is read, so a missing one is reported as not found under
    // this object's path and not as a type mismatch one level down.
    if (!reader.object().contains(fieldsKey)) throw DecodingError::keyNotFound(codingPath, fieldsKey);
    if (!reader.object().contains(deletedKey)) throw DecodingError::keyNotFound(codingPath, deletedKey);
    return RecordState{
        registerMapFromJSON(reader.object().value(fieldsKey), codingPath + QStringList{fieldsKey}),
        DeletedRegister::fromJSON(reader.object().value(deletedKey), codingPath + QStringList{deletedKey})};
}

QStringList RecordChange::stamps() const {
    QStringList result;
    // The map gives the fields in name order, and equal stamps are kept: three fields from one
    // write list the same stamp three times.
    for (const auto& [name, reg] : fields) result.append(reg.hlc);
    if (deleted) result.append(deleted->hlc);
    return result;
}

QJsonValue RecordChange::toJSON() const {
    QJsonObject object;
    if (!fields.empty()) object.insert(QStringLiteral("fields"), registerMapToJSON(fields));
    if (deleted) object.insert(QStringLiteral("deleted"), deleted->toJSON());
    return object;
}

QByteArray RecordChange::encoded() const {
    return encoded(fields.empty() ? QByteArray() : encodeRegisterMap(fields));
}

// The bytes must be those of this change's own fields, as nothing here checks them; they are left
// out when the map is empty. "deleted" comes before "fields" because that is the sorted key order.
// A change with only a delete gives {"deleted":{...}}, and an empty one gives {}.
QByteArray RecordChange::encoded(const QByteArray& encodedFields) const {
    QByteArray out;
    out.reserve(encodedFields.size() + 96);
    out += '{';
    if (deleted) {
        out += "\"deleted\":";
        appendRegister(out, JSONValue(deleted->value), deleted->hlc);
    }
    if (!fields.empty()) {
        if (deleted) out += ',';
        out += "\"fields\":";
        out += encodedFields;
    }
    out += '}';
    return out;
}

RecordChange RecordChange::fromJSON(const QJsonValue& json, const QStringList& codingPath) {
    const ObjectReader reader(json, codingPath);
    const QString fieldsKey = QStringLiteral("fields"), deletedKey = QStringLiteral("deleted");
    RecordChange change;
    if (!reader.isAbsent(fieldsKey))
        change.fields = registerMapFromJSON(reader.object().value(fieldsKey), codingPath + QStringList{fieldsKey});
    if (!reader.isAbsent(deletedKey))
        change.deleted =
            DeletedRegister::fromJSON(reader.object().value(deletedKey), codingPath + QStringList{deletedKey});
    return change;
}

}  // namespace tavlin

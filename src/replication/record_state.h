#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

#include "records/json_value.h"

namespace tavlin {

// One last-writer-wins field: a value and the clock text of the write that set it.
struct Register {
    JSONValue value;
    QString hlc;

    bool operator==(const Register&) const = default;

    // {"hlc": text, "value": any JSON value}; both keys required, "value" may be null.
    QJsonValue toJSON() const;
    static Register fromJSON(const QJsonValue& json, const QStringList& codingPath = {});
};

// The soft-delete flag of a record with its own stamp; the empty stamp orders before every stamp.
struct DeletedRegister {
    bool value = false;
    QString hlc;

    static DeletedRegister initial() { return DeletedRegister{false, QString()}; }
    bool operator==(const DeletedRegister&) const = default;

    QJsonValue toJSON() const;
    static DeletedRegister fromJSON(const QJsonValue& json, const QStringList& codingPath = {});
};

// Field name (column name) -> register.
using RegisterMap = std::map<QString, Register>;

// The JSON object of a register map, and back (each member must be a register).
QJsonValue registerMapToJSON(const RegisterMap& fields);
RegisterMap registerMapFromJSON(const QJsonValue& json, const QStringList& codingPath = {});
// The shared coder's bytes of registerMapToJSON(fields), written without the JSON tree (every
// change recorded writes one).
QByteArray encodeRegisterMap(const RegisterMap& fields);

// The merged replication state of one record.
struct RecordState {
    RegisterMap fields;
    DeletedRegister deleted;

    bool operator==(const RecordState&) const = default;

    // Each register's value under its field name.
    JSONValue::Object values() const;

    QJsonValue toJSON() const;
    static RecordState fromJSON(const QJsonValue& json, const QStringList& codingPath = {});
};

// A set of register writes for one record: a local edit going out or a record coming in.
struct RecordChange {
    RegisterMap fields;
    std::optional<DeletedRegister> deleted;

    RecordChange() = default;
    RecordChange(RegisterMap fields, std::optional<DeletedRegister> deleted = std::nullopt)
        : fields(std::move(fields)), deleted(std::move(deleted)) {}
    // The whole state as a change, its deleted register included.
    explicit RecordChange(const RecordState& state) : fields(state.fields), deleted(state.deleted) {}

    bool operator==(const RecordChange&) const = default;

    // Every field stamp, then the deleted register's stamp when present.
    QStringList stamps() const;

    // "fields" only when not empty, "deleted" only when present; both optional when reading.
    QJsonValue toJSON() const;
    // The shared coder's bytes of toJSON(), written without the JSON tree; the second form takes the
    // fields already written (encodeRegisterMap(fields)).
    QByteArray encoded() const;
    QByteArray encoded(const QByteArray& encodedFields) const;
    static RecordChange fromJSON(const QJsonValue& json, const QStringList& codingPath = {});
};

}  // namespace tavlin

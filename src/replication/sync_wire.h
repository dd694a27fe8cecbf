#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "replication/outbox_entry.h"
#include "replication/record_state.h"

namespace tavlin {

// One local change as the server receives it: the outbox row's identity and its registers.
struct WireChange {
    QString changeId;  // the row's change_id
    QString entity;
    QString id;  // the record's key
    RecordChange change;

    bool operator==(const WireChange&) const = default;

    // Compact, keys sorted: "change_id", "deleted" (when the change carries it), "entity", "fields"
    // (when not empty), "id".
    QByteArray encode() const;
};

// One outbox row ready to push.
struct PendingChange {
    std::int64_t rowId = 0;
    QString changeId;
    QString entity;
    QString entityId;
    QByteArray json;                // the WireChange, UTF-8
    std::optional<QString> sha256;  // the attachment file the change names (see fileHash)

    bool operator==(const PendingChange&) const = default;

    // Builds the change of a stored outbox row; throws the decoder's error when its payload is not
    // a change.
    static PendingChange fromOutbox(const OutboxEntry& entry);

    // For an "attachment" change, the text of its "sha256" register, but only when it is exactly
    // 64 lowercase hexadecimal digits: the hash becomes a file name and a URL piece, so any other
    // text counts as no hash.
    static std::optional<QString> fileHash(const QString& entity, const RecordChange& change);
};

// One record of a pulled page.
struct RemoteRecord {
    QString entity;
    QString id;
    std::int64_t seq = 0;
    RegisterMap fields;
    DeletedRegister deleted;

    bool operator==(const RemoteRecord&) const = default;

    RecordState state() const { return RecordState{fields, deleted}; }
    RecordChange change() const { return RecordChange(fields, deleted); }

    // The five keys "deleted", "entity", "fields", "id", "seq", compact and sorted.
    QByteArray encode() const;
    // All five keys required and not null; "seq" must be a JSON integer within 64 bits and is read
    // from its own digits, never through a double. Other keys are ignored. Throws DecodingError.
    static RemoteRecord decode(const QByteArray& bytes);
    // A JSON array of records, in order; the first bad record fails the whole array.
    static std::vector<RemoteRecord> decodeArray(const QByteArray& bytes);
    // The same for an array already parsed: `parsed` is what the JSON parser read from `bytes`, which
    // are not parsed a second time (a larger document parses once and hands its array here).
    static std::vector<RemoteRecord> decodeArray(const QJsonValue& parsed, const QByteArray& bytes);
};

// The outbox counts shown to the person: rows waiting to be sent and rows the server refused.
struct OutboxSummary {
    std::int64_t pending = 0;
    std::int64_t rejected = 0;
    bool operator==(const OutboxSummary&) const = default;
};

// Signed 64-bit decimal text: an optional sign, then digits only; absent for anything else
// (empty, other characters, out of range).
std::optional<std::int64_t> parseDecimalInt64(const QString& text);

}  // namespace tavlin

#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "db/database.h"
#include "records/instant.h"

namespace tavlin {

enum class OutboxOp { Create, Update, Delete };

QString toText(OutboxOp op);
std::optional<OutboxOp> outboxOpFromText(const QString& text);

struct RecordChange;

// One row of table "outbox": a local change waiting to be sent, in id order.
struct OutboxEntry {
    static constexpr const char* databaseTableName = "outbox";

    std::optional<std::int64_t> id;  // assigned by SQLite on insert
    QString entity;                  // entity (table) name
    QString entityId;                // lowercase record id, or a setting's key
    OutboxOp op = OutboxOp::Update;
    QByteArray payload;  // the change as shared-coder JSON text, in UTF-8
    Instant createdAt;
    QString changeId;               // lowercase time-ordered UUID text
    std::optional<QString> failed;  // the server's rejection code; absent while pending

    bool operator==(const OutboxEntry&) const = default;

    // Decodes the payload; throws the JSON decoder's error when it is not a change.
    RecordChange change() const;

    // Inserts the row (no conflict clause) and takes the new row id.
    void insert(Database& database);
    // Reads one row; an unknown op text or a missing required column fails with ValueMismatchError.
    static OutboxEntry fromRow(const Row& row);
    // Every row, by ascending id.
    static std::vector<OutboxEntry> fetchAll(Database& database);
};

}  // namespace tavlin

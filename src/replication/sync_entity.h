#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

#include "db/database.h"
#include "records/instant.h"
#include "records/json_value.h"
#include "replication/record_state.h"

namespace tavlin {

// The replication descriptor of one synced record type.
struct SyncEntity {
    // One row of the entity's table in replication form.
    struct Row {
        QString key;               // lowercase id text, or a setting's key
        JSONValue::Object values;  // field values by column name, local keys left out
        bool deleted = false;
        Instant updatedAt;
        bool operator==(const Row&) const = default;
    };

    // A text field as the row shows it when its value came from another device (through the server):
    // without control characters, so none reaches a list, a notification or a terminal.
    enum class Text {
        title,  // one line (tab and line breaks become spaces); blank after that: the empty title
        line,   // one line
        body,   // tab and line breaks kept
    };

    QString name;  // entity name, equal to the table name
    QString tableName;
    QString keyColumn;                // "id", or "key" for settings
    std::vector<QStringList> groups;  // fields that always travel together
    std::map<QString, Text> texts;    // the text fields cleaned on the way into the row

    // The value a register of `field` gives the row: cleaned as `texts` says, anything else as it is.
    // Deterministic and idempotent, so every device shows the same row for the same register; the
    // register itself keeps what was received, and merging never sees the cleaned form.
    JSONValue shown(const QString& field, const JSONValue& value) const;

    // Every row of the table, soft-deleted ones included, in database order.
    std::function<std::vector<Row>(Database&)> allRows;
    // Writes a merged state into the table (insert or update every column) and answers true; when
    // the state is not a record of this type, hides an existing row and answers whether the state
    // is a bare deletion.
    std::function<bool(Database&, const QString& key, const RecordState&, Instant updatedAt)> materialize;
    // Whether a state can be read as a record of this type.
    std::function<bool(const QString& key, const RecordState&)> decodes;

    // Adds every member of a group that has a member in `fields`.
    QSet<QString> widen(QSet<QString> fields) const;
};

// The fixed catalogue of the fifteen synced entities.
namespace SyncEntities {

// In the order in which the ledger seeding walks them: list, item, subtask, reminder, day_note,
// day_off, setting, occurrence, attachment, alert_ack, habit, habit_log, habit_stage, habit_task,
// trigger_reminder.
const std::vector<SyncEntity>& all();
const std::map<QString, const SyncEntity*>& byName();
// The entity of that name, or nullptr.
const SyncEntity* named(const QString& name);

}  // namespace SyncEntities

}  // namespace tavlin

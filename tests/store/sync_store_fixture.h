#pragma once

#include <gtest/gtest.h>

#include "core_store_fixture.h"
#include "replication/hlc.h"
#include "replication/sync_state.h"
#include "replication/sync_wire.h"

namespace tavlin::testsupport {

// The core store fixture with helpers for the replication tables and for pulled records.
class SyncStoreTest : public CoreStoreTest {
protected:
    static QString remoteNode() { return QStringLiteral("0190a1b2-0000-7000-8000-0000000000ff"); }

    // A clock stamp of another device, `seconds` after 2025-01-01 (negative: before).
    static QString stamp(double seconds, int counter = 0, const QString& node = remoteNode()) {
        return HLC{HLC::physicalMillis(utcInstant(2025, 1, 1) + seconds), counter, node}.description();
    }
    // A pulled record with every field register stamped alike.
    static RemoteRecord remote(const QString& entity, const QString& key, const JSONValue::Object& values,
                               const QString& hlc, bool deleted = false, std::int64_t seq = 1) {
        RemoteRecord record{entity, key, seq, {}, DeletedRegister{deleted, hlc}};
        for (const auto& [name, value] : values) record.fields[name] = Register{value, hlc};
        return record;
    }
    // The field values of a complete item (every column but the local keys).
    static JSONValue::Object itemValues(const QString& title, const QString& kind = QStringLiteral("task")) {
        return {{QStringLiteral("list_id"), JSONValue()},
                {QStringLiteral("kind"), kind},
                {QStringLiteral("title"), title},
                {QStringLiteral("body"), QString()},
                {QStringLiteral("status"), "open"},
                {QStringLiteral("done_at"), JSONValue()},
                {QStringLiteral("in_inbox"), false},
                {QStringLiteral("date"), JSONValue()},
                {QStringLiteral("start_at"), JSONValue()},
                {QStringLiteral("tz"), JSONValue()},
                {QStringLiteral("duration_min"), JSONValue()},
                {QStringLiteral("rrule"), JSONValue()},
                {QStringLiteral("important"), false},
                {QStringLiteral("sort"), 0},
                {QStringLiteral("created_at"), "2025-01-01T00:00:00.000Z"}};
    }

    std::optional<QString> meta(const QString& key) const {
        return store.read([&](Database& db) { return SyncMeta::get(db, key); });
    }
    void setMeta(const QString& key, const QString& value) const {
        store.write([&](Database& db) { SyncMeta::set(db, key, value); });
    }
    void execute(const QString& sql, const Arguments& arguments = {}) const {
        store.write([&](Database& db) { db.execute(sql, arguments); });
    }
    // The initial-upload queue as "entity id" texts, in queue order.
    QStringList queue() const {
        return store.read([](Database& db) {
            QStringList lines;
            db.forEachRow(QStringLiteral("SELECT entity, entity_id FROM initial_upload ORDER BY rowid"), {},
                          [&](const Row& r) { lines << *r.value(0).text() + u' ' + *r.value(1).text(); });
            return lines;
        });
    }
};

}  // namespace tavlin::testsupport

#pragma once

#include <QString>

#include <functional>
#include <type_traits>

#include "db/database.h"
#include "db/store_error.h"
#include "records/entity_id.h"
#include "records/instant.h"
#include "records/json_value.h"
#include "replication/outbox_entry.h"
#include "replication/record_rows.h"
#include "replication/wire_coding.h"

namespace tavlin {

// The store's clock: every reading is a new instant.
using StoreClock = std::function<Instant()>;

// Local change recording and tombstones: every write of a synced record calls one of these inside
// its own write transaction, after writing the row. They take no lock, catch nothing, and let the
// caller's transaction roll everything back on any error.
namespace ChangeLedger {

// Records the change of one record (read back from its row; `record` serves when there is none):
// the fields whose canonical JSON differs from the stored registers, widened to their field groups,
// and the deletion flag when it changed, all under one new stamp; merges them into the stored state
// and appends one outbox row. Records nothing when nothing changed. Throws StoreError
// unsupportedRecord when the stored state cannot be read as this record type.
template <StoreRecord R>
void recordLocalChange(Database& database, const StoreClock& clock, const R& record, OutboxOp op);

// recordLocalChange for a record whose row was just written from it by its key (RecordRows insert or
// update): when the record's values read back from its columns as they are, they are taken from the
// record and the row is not read again.
template <StoreRecord R>
void recordWrittenChange(Database& database, const StoreClock& clock, const R& record, OutboxOp op);

// Soft-deletes the live row with this key (deleted set, updated_at from the clock, every column
// written back) and records a "delete" change. Throws StoreError notFound when there is no row or
// it is already deleted.
template <StoreRecord R>
void tombstoneRecord(Database& database, const StoreClock& clock, const QString& key);
template <StoreRecord R>
void tombstoneRecord(Database& database, const StoreClock& clock, const EntityID& id) {
    tombstoneRecord<R>(database, clock, id.string());
}

// The untyped core of recordLocalChange: the record's current values and deletion flag.
void recordValues(Database& database, const StoreClock& clock, const QString& entity, const QString& key,
                  const JSONValue::Object& values, bool deleted, OutboxOp op);

template <StoreRecord R>
void recordLocalChange(Database& database, const StoreClock& clock, const R& record, OutboxOp op) {
    using Rows = RecordRows<R>;
    const QString key = Rows::keyText(record);
    const std::optional<R> stored = Rows::fetch(database, key);
    const JSONValue::Object values = WireCoding::values(stored ? *stored : record);
    recordValues(database, clock, Rows::table(), key, values, record.deleted, op);
}

template <StoreRecord R>
void recordWrittenChange(Database& database, const StoreClock& clock, const R& record, OutboxOp op) {
    using Rows = RecordRows<R>;
    if constexpr (std::is_same_v<R, Item>) {
        // Written by the typed path (the table is the item table) with values that read back unchanged.
        if (auto values = WireCoding::itemValues(record);
            values && RowCoding::isItemTable(RowCoding::columns(database, Rows::table()))) {
            recordValues(database, clock, Rows::table(), Rows::keyText(record), *values, record.deleted, op);
            return;
        }
    }
    recordLocalChange(database, clock, record, op);
}

template <StoreRecord R>
void tombstoneRecord(Database& database, const StoreClock& clock, const QString& key) {
    using Rows = RecordRows<R>;
    std::optional<R> record = Rows::fetch(database, key);
    if (!record || record->deleted) throw StoreError::notFound(Rows::table(), key);
    record->deleted = true;
    record->updatedAt = clock();
    Rows::update(database, *record);
    recordWrittenChange(database, clock, *record, OutboxOp::Delete);
}

}  // namespace ChangeLedger

}  // namespace tavlin

#pragma once

#include <QString>

#include <utility>

#include "db/database.h"
#include "db/store_error.h"
#include "replication/change_ledger.h"
#include "replication/record_rows.h"
#include "replication/wire_coding.h"

namespace tavlin {

// The forms every write of a synced record takes inside its one write transaction: read the stored
// row by its key, skip a write that changes nothing, stamp updated_at from the store's clock, write
// every column and record the change in the same transaction. The delete form is
// ChangeLedger::tombstoneRecord.
namespace WriteForms {

// The row with this key, soft-deleted or not.
template <StoreRecord R>
std::optional<R> stored(Database& database, const QString& key) {
    return RecordRows<R>::fetch(database, key);
}

// The live row with this key; a missing or deleted row fails with notFound (table name, key text).
template <StoreRecord R>
R live(Database& database, const QString& key) {
    std::optional<R> row = RecordRows<R>::fetch(database, key);
    if (!row || row->deleted) throw StoreError::notFound(RecordRows<R>::table(), key);
    return std::move(*row);
}

// Whether the candidate would leave the stored row as it is: the same replicated values (every
// column but the key, updated_at and deleted) and the same deleted flag.
template <StoreRecord R>
bool unchanged(const R& stored, const R& candidate) {
    return stored.deleted == candidate.deleted && WireCoding::values(stored) == WireCoding::values(candidate);
}

// The end of the update and revive forms: returns the stored row untouched when the candidate
// changes nothing; otherwise stamps it, writes every column by key and records an update.
template <StoreRecord R>
R writeIfChanged(Database& database, const StoreClock& clock, const R& stored, R candidate) {
    candidate.updatedAt = stored.updatedAt;
    if (unchanged(stored, candidate)) return stored;
    candidate.updatedAt = clock();
    RecordRows<R>::update(database, candidate);
    ChangeLedger::recordWrittenChange(database, clock, candidate, OutboxOp::Update);
    return candidate;
}

// Update form with the caller's record as the candidate (its key selects the row).
template <StoreRecord R>
R update(Database& database, const StoreClock& clock, R candidate) {
    const R row = live<R>(database, RecordRows<R>::keyText(candidate));
    return writeIfChanged(database, clock, row, std::move(candidate));
}

// Update form with the stored live row changed by change(R&).
template <StoreRecord R, class Change>
R updateStored(Database& database, const StoreClock& clock, const QString& key, Change&& change) {
    const R row = live<R>(database, key);
    R candidate = row;
    change(candidate);
    return writeIfChanged(database, clock, row, std::move(candidate));
}

// Create form: live, stamped, a plain insert (an existing key fails with the database's
// uniqueness error), then a create change. No read before and no no-op test.
template <StoreRecord R>
R create(Database& database, const StoreClock& clock, R record) {
    record.deleted = false;
    record.updatedAt = clock();
    RecordRows<R>::insert(database, record);
    ChangeLedger::recordWrittenChange(database, clock, record, OutboxOp::Create);
    return record;
}

// Revive form: the stored row, deleted or not (only a missing one fails with notFound), made live
// and changed by change(R&); a deleted row is always written, an unchanged live one left alone.
template <StoreRecord R, class Change>
R revive(Database& database, const StoreClock& clock, const QString& key, Change&& change) {
    const std::optional<R> row = RecordRows<R>::fetch(database, key);
    if (!row) throw StoreError::notFound(RecordRows<R>::table(), key);
    R candidate = *row;
    candidate.deleted = false;
    change(candidate);
    return writeIfChanged(database, clock, *row, std::move(candidate));
}

template <StoreRecord R>
R revive(Database& database, const StoreClock& clock, const QString& key) {
    return revive<R>(database, clock, key, [](R&) {});
}

}  // namespace WriteForms

}  // namespace tavlin

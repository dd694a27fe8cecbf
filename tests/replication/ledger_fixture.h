/*
 * Builds an in-memory database with the record and replication tables, and gives tests short ways
 * to write records and read back what the ledger stored. A test creates a Ledger, moves its now
 * field when time should pass, and calls write, which saves the row and records the change with
 * the ledger's clock. The outbox, the last stamp and the field registers can then be compared with
 * exact texts, because node, time and ids are fixed.
 */
#pragma once

#include <QString>

#include <memory>

#include "db/database.h"
#include "records/records.h"
#include "replication/change_ledger.h"
#include "replication/sync_state.h"

namespace tavlin::testing {

// The record and ledger tables as the schema leaves them, for an in-memory ledger.
inline const char* kLedgerSchema = R"SQL(
CREATE TABLE list (id TEXT PRIMARY KEY NOT NULL, title TEXT NOT NULL, icon TEXT NOT NULL DEFAULT '',
  color TEXT NOT NULL DEFAULT '', sort INTEGER NOT NULL DEFAULT 0, updated_at DATETIME NOT NULL,
  deleted BOOLEAN NOT NULL DEFAULT 0);
CREATE TABLE item (id TEXT PRIMARY KEY NOT NULL, list_id TEXT, kind TEXT NOT NULL, title TEXT NOT NULL,
  body TEXT NOT NULL DEFAULT '', status TEXT NOT NULL DEFAULT 'open', done_at DATETIME,
  in_inbox BOOLEAN NOT NULL DEFAULT 0, start_at DATETIME, tz TEXT, date TEXT, duration_min INTEGER, rrule TEXT,
  important BOOLEAN NOT NULL DEFAULT 0, sort INTEGER NOT NULL DEFAULT 0, created_at DATETIME NOT NULL,
  updated_at DATETIME NOT NULL, deleted BOOLEAN NOT NULL DEFAULT 0);
CREATE TABLE reminder (id TEXT PRIMARY KEY NOT NULL, item_id TEXT NOT NULL, offset_min INTEGER, at DATETIME,
  level TEXT NOT NULL DEFAULT 'notify', updated_at DATETIME NOT NULL, deleted BOOLEAN NOT NULL DEFAULT 0);
CREATE TABLE setting (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL, updated_at DATETIME NOT NULL,
  deleted BOOLEAN NOT NULL DEFAULT 0);
CREATE TABLE outbox (id INTEGER PRIMARY KEY AUTOINCREMENT, entity TEXT NOT NULL, entity_id TEXT NOT NULL,
  op TEXT NOT NULL, payload TEXT NOT NULL, created_at DATETIME NOT NULL, change_id TEXT NOT NULL DEFAULT '',
  failed TEXT);
CREATE TABLE sync_meta (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);
CREATE TABLE sync_record (entity TEXT NOT NULL, entity_id TEXT NOT NULL, fields TEXT NOT NULL,
  deleted BOOLEAN NOT NULL, deleted_hlc TEXT NOT NULL, pinned BOOLEAN NOT NULL DEFAULT 0,
  PRIMARY KEY (entity, entity_id));
)SQL";

// A fixed node id makes the full text of a stamp predictable in expectations.
inline const QString kNode = QStringLiteral("0192a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b");

// 2025-01-31T08:05:09.250Z
inline Instant fixedNow() {
    // The fraction .25 is exact in binary, so the conversion to milliseconds gives 1738310709250
    // with no rounding.
    return Instant::fromUnixSeconds(1738310709.25);
}

inline EntityID idNumber(int n) {
    // Pads n with zeros to the 12 digits of the last group, so 3 gives an id ending in
    // 000000000003. The result is dereferenced unchecked, so n must not be negative: a minus sign
    // would spoil the id.
    return *EntityID::fromString(QStringLiteral("0194b7a0-0000-7000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// An in-memory ledger with a clock the test moves by hand.
struct Ledger {
    std::unique_ptr<Database> database = std::make_unique<Database>(QStringLiteral(":memory:"));
    Instant now = fixedNow();
    // The lambda reads now through this at each call, so assigning to now takes effect at once. A
    // Ledger must stay where it was built, since a moved one would keep a clock that points at the
    // old object.
    StoreClock clock = [this] { return now; };

    // Pass false to leave hlc_node unset, as seeding tests need. The schema has to run first
    // because the node is stored in sync_meta.
    explicit Ledger(bool withNode = true) {
        database->executeScript(QString::fromLatin1(kLedgerSchema));
        if (withNode) SyncMeta::set(*database, QStringLiteral("hlc_node"), kNode);
    }
    Database& db() { return *database; }

    // A store write: the row, then its change, in one transaction.
    template <class R>
    void write(const R& record, OutboxOp op) {
        // The op reaches only the ledger; the row is saved the same way for each op. For a
        // deletion the caller must therefore set the record's own deleted flag before calling.
        db().inTransaction([&](Database& database) {
            RecordRows<R>::save(database, record);
            ChangeLedger::recordLocalChange(database, clock, record, op);
        });
    }

    qint64 count(const QString& table) {
        // A table name cannot be a bound parameter, so it is joined into the SQL; pass fixed names
        // only. -1 stands for a result that is not an integer and cannot be mistaken for an empty
        // table.
        return db().fetchValue(QStringLiteral("SELECT COUNT(*) FROM ") + table)->integer().value_or(-1);
    }
    std::vector<OutboxEntry> outbox() { return OutboxEntry::fetchAll(db()); }
    QString last() { return SyncMeta::get(db(), QStringLiteral("hlc_last")).value_or(QString()); }
    QString fieldsText(const QString& entity, const QString& id) {
        const auto value = db().fetchValue(
            QStringLiteral("SELECT fields FROM sync_record WHERE entity = ? AND entity_id = ?"), {entity, id});
        // A missing record gives an empty text, so a comparison fails in the test instead of
        // dereferencing nothing.
        return value ? value->text().value_or(QString()) : QString();
    }
};

inline TavlinList makeList(int n, const QString& title) {
    TavlinList list;
    list.id = idNumber(n);
    list.title = title;
    list.icon = QStringLiteral("list.bullet");
    list.sort = 3;
    list.updatedAt = fixedNow();
    return list;
}

inline Item makeItem(int n, const QString& title) {
    Item item;
    item.id = idNumber(n);
    item.kind = ItemKind::task;
    item.title = title;
    // Almost three hours before updatedAt, so a test can tell which of the two times a stamp came
    // from.
    item.createdAt = Instant::fromUnixSeconds(1738300000.5);
    item.updatedAt = fixedNow();
    return item;
}

}  // namespace tavlin::testing

#pragma once

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <memory>

#include "db/store_error.h"
#include "replication/outbox_entry.h"
#include "replication/record_rows.h"
#include "store/tavlin_store.h"
#include "support/fixed_calendars.h"

namespace tavlin::testsupport {

// An in-memory store whose clock steps one second per reading from 2025-03-01 10:00:00 UTC, with
// helpers to look at rows, the outbox and the whole database.
class CoreStoreTest : public ::testing::Test {
protected:
    static Instant start() { return utcInstant(2025, 3, 1, 10, 0, 0); }

    std::shared_ptr<std::atomic<int>> readings = std::make_shared<std::atomic<int>>(0);
    TavlinStore store = TavlinStore::inMemory([r = readings] { return start() + double(r->fetch_add(1)); });

    // The instant of the clock's last reading.
    Instant lastReading() const { return start() + double(readings->load() - 1); }

    // A fixed id per number, in number order as text.
    static EntityID id(int n) {
        return *EntityID::fromString(QStringLiteral("00000000-0000-7000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
    }

    std::vector<OutboxEntry> outbox() const {
        return store.read([](Database& db) { return OutboxEntry::fetchAll(db); });
    }
    // The outbox rows as "op entity id" texts, in order.
    QStringList outboxSummary() const {
        QStringList lines;
        for (const auto& entry : outbox()) lines << toText(entry.op) + u' ' + entry.entity + u' ' + entry.entityId;
        return lines;
    }

    template <StoreRecord R>
    std::optional<R> row(const QString& key) const {
        return store.read([&](Database& db) { return RecordRows<R>::fetch(db, key); });
    }
    template <StoreRecord R>
    std::optional<R> row(const EntityID& key) const {
        return row<R>(key.string());
    }

    // Every row of the record tables and the ledger, as text: equal snapshots mean nothing was written.
    QStringList snapshot() const {
        return store.read([](Database& db) {
            QStringList lines;
            for (const char* table : {"list", "item", "subtask", "reminder", "day_note", "day_off", "setting",
                                      "attachment", "occurrence", "outbox", "sync_record", "sync_meta"}) {
                db.forEachRow(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(table)), {},
                              [&](const Row& r) {
                                  QString line = QLatin1String(table);
                                  for (int i = 0; i < r.columnCount(); ++i) line += u'|' + r.value(i).description();
                                  lines << line;
                              });
            }
            return lines;
        });
    }

    static Item makeItem(int n, ItemKind kind = ItemKind::task) {
        Item item;
        item.id = id(n);
        item.kind = kind;
        item.title = QStringLiteral("item %1").arg(n);
        item.createdAt = utcInstant(2025, 1, 1) + double(n);
        return item;
    }
    Item createItem(int n, ItemKind kind = ItemKind::task, const std::function<void(Item&)>& edit = {}) {
        Item item = makeItem(n, kind);
        if (edit) edit(item);
        return store.createItem(item);
    }
};

// Expects `body` to throw StoreError notFound with this entity and id text.
template <class F>
void expectNotFound(F&& body, const QString& entity, const QString& id) {
    try {
        body();
        ADD_FAILURE() << "no error; expected notFound " << entity.toStdString() << " " << id.toStdString();
    } catch (const StoreError& error) {
        EXPECT_EQ(error, StoreError::notFound(entity, id)) << error.what();
    }
}

}  // namespace tavlin::testsupport

#pragma once

// A fresh in-memory store with a clock the test sets, and the reads the store-feature tests check
// their writes with: rows as stored (deleted ones included) and the outbox.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "db/store_error.h"
#include "replication/outbox_entry.h"
#include "replication/record_rows.h"
#include "store/tavlin_store.h"
#include "support/fixed_calendars.h"

namespace tavlin::testsupport {

// The lowercase UUID text whose order follows n: id(1) < id(2) < ... as identifiers and as texts.
inline EntityID id(int n) {
    return *EntityID::fromString(QStringLiteral("%1-0000-7000-8000-000000000000").arg(n, 8, 16, QLatin1Char('0')));
}

class StoreFeatureTest : public ::testing::Test {
protected:
    // Every reading returns the instant last set (a fixed clock unless a test moves it).
    std::shared_ptr<std::atomic<double>> now =
        std::make_shared<std::atomic<double>>(utcInstant(2026, 3, 1, 10).seconds);
    TavlinStore store = TavlinStore::inMemory([now = now] { return Instant{now->load()}; });

    Instant clockNow() const { return Instant{now->load()}; }
    void setClock(Instant instant) { now->store(instant.seconds); }

    // The row with this key as stored, soft-deleted or not.
    template <StoreRecord R>
    std::optional<R> row(const QString& key) const {
        return store.read([&](Database& database) { return RecordRows<R>::fetch(database, key); });
    }
    template <StoreRecord R>
    std::optional<R> row(const EntityID& id) const {
        return row<R>(id.string());
    }
    template <StoreRecord R>
    std::vector<R> rows() const {
        return store.read([](Database& database) { return RecordRows<R>::fetchAll(database); });
    }

    std::vector<OutboxEntry> outbox() const {
        return store.read([](Database& database) { return OutboxEntry::fetchAll(database); });
    }
    // The outbox rows added since `before` rows, as "op entity key" lines, in order.
    std::vector<std::string> outboxSince(size_t before) const {
        std::vector<std::string> lines;
        const std::vector<OutboxEntry> all = outbox();
        for (size_t i = before; i < all.size(); ++i)
            lines.push_back((toText(all[i].op) + " " + all[i].entity + " " + all[i].entityId).toStdString());
        return lines;
    }
};

inline std::string change(const char* op, const char* entity, const QString& key) {
    return std::string(op) + " " + entity + " " + key.toStdString();
}
inline std::string change(const char* op, const char* entity, const EntityID& id) {
    return change(op, entity, id.string());
}

// Runs `body` and checks that it throws StoreError notFound(entity, key).
template <class F>
void expectFeatureNotFound(F&& body, const QString& entity, const QString& key) {
    try {
        body();
        ADD_FAILURE() << "expected notFound(" << entity.toStdString() << ", " << key.toStdString() << ")";
    } catch (const StoreError& error) {
        EXPECT_EQ(error, StoreError::notFound(entity, key)) << error.what();
    }
}

}  // namespace tavlin::testsupport

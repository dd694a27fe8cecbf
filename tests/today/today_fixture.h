/*
 * Puts entries into the store under Berlin wall-clock times and counts the queued outbox entries.
 * Tests can thus set up a day through the store and then check how often something was written,
 * not just the final value.
 */
#pragma once

#include "app/app_model.h"
#include "db/database.h"
#include "model_fixture.h"
#include "platform/manual_clock.h"
#include "qt_environment.h"
#include "replication/outbox_entry.h"
#include "today/today_status.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

namespace tavlin::testsupport {

// Takes Berlin wall time and returns it in UTC: berlinTime(2026, 3, 6, 13, 0) is 12:00 UTC, as
// Berlin is one hour ahead in early March.
inline QDateTime berlinTime(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone("Europe/Berlin")).toUTC();
}
inline Instant berlinInstant(int y, int mo, int d, int h, int mi, int s = 0) {
    return instantOf(berlinTime(y, mo, d, h, mi, s));
}

// The application model over an in-memory store, with helpers for entries and the queued writes.
class TodayFixture : public ModelFixture {
protected:
    Item makeItem(const QString& title, ItemKind kind = ItemKind::task, ItemTiming timing = ItemTiming::none(),
                  bool inInbox = false, std::optional<Instant> createdAt = std::nullopt) {
        Item item;
        item.id = EntityID::generate(store_->now());
        item.kind = kind;
        item.title = title;
        item.timing = timing;
        item.inInbox = inInbox;
        item.createdAt = createdAt.value_or(store_->now());
        // A task at a set time gets an hour's length; notes, all-day tasks and tasks without a
        // time keep the default duration.
        if (kind == ItemKind::task && timing.asAt()) item.durationMin = 60;
        return store_->createItem(item);
    }
    // The queued changes of one entity kind: how many writes reached the store.
    int writesOf(const QString& entity) const {
        int count = 0;
        for (const auto& entry : store_->read([](Database& db) { return OutboxEntry::fetchAll(db); })) {
            if (entry.entity == entity) ++count;
        }
        return count;
    }
};

}  // namespace tavlin::testsupport

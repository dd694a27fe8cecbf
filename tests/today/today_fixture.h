#pragma once

#include "app/app_model.h"
#include "db/database.h"
#include "language_fixture.h"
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

inline QDateTime berlinTime(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone("Europe/Berlin")).toUTC();
}
inline Instant berlinInstant(int y, int mo, int d, int h, int mi, int s = 0) {
    return instantOf(berlinTime(y, mo, d, h, mi, s));
}

// Runs the event loop until `condition` holds (true) or a generous bound passes (false): for store values that
// arrive from the store's own reader threads.
inline bool eventually(const std::function<bool()>& condition, int boundMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > boundMs) return false;
        settle();
        QThread::yieldCurrentThread();
    }
    return true;
}

// An in-memory store behind an application model, a manual clock in Berlin (Friday 6 March 2026, 12:00 unless
// moved) and a sandboxed home for the user defaults.
class TodayFixture : public LanguageFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        auto seconds = std::make_shared<std::atomic<int>>(0);
        const Instant base = berlinInstant(2026, 3, 6, 12, 0);
        store_.emplace(TavlinStore::inMemory([seconds, base] { return base + double(seconds->fetch_add(1)); }));
        model_ = std::make_unique<AppModel>(
            AppModel::Opened{*store_, AttachmentFiles(sandbox_.root() + QStringLiteral("/attachments")), std::nullopt});
        model_->setConsole([this](const QString& line) { console_ << line; });
    }
    void TearDown() override {
        settle();
        model_.reset();
        LanguageFixture::TearDown();
    }

    Item makeItem(const QString& title, ItemKind kind = ItemKind::task, ItemTiming timing = ItemTiming::none(),
                  bool inInbox = false, std::optional<Instant> createdAt = std::nullopt) {
        Item item;
        item.id = EntityID::generate(store_->now());
        item.kind = kind;
        item.title = title;
        item.timing = timing;
        item.inInbox = inInbox;
        item.createdAt = createdAt.value_or(store_->now());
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

    ManualClock clock_{berlinTime(2026, 3, 6, 12, 0), QTimeZone("Europe/Berlin")};
    std::optional<TavlinStore> store_;
    std::unique_ptr<AppModel> model_;
    QStringList console_;
};

}  // namespace tavlin::testsupport

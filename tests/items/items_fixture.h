#pragma once

#include "app/app_model.h"
#include "language_fixture.h"
#include "qt_environment.h"
#include "replication/outbox_entry.h"
#include "support/event_tick.h"
#include "support/fixed_calendars.h"

#include <QCoroTask>
#include <QElapsedTimer>

#include <atomic>
#include <memory>

namespace tavlin::testsupport {

// An application model on an in-memory store whose clock moves one second at every reading, in Russian,
// with the console collected.
class ItemsFixture : public LanguageFixture {
public:
    void SetUp() override {
        LanguageFixture::SetUp();
        auto seconds = std::make_shared<std::atomic<int>>(0);
        const Instant base = utcInstant(2026, 3, 6, 9, 0);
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

    const TavlinStore& store() const { return *store_; }

    // Runs the event loop until `done` holds: store observations deliver from the store's own thread, on its
    // time. Waits for events (never sleeps) and gives up after a generous bound.
    template <class Predicate>
    static bool settleUntil(Predicate done, int boundMs = 5000) {
        QElapsedTimer timer;
        timer.start();
        settle();
        while (!done()) {
            if (timer.elapsed() > boundMs) return false;
            waitForEventOrTick();
            settle();
        }
        return true;
    }

    Item makeItem(const QString& title, ItemKind kind = ItemKind::task, const std::function<void(Item&)>& edit = {}) {
        Item item;
        item.id = EntityID::generate(store_->now());
        item.kind = kind;
        item.title = title;
        item.createdAt = store_->now();
        if (edit) edit(item);
        return store_->createItem(item);
    }
    TavlinList makeList(const QString& title, int64_t sort, const QString& icon = QStringLiteral("list.bullet")) {
        TavlinList list;
        list.id = EntityID::generate(store_->now());
        list.title = title;
        list.icon = icon;
        list.sort = sort;
        return store_->createList(list);
    }
    Subtask makeSubtask(const EntityID& itemId, const QString& title, int64_t sort) {
        Subtask subtask;
        subtask.id = EntityID::generate(store_->now());
        subtask.itemId = itemId;
        subtask.title = title;
        subtask.sort = sort;
        return store_->createSubtask(subtask);
    }
    // The queued changes, one "operation entity id" text each: equal lists mean nothing was written.
    QStringList outboxSummary() const {
        QStringList lines;
        for (const auto& entry : store_->read([](Database& db) { return OutboxEntry::fetchAll(db); })) {
            lines << toText(entry.op) + u' ' + entry.entity + u' ' + entry.entityId;
        }
        return lines;
    }

    std::optional<TavlinStore> store_;
    std::unique_ptr<AppModel> model_;
    QStringList console_;
};

}  // namespace tavlin::testsupport

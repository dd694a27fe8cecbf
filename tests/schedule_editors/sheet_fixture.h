/*
 * Opens the application model with one clock and gives the sheets another. The clock passed to
 * openModel moves on by one second at each reading, from 1 March 2026, while clock() reads now_,
 * which stands still until a test changes it. The helpers write items and timings and read
 * occurrences back in the same Berlin calendar.
 */
#pragma once

#include "app/app_model.h"
#include "app/language_fixture.h"
#include "app/model_fixture.h"
#include "app/qt_environment.h"
#include "support/fixed_calendars.h"

#include <QCoroTask>

#include <atomic>
#include <memory>

namespace tavlin::testsupport {

// An application model on an in-memory store, Berlin as the device calendar and a clock the test moves.
// Now starts on Monday 9 March 2026, 09:00 in Berlin.
class SheetFixture : public OpenedModelFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        // Shared ownership, since the lambda outlives SetUp. fetch_add returns the value before
        // the step, so readings run base, base plus 1, base plus 2 and no two are equal.
        auto seconds = std::make_shared<std::atomic<int>>(0);
        const Instant base = utcInstant(2026, 3, 1);
        openModel([seconds, base] { return base + double(seconds->fetch_add(1)); });
    }

    std::function<Instant()> clock() {
        // Copies the pointer, not the time, so a later change to *now_ reaches sheets already
        // open.
        return [now = now_] { return *now; };
    }
    static Instant berlinAt(int64_t month, int64_t day, int64_t hour, int64_t minute = 0) {
        return *berlin().instant(2026, month, day, hour, minute);
    }
    static ItemTiming berlinTiming(int64_t month, int64_t day, int64_t hour, int64_t minute = 0) {
        return ItemTiming::at(berlinAt(month, day, hour, minute), QStringLiteral("Europe/Berlin"));
    }

    Item makeItem(const QString& title, ItemKind kind, const ItemTiming& timing,
                  std::optional<int64_t> durationMin = std::nullopt, bool inInbox = false,
                  std::optional<QString> rrule = std::nullopt) {
        Item item;
        item.id = EntityID::generate(store_->now());
        item.kind = kind;
        item.title = title;
        item.timing = timing;
        item.durationMin = durationMin;
        item.inInbox = inInbox;
        item.rrule = std::move(rrule);
        item.createdAt = store_->now();
        return store_->createItem(item);
    }
    std::vector<Occurrence> occurrences(LocalDate from, LocalDate through) const {
        return store_->scheduledOccurrences(from, through, calendar_);
    }

    const Calendar calendar_ = berlin();
    std::shared_ptr<Instant> now_ = std::make_shared<Instant>(*berlin().instant(2026, 3, 9, 9, 0));
};

}  // namespace tavlin::testsupport

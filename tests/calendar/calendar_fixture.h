/*
 * Builds the surroundings the calendar tests run in: an in-memory store, an application model, a
 * window that only records, and a page made on demand. Tests put items in through create(), build
 * a page with page(), and call finish() before reading results back from the store. Two clocks run
 * apart: the store stamps items with its own advancing clock, while the page reads now_, which a
 * test may set. The page points at the model, window and settings, so teardown releases it first.
 */
#pragma once

#include "app/app_model.h"
#include "app/screen_registry.h"
#include "calendar/calendar_environment.h"
#include "calendar/calendar_page_model.h"
#include "language_fixture.h"
#include "qt_environment.h"
#include "replication/outbox_entry.h"
#include "support/fixed_calendars.h"

#include <QSettings>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace tavlin::testsupport {

// The result is dereferenced unchecked, so the date and time must be ones the calendar can
// resolve.
inline Instant berlinAt(int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi = 0, double s = 0) {
    return *berlin().instant(y, mo, d, h, mi, s);
}

// A main window as far as the calendar sees it: the inspector it opens occurrences in and its calendar mode.
class FakeWindow : public WindowContext {
public:
    // Both actions capture this, so they may be called only while the window lives. Opening adds
    // to the history in opened and also sets inspected, the current state.
    explicit FakeWindow(AppModel& model) : model_(model) {
        action_.open = [this](const Occurrence& occurrence) {
            opened.push_back(occurrence);
            inspected = occurrence.id();
        };
        action_.close = [this] {
            ++closed;
            inspected.reset();
        };
    }
    AppModel& model() const override { return model_; }
    const OpenItemAction& openItem() const override { return action_; }
    std::optional<QString> inspectedId() const override { return inspected; }
    CalendarMode calendarMode() const override { return mode; }
    void setCalendarMode(CalendarMode m) override {
        // Setting the same mode again emits nothing. A test that assigns the mode field directly
        // emits no signal either.
        if (m == mode) return;
        mode = m;
        Q_EMIT calendarModeChanged();
    }

    // A test may set this itself to pretend the inspector is open. That leaves opened and closed
    // untouched, so they count only what the page did.
    std::optional<QString> inspected;
    std::vector<Occurrence> opened;
    int closed = 0;
    CalendarMode mode = CalendarMode::week;

private:
    AppModel& model_;
    OpenItemAction action_;
};

// An in-memory store behind an application model, a Berlin calendar with Monday first, a clock the test moves
// (Monday 7 December 2026, 10:00 unless moved) and a sandboxed settings file.
class CalendarFixture : public LanguageFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        // Each reading of the store's clock is one second after the last: 08:00:00, 08:00:01 and
        // so on from 1 December. The counter is shared because the closure outlives SetUp().
        auto seconds = std::make_shared<std::atomic<int>>(0);
        const Instant base = berlinAt(2026, 12, 1, 8);
        store_.emplace(TavlinStore::inMemory([seconds, base] { return base + double(seconds->fetch_add(1)); }));
        model_ = std::make_unique<AppModel>(
            AppModel::Opened{*store_, AttachmentFiles(sandbox_.root() + QStringLiteral("/attachments")), std::nullopt});
        model_->setConsole([this](const QString& line) { console_ << line; });
        settings_ =
            std::make_unique<QSettings>(sandbox_.root() + QStringLiteral("/velmora.conf"), QSettings::IniFormat);
        window_ = std::make_unique<FakeWindow>(*model_);
    }
    // The order matters: the page uses the window and the model, and the window holds a reference
    // to the model. The model's console callback appends to console_, which is destroyed before
    // model_ among the members, so the model has to go here.
    void TearDown() override {
        settle();
        page_.reset();
        window_.reset();
        model_.reset();
        LanguageFixture::TearDown();
    }

    // Weekdays count from 1 for Monday to 7 for Sunday. The clock reads now_ at each call, so a
    // change to it also reaches a page already built.
    CalendarEnvironment environment(int firstWeekday = 1) {
        return {[firstWeekday] { return calendarIn("Europe/Berlin", firstWeekday); }, [this] { return now_; }};
    }
    // Each call replaces the page, which ends references to the previous one. Without a window the
    // page gets a null pointer.
    CalendarPageModel& page(bool withWindow = true) {
        page_ = std::make_unique<CalendarPageModel>(model_.get(), withWindow ? window_.get() : nullptr, environment(),
                                                    settings_.get());
        return *page_;
    }

    // The zone is fixed to Berlin, and minutes of nullopt leave the item without a duration.
    // Returns the item as the store gives it back.
    Item create(const QString& title, Instant start, std::optional<int64_t> minutes = 60,
                ItemKind kind = ItemKind::task, std::optional<QString> rrule = std::nullopt) {
        Item item;
        item.id = EntityID::generate(store_->now());
        item.kind = kind;
        item.title = title;
        item.timing = ItemTiming::at(start, QStringLiteral("Europe/Berlin"));
        item.durationMin = minutes;
        item.rrule = std::move(rrule);
        item.createdAt = store_->now();
        return store_->createItem(item);
    }
    // The occurrences the screen would observe for the days given.
    std::vector<Occurrence> stored(const LocalDate& from, const LocalDate& through) const {
        return store_->scheduledOccurrences(from, through, berlin());
    }
    Occurrence occurrenceOf(const Item& item, const LocalDate& day) const {
        for (const Occurrence& o : stored(day, day)) {
            if (o.stored().id == item.id) return o;
        }
        ADD_FAILURE() << "no occurrence on the day";
        return Occurrence(item);
    }
    // Lets the page's writes and reads finish (the fixture's page unless another is given).
    void finish(CalendarPageModel* page = nullptr) {
        // Writes are waited for first, then settle() gives the reads that follow them a chance to
        // arrive. A timeout fails the test but returns only from this helper.
        CalendarPageModel* waited = page ? page : page_.get();
        ASSERT_TRUE(waitUntil([waited] { return waited->runningWrites() == 0; }));
        settle();
    }
    static std::vector<QString> titles(const std::vector<CalendarPageModel::DropChoice>& choices) {
        std::vector<QString> out;
        for (const auto& c : choices) out.push_back(c.title);
        return out;
    }

    // Separate from the store's clock, so moving it does not change the creation times of items.
    Instant now_ = berlinAt(2026, 12, 7, 10);
    std::optional<TavlinStore> store_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<FakeWindow> window_;
    std::unique_ptr<CalendarPageModel> page_;
    QStringList console_;
};

}  // namespace tavlin::testsupport

/*
 * Drives the calendar page with simulated drags and checks what reaches the store, the
 * confirmation and the inspector. A test creates items, shows a page, waits until the observed
 * occurrences arrive and then calls dropped() with a day offset and minutes. A drop either writes
 * at once, does nothing, or leaves a pendingDrop() whose title, message and choices are checked
 * before choose() or dismissDrop() resolves it. Writes run asynchronously, so finish() has to come
 * before the store is read back. Starts are read from the store, not from the page, so they prove
 * what was saved.
 */
#include <gtest/gtest.h>

#include "calendar_fixture.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

// The day of the fixture's default clock and, with Monday first, the leftmost column of the week.
const LocalDate kMonday{2026, 12, 7};
const QString kZone = QStringLiteral("Europe/Berlin");

class CalendarDrop : public CalendarFixture {
protected:
    // The page in the given mode on the week of 7 December, observing it.
    CalendarPageModel& shown(CalendarMode mode = CalendarMode::week) {
        // The mode goes in before the page is built, so the page starts in it. page() replaces the
        // fixture's page, so a reference from an earlier call must not be used afterwards.
        window_->mode = mode;
        CalendarPageModel& p = page();
        p.show();
        return p;
    }
    // A timeout fails the test, but ASSERT_TRUE returns only from this helper: the caller goes on
    // with whatever items there are.
    void waitForItems(CalendarPageModel& p, size_t count) {
        ASSERT_TRUE(waitUntil([&] { return p.items().size() == count; }));
    }
    // For a series this is the start stored on the item itself, not that of a single occurrence.
    // The item must exist and be timed, as both results are dereferenced unchecked.
    Instant startOf(const EntityID& id) { return store_->item(id)->timing.asAt()->instant; }
    // Counts the outbox entries. Equal counts before and after a gesture show that it queued no
    // change.
    size_t changes() {
        return store_->read([](Database& db) { return OutboxEntry::fetchAll(db); }).size();
    }
    // Looks among what the page shows, so the page must have loaded the day first. A miss is
    // recorded as a failure and an empty occurrence is returned, which lets the test run on to its
    // other checks.
    Occurrence shownOccurrence(CalendarPageModel& p, const EntityID& id, const LocalDate& day) {
        for (const Occurrence& o : p.itemsOn(day)) {
            if (o.stored().id == id) return o;
        }
        ADD_FAILURE() << "not shown on " << day.toString().toStdString();
        return Occurrence();
    }
};

TEST_F(CalendarDrop, OneOffOnFreeTimeMovesAtOnce) {
    const Item item = create(QStringLiteral("write"), berlinAt(2026, 12, 8, 9));
    CalendarPageModel& p = shown();
    waitForItems(p, 1);
    // 26.0 / 52 * 60 is 30 minutes, so Tuesday 09:00 plus one day and 30 minutes gives Wednesday
    // 09:30.
    p.dropped(p.items()[0], 1, 26.0 / 52 * 60);  // a day on, half an hour down
    EXPECT_FALSE(p.pendingDrop());
    finish();
    EXPECT_EQ(startOf(item.id), berlinAt(2026, 12, 9, 9, 30));
    EXPECT_TRUE(console_.isEmpty());
}

TEST_F(CalendarDrop, ClampsToTheVisibleDaysAndIgnoresWhatCannotMove) {
    const Item item = create(QStringLiteral("write"), berlinAt(2026, 12, 12, 9));  // Saturday
    // Built by hand because the fixture's create() makes timed items only.
    Item whole;
    whole.id = EntityID::generate(store_->now());
    whole.kind = ItemKind::task;
    whole.title = QStringLiteral("all day");
    whole.timing = ItemTiming::allDay(kMonday);
    whole.createdAt = store_->now();
    store_->createItem(whole);
    CalendarPageModel& p = shown();
    waitForItems(p, 2);
    const Occurrence allDayOccurrence = p.allDayOn(kMonday).front();
    // Taken once both items are stored and shown, so that creating them does not count as a
    // change.
    const size_t before = changes();
    p.dropped(allDayOccurrence, 1, 120);  // an all-day entry does not move
    settle();
    EXPECT_EQ(changes(), before);

    // Saturday is column 5 counted from 0. Five further would be column 10, which is held at
    // column 6, Sunday the 13th, with the time kept at 09:00.
    p.dropped(shownOccurrence(p, item.id, {2026, 12, 12}), 5, 0);  // past the last column: Sunday
    finish();
    EXPECT_EQ(startOf(item.id), berlinAt(2026, 12, 13, 9));
}

TEST_F(CalendarDrop, DayModeNeverChangesTheDay) {
    const Item item = create(QStringLiteral("write"), berlinAt(2026, 12, 7, 9));
    CalendarPageModel& p = shown(CalendarMode::day);
    waitForItems(p, 1);
    // Day mode has one column, so the offset of 3 days is dropped while the 60 minutes still
    // count: 09:00 becomes 10:00 on the same Monday.
    p.dropped(shownOccurrence(p, item.id, kMonday), 3, 60);
    finish();
    EXPECT_EQ(startOf(item.id), berlinAt(2026, 12, 7, 10));
}

// A drag that rounds to no movement writes nothing: a start with seconds keeps them, and a repeating entry is not
// asked about.
TEST_F(CalendarDrop, NoQuarterHourNoDayNoWrite) {
    // The 30 seconds reveal a needless write: storing a start rounded to the quarter hour would
    // lose them.
    const Item item = create(QStringLiteral("write"), berlinAt(2026, 12, 8, 9, 0, 30));
    const Item series = create(QStringLiteral("standup"), berlinAt(2026, 12, 1, 11, 0, 20), 15, ItemKind::task,
                               QStringLiteral("FREQ=DAILY"));
    CalendarPageModel& p = shown();
    // The daily series gives nine occurrences: the seven days of the week and one day on either
    // side, 6 to 14 December. The one-off adds one.
    waitForItems(p, 1 + 9);
    const size_t before = changes();
    // All four lie within 7.5 minutes of zero, half a quarter hour, in both directions, so they
    // round to no movement.
    for (double minutes : {0.0, 4.6, -7.4, 7.4}) p.dropped(shownOccurrence(p, item.id, {2026, 12, 8}), 0, minutes);
    // Any real move of a series asks which repeats are meant, so a pending drop here would mean
    // the rounding came after the question.
    p.dropped(shownOccurrence(p, series.id, {2026, 12, 9}), 0, 4.6);
    settle();
    EXPECT_FALSE(p.pendingDrop());
    EXPECT_EQ(p.runningWrites(), 0);
    EXPECT_EQ(changes(), before);
    EXPECT_EQ(startOf(item.id), berlinAt(2026, 12, 8, 9, 0, 30));
    // 7.6 minutes round to a quarter hour: that moves.
    p.dropped(shownOccurrence(p, item.id, {2026, 12, 8}), 0, 7.6);
    finish();
    // The new start is a whole quarter hour: 09:00:30 moved by one step is 09:15:00, without the
    // seconds.
    EXPECT_EQ(startOf(item.id), berlinAt(2026, 12, 8, 9, 15));
}

TEST_F(CalendarDrop, TheCasesOfTheConfirmation) {
    // Planning takes 14:00 to 15:00 and Review 14:30 to 15:30, so a single drop can hit both and
    // the title has to name both.
    create(QStringLiteral("Planning"), berlinAt(2026, 12, 8, 14), 60);
    create(QStringLiteral("Review"), berlinAt(2026, 12, 8, 14, 30), 60);
    const Item oneOff = create(QStringLiteral("write"), berlinAt(2026, 12, 8, 9));
    const Item reminder = create(QStringLiteral("call"), berlinAt(2026, 12, 8, 10), std::nullopt, ItemKind::reminder);
    const Item series =
        create(QStringLiteral("standup"), berlinAt(2026, 12, 1, 11), 15, ItemKind::task, QStringLiteral("FREQ=DAILY"));
    CalendarPageModel& p = shown();
    // Planning, Review, the one-off and the reminder make four, and the daily series adds nine.
    waitForItems(p, 4 + 9);
    const LocalDate tuesday{2026, 12, 8};
    struct Case {
        const char* what;
        Occurrence occurrence;
        double minutes;
        QString title;
        QString message;
        std::vector<QString> buttons;  // "Поставить на" stands for the slot button
    };
    // The one-off goes from 09:00 to 14:00 and its hour overlaps both tasks. The series goes from
    // 11:00 to 14:30, where its 15 minutes also touch both, or to 12:00, which is free. The
    // occurrences are taken once up front, which holds because each case ends in a cancel and
    // moves nothing.
    const Case cases[] = {
        {"one-off on busy time",
         shownOccurrence(p, oneOff.id, tuesday),
         5 * 60,
         "Время занято: «Planning» и «Review»",
         "Можно оставить и так — задачи встанут рядом.",
         {"Всё равно поставить сюда", "Поставить на", "Отмена"}},
        {"repeating on busy time",
         shownOccurrence(p, series.id, tuesday),
         3 * 60 + 30,
         "Время занято: «Planning» и «Review»",
         "Можно оставить и так — задачи встанут рядом.",
         {"Только этот раз", "Все повторы", "Поставить на", "Отмена"}},
        {"repeating on free time",
         shownOccurrence(p, series.id, tuesday),
         60,
         "Изменить время повтора",
         "Перенос одного раза не сдвигает остальные.",
         {"Только этот раз", "Все повторы", "Отмена"}},
    };
    for (const Case& c : cases) {
        p.dropped(c.occurrence, 0, c.minutes);
        ASSERT_TRUE(waitUntil([&] { return p.pendingDrop().has_value(); })) << c.what;
        EXPECT_EQ(p.dropTitle(), c.title) << c.what;
        EXPECT_EQ(p.dropMessage(), c.message) << c.what;
        std::vector<QString> buttons = titles(p.dropChoices());
        // The slot button carries a time that depends on the free window found, so only its fixed
        // beginning is compared here. The exact text is checked in KeepAnywayAndTheFreeSlot.
        for (QString& b : buttons) {
            if (b.startsWith(QStringLiteral("Поставить на "))) b = QStringLiteral("Поставить на");
        }
        EXPECT_EQ(buttons, c.buttons) << c.what;
        EXPECT_TRUE(p.dropChoices().back().cancel);
        // Choices are picked by index, and the line above has just confirmed that the last one is
        // the cancel. Clearing the pending drop also keeps the next case from seeing this one's
        // question.
        p.choose(int(p.dropChoices().size()) - 1);  // "Отмена"
        EXPECT_FALSE(p.pendingDrop());
    }
    // A reminder dropped onto the busy tasks takes no busy time: it moves at once.
    p.dropped(shownOccurrence(p, reminder.id, tuesday), 0, 4 * 60);
    EXPECT_FALSE(p.pendingDrop());
    finish();
    EXPECT_EQ(startOf(reminder.id), berlinAt(2026, 12, 8, 14));
    EXPECT_EQ(startOf(oneOff.id), berlinAt(2026, 12, 8, 9)) << "cancel wrote nothing";
}

TEST_F(CalendarDrop, KeepAnywayAndTheFreeSlot) {
    create(QStringLiteral("Planning"), berlinAt(2026, 12, 8, 14), 60);
    const Item oneOff = create(QStringLiteral("write"), berlinAt(2026, 12, 8, 9));
    CalendarPageModel& p = shown();
    waitForItems(p, 2);
    p.dropped(shownOccurrence(p, oneOff.id, {2026, 12, 8}), 0, 5 * 60);
    ASSERT_TRUE(waitUntil([&] { return p.pendingDrop().has_value(); }));
    // The free window on the same day as the conflict reads as the time alone.
    const auto choices = p.dropChoices();
    ASSERT_EQ(choices.size(), 3u);
    // The one-off lasts an hour and Planning ends at 15:00, so that is the first free start after
    // the target of 14:00.
    EXPECT_EQ(choices[1].title, "Поставить на 15:00");
    p.choose(1);
    finish();
    EXPECT_EQ(startOf(oneOff.id), berlinAt(2026, 12, 8, 15));

    // The page catches up with the store only after the write. Dragging before that would start
    // from the old 09:00, and -60 minutes would land on 08:00 instead of on Planning.
    ASSERT_TRUE(waitUntil([&] {
        const Occurrence shown = shownOccurrence(p, oneOff.id, {2026, 12, 8});
        return shown.timing == ItemTiming::at(berlinAt(2026, 12, 8, 15), kZone);
    }));
    p.dropped(shownOccurrence(p, oneOff.id, {2026, 12, 8}), 0, -60);  // 15:00 to 14:00, onto Planning
    ASSERT_TRUE(waitUntil([&] { return p.pendingDrop().has_value(); }));
    p.choose(0);  // "Всё равно поставить сюда"
    finish();
    EXPECT_EQ(startOf(oneOff.id), berlinAt(2026, 12, 8, 14));
}

// The free window is looked for in the store from the target day through 21 days after it, not only among the
// days on screen: in day mode on Monday, Monday to Wednesday are full (Wednesday beyond the observed range).
TEST_F(CalendarDrop, FreeWindowLooksBeyondTheScreen) {
    // 14 hours from 08:00 fill each day until 22:00. The window expected below is Thursday at
    // 08:00, so neither the hours after 22:00 nor those before 08:00 on the full days are offered.
    for (int day : {7, 8, 9}) create(QStringLiteral("full %1").arg(day), berlinAt(2026, 12, day, 8), 14 * 60);
    const Item oneOff = create(QStringLiteral("write"), berlinAt(2026, 12, 7, 7));
    // Puts the clock before the one-off's start at 07:00, and does so before the page is built.
    now_ = berlinAt(2026, 12, 7, 6);
    CalendarPageModel& p = shown(CalendarMode::day);
    // The three are the one-off and the full blocks of Monday and Tuesday. A fourth would mean
    // Wednesday is observed, and the test would no longer prove a search in the store.
    waitForItems(p, 3);                                            // Sunday to Tuesday
    p.dropped(shownOccurrence(p, oneOff.id, kMonday), 0, 60 * 3);  // into the full Monday
    ASSERT_TRUE(waitUntil([&] { return p.pendingDrop().has_value(); }));
    // Asserted on its own because the next line dereferences the window.
    ASSERT_TRUE(p.pendingDrop()->freeWindow);
    EXPECT_EQ(p.pendingDrop()->freeWindow->start, berlinAt(2026, 12, 10, 8));
}

TEST_F(CalendarDrop, OnlyThisOnceKeepsTheInspectorOnTheMovedOccurrence) {
    const Item series =
        create(QStringLiteral("standup"), berlinAt(2026, 12, 1, 11), 15, ItemKind::task, QStringLiteral("FREQ=DAILY"));
    CalendarPageModel& p = shown();
    waitForItems(p, 9);
    const Occurrence tuesday = shownOccurrence(p, series.id, {2026, 12, 8});
    // Makes the window report this occurrence as the one in its inspector, without going through
    // open(), so opened stays empty until the page acts.
    window_->inspected = tuesday.id();
    p.dropped(tuesday, 0, 60);
    ASSERT_TRUE(waitUntil([&] { return p.pendingDrop().has_value(); }));
    p.choose(0);  // "Только этот раз"
    // Checked before finish(): choose() hands the moved occurrence to the inspector straight away,
    // without waiting for the write. Its id stays the same although its time is now 12:00.
    ASSERT_EQ(window_->opened.size(), 1u);
    EXPECT_EQ(window_->opened[0].id(), tuesday.id());
    EXPECT_EQ(window_->opened[0].timing, ItemTiming::at(berlinAt(2026, 12, 8, 12), kZone));
    finish();
    EXPECT_EQ(occurrenceOf(series, {2026, 12, 8}).timing.asAt()->instant, berlinAt(2026, 12, 8, 12));
    // The next day's occurrence and the series' own start stay at 11:00, so the move was stored
    // for one occurrence alone.
    EXPECT_EQ(occurrenceOf(series, {2026, 12, 9}).timing.asAt()->instant, berlinAt(2026, 12, 9, 11));
    EXPECT_EQ(startOf(series.id), berlinAt(2026, 12, 1, 11));
}

// All repeats move with the series' own stored duration, not the length one occurrence was given alone; the
// inspector showing that occurrence closes.
TEST_F(CalendarDrop, AllRepeatsKeepTheSeriesDuration) {
    const Item series =
        create(QStringLiteral("standup"), berlinAt(2026, 12, 1, 11), 15, ItemKind::task, QStringLiteral("FREQ=DAILY"));
    const Occurrence tuesdayBefore = occurrenceOf(series, {2026, 12, 8});
    // Keeps Tuesday at 11:00 but makes it 45 minutes long, against the 15 of the series. The
    // original value tells the store which occurrence of the series is meant.
    store_->moveOccurrence(series.id, *tuesdayBefore.original, ItemTiming::at(berlinAt(2026, 12, 8, 11), kZone), 45);
    CalendarPageModel& p = shown();
    // The count alone would not show that the 45 minutes have arrived. The size check comes before
    // front(), which needs a list that is not empty.
    ASSERT_TRUE(waitUntil([&] {
        return p.items().size() == 9 && p.itemsOn({2026, 12, 8}).size() == 1 &&
               p.itemsOn({2026, 12, 8}).front().durationMin() == std::optional<int64_t>(45);
    }));
    const Occurrence tuesday = shownOccurrence(p, series.id, {2026, 12, 8});
    window_->inspected = tuesday.id();
    p.dropped(tuesday, 0, 120);
    ASSERT_TRUE(waitUntil([&] { return p.pendingDrop().has_value(); }));
    p.choose(1);  // "Все повторы"
    EXPECT_EQ(window_->closed, 1);
    finish();
    // Taking the duration from the dragged occurrence would store 45 here.
    EXPECT_EQ(store_->item(series.id)->durationMin, std::optional<int64_t>(15));
    // The drag of two hours applies to the whole series: Thursday goes from 11:00 to 13:00 as
    // well.
    EXPECT_EQ(occurrenceOf(series, {2026, 12, 10}).timing.asAt()->instant, berlinAt(2026, 12, 10, 13));
    EXPECT_TRUE(console_.isEmpty()) << console_.join("\n").toStdString();
}

// A write that fails is reported, and the inspector goes back to the occurrence as stored.
TEST_F(CalendarDrop, FailedWriteIsReportedAndTheInspectorPutBack) {
    const Item series =
        create(QStringLiteral("standup"), berlinAt(2026, 12, 1, 11), 15, ItemKind::task, QStringLiteral("FREQ=DAILY"));
    CalendarPageModel& p = shown();
    waitForItems(p, 9);
    const Occurrence tuesday = shownOccurrence(p, series.id, {2026, 12, 8});
    window_->inspected = tuesday.id();
    p.dropped(tuesday, 0, 60);
    ASSERT_TRUE(waitUntil([&] { return p.pendingDrop().has_value(); }));
    store_->deleteItem(series.id);  // gone before the choice: the write finds nothing
    std::optional<bool> result;
    // Connected before choose(), so the signal cannot be missed. The optional stays empty if no
    // result is ever reported, which the ASSERT_TRUE below tells apart from a reported failure.
    QObject::connect(&p, &CalendarPageModel::writeFinished, &p, [&](bool ok) { result = ok; });
    p.choose(0);
    finish();
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_TRUE(model_->errorMessage());
    EXPECT_EQ(console_.size(), 1);
    // The first opening shows the move ahead of the write, at 12:00. The second, after the
    // failure, brings back the occurrence as it was before the drag.
    ASSERT_EQ(window_->opened.size(), 2u);
    EXPECT_EQ(window_->opened[0].timing, ItemTiming::at(berlinAt(2026, 12, 8, 12), kZone));
    EXPECT_EQ(window_->opened[1], tuesday);
}

TEST_F(CalendarDrop, DismissWritesNothing) {
    create(QStringLiteral("Planning"), berlinAt(2026, 12, 8, 14), 60);
    const Item oneOff = create(QStringLiteral("write"), berlinAt(2026, 12, 8, 9));
    CalendarPageModel& p = shown();
    waitForItems(p, 2);
    p.dropped(shownOccurrence(p, oneOff.id, {2026, 12, 8}), 0, 5 * 60);
    ASSERT_TRUE(waitUntil([&] { return p.pendingDrop().has_value(); }));
    // Counted while the question is open, so the comparison covers the dismissal itself.
    const size_t before = changes();
    p.dismissDrop();
    EXPECT_FALSE(p.pendingDrop());
    EXPECT_TRUE(p.dropTitle().isEmpty());
    settle();
    EXPECT_EQ(changes(), before);
}

}  // namespace

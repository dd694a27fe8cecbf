#include "schedule_editors/schedule_draft.h"
#include "records/clock_time.h"
#include "support/fixed_calendars.h"

#include <gtest/gtest.h>

namespace tavlin {
namespace {

using testsupport::berlin;
using testsupport::calendarIn;
using testsupport::utcInstant;

// The device is in Berlin; the draft is made on Friday 6 March 2026 at 15:20:45 Berlin time.
class ScheduleDraftTest : public ::testing::Test {
protected:
    const Calendar device = berlin();
    const Instant now = utcInstant(2026, 3, 6, 14, 20, 45);
    // 10:00:30 in New York on 10 March 2026 (15:00:30 in Berlin), stored with its own zone.
    const ItemTiming stored = ItemTiming::at(utcInstant(2026, 3, 10, 14, 0, 30), QStringLiteral("America/New_York"));
};

TEST_F(ScheduleDraftTest, UntouchedDraftGivesBackExactlyTheStoredTiming) {
    const ItemTiming timings[] = {stored, ItemTiming::allDay(LocalDate{2026, 3, 29}), ItemTiming::none()};
    for (const ItemTiming& timing : timings) {
        ScheduleDraft draft(timing, 25, now, device);
        EXPECT_EQ(draft.timing(device), timing);
        // The duration is not part of the unchanged test.
        draft.durationMin = 90;
        EXPECT_EQ(draft.timing(device), timing);
        // Flipping the date switch and flipping it back restores the same fields.
        draft.hasDate = !draft.hasDate;
        EXPECT_NE(draft.timing(device), timing);
        draft.hasDate = !draft.hasDate;
        EXPECT_EQ(draft.timing(device), timing);
    }
}

TEST_F(ScheduleDraftTest, ChangedFieldsGiveTheShownWallTimeInTheDeviceZoneWithoutSeconds) {
    ScheduleDraft draft(stored, 30, now, device);
    EXPECT_TRUE(draft.hasDate && draft.hasTime);
    EXPECT_EQ(draft.date, utcInstant(2026, 3, 10, 14, 0, 30));

    // Another day, the same time of day: Berlin wall time 15:00 on the 12th, seconds dropped, Berlin's zone.
    ScheduleDraft moved = draft;
    moved.date = utcInstant(2026, 3, 12, 8, 0);
    EXPECT_EQ(moved.timing(device), ItemTiming::at(utcInstant(2026, 3, 12, 14, 0), QStringLiteral("Europe/Berlin")));

    // Another time on the same day: the day of `date`, the hour and minute of `time`.
    ScheduleDraft retimed = draft;
    retimed.time = utcInstant(2026, 1, 1, 7, 45, 59);  // 08:45:59 in Berlin
    EXPECT_EQ(retimed.timing(device), ItemTiming::at(utcInstant(2026, 3, 10, 7, 45), QStringLiteral("Europe/Berlin")));

    // The same instant set again by hand (one second later, the same minute) is a change.
    ScheduleDraft touched = draft;
    touched.time = touched.time + 1.0;
    EXPECT_EQ(touched.timing(device), ItemTiming::at(utcInstant(2026, 3, 10, 14, 0), QStringLiteral("Europe/Berlin")));

    // Time switched off: the whole day of `date` in the device calendar.
    ScheduleDraft dayOnly = draft;
    dayOnly.hasTime = false;
    EXPECT_EQ(dayOnly.timing(device), ItemTiming::allDay(LocalDate{2026, 3, 10}));

    // A time without a date reads as no timing.
    ScheduleDraft noDate = draft;
    noDate.hasDate = false;
    EXPECT_EQ(noDate.timing(device), ItemTiming::none());
}

TEST_F(ScheduleDraftTest, WallTimesAtClockChangesResolveLikeClockTimeOn) {
    struct Case {
        LocalDate day;
        int hour, minute;
        Instant expected;
    };
    const Case cases[] = {
        // 29 March 2026: Berlin skips 02:00 to 03:00; 02:30 becomes the moment the clocks jump.
        {{2026, 3, 29}, 2, 30, utcInstant(2026, 3, 29, 1, 0)},
        // 25 October 2026: 02:30 happens twice; the earlier one (summer time) is taken.
        {{2026, 10, 25}, 2, 30, utcInstant(2026, 10, 25, 0, 30)},
        {{2026, 10, 25}, 3, 30, utcInstant(2026, 10, 25, 2, 30)},
    };
    for (const Case& c : cases) {
        ScheduleDraft draft(ItemTiming::allDay(c.day), std::nullopt, now, device);
        draft.hasTime = true;
        draft.time = *device.instant(2026, 1, 5, c.hour, c.minute);
        EXPECT_EQ(draft.timing(device), ItemTiming::at(c.expected, QStringLiteral("Europe/Berlin")))
            << c.day.toString().toStdString();
        EXPECT_EQ(draft.timing(device).asAt()->instant, ClockTime(c.hour, c.minute).on(c.day, device));
    }
}

TEST_F(ScheduleDraftTest, NewFieldsStartAtTheMomentTheDraftWasMade) {
    // A whole-day entry: switching the time on gives the time of day the draft was made, on that day.
    ScheduleDraft wholeDay(ItemTiming::allDay(LocalDate{2026, 3, 20}), std::nullopt, now, device);
    EXPECT_FALSE(wholeDay.hasTime);
    EXPECT_EQ(wholeDay.date, LocalDate({2026, 3, 20}).startOfDay(device));
    wholeDay.hasTime = true;
    EXPECT_EQ(wholeDay.timing(device),
              ItemTiming::at(utcInstant(2026, 3, 20, 14, 20), QStringLiteral("Europe/Berlin")));

    // An entry without a date: switching the date on gives the day the draft was made.
    ScheduleDraft undated(ItemTiming::none(), std::nullopt, now, device);
    EXPECT_EQ(undated.durationMin, 60);
    undated.hasDate = true;
    EXPECT_EQ(undated.timing(device), ItemTiming::allDay(LocalDate{2026, 3, 6}));

    // The empty draft of a new entry never reads as unchanged: it has nothing remembered.
    ScheduleDraft fresh(now);
    EXPECT_EQ(fresh.timing(device), ItemTiming::none());
    fresh.hasDate = true;
    EXPECT_EQ(fresh.timing(device), ItemTiming::allDay(LocalDate{2026, 3, 6}));
}

TEST_F(ScheduleDraftTest, HidingRowsKeepsTheirValues) {
    ScheduleDraft draft(stored, 45, now, device);
    const Instant time = draft.time;
    EXPECT_TRUE(draft.showsDuration(ItemKind::task));
    EXPECT_FALSE(draft.showsDuration(ItemKind::note));
    EXPECT_FALSE(draft.showsDuration(ItemKind::reminder));
    EXPECT_FALSE(draft.showsWholeDayFooter());

    draft.hasTime = false;
    EXPECT_FALSE(draft.showsDuration(ItemKind::task));
    EXPECT_TRUE(draft.showsWholeDayFooter());
    draft.hasDate = false;
    EXPECT_FALSE(draft.showsWholeDayFooter());
    EXPECT_EQ(draft.time, time);
    EXPECT_EQ(draft.durationMin, 45);

    draft.hasDate = true;
    draft.hasTime = true;
    EXPECT_EQ(draft.timing(device), stored);
}

TEST_F(ScheduleDraftTest, DurationOptionsAddAStoredValueInSortedPlace) {
    struct Case {
        std::optional<int64_t> stored;
        std::vector<int64_t> expected;
    };
    const Case cases[] = {
        {std::nullopt, {15, 30, 45, 60, 90, 120, 180, 240}}, {90, {15, 30, 45, 60, 90, 120, 180, 240}},
        {50, {15, 30, 45, 50, 60, 90, 120, 180, 240}},       {5, {5, 15, 30, 45, 60, 90, 120, 180, 240}},
        {300, {15, 30, 45, 60, 90, 120, 180, 240, 300}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScheduleDraft(stored, c.stored, now, device).durationOptions(), c.expected) << c.stored.value_or(-1);
    }
}

TEST_F(ScheduleDraftTest, TaskInterval) {
    struct Case {
        const char* name;
        ItemKind kind;
        ItemTiming timing;
        int64_t duration;
        std::optional<Interval> expected;
    };
    const Instant start = utcInstant(2026, 3, 10, 14, 0, 30);
    const Case cases[] = {
        {"unchanged task keeps its seconds", ItemKind::task, stored, 30, Interval{start, start + 1800}},
        {"note", ItemKind::note, stored, 30, std::nullopt},
        {"reminder", ItemKind::reminder, stored, 30, std::nullopt},
        {"no time", ItemKind::task, ItemTiming::allDay(LocalDate{2026, 3, 10}), 30, std::nullopt},
        {"no date", ItemKind::task, ItemTiming::none(), 30, std::nullopt},
        {"zero duration", ItemKind::task, stored, 0, std::nullopt},
        {"negative duration", ItemKind::task, stored, -5, std::nullopt},
        {"one minute", ItemKind::task, stored, 1, Interval{start, start + 60}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScheduleDraft(c.timing, c.duration, now, device).taskInterval(c.kind, device), c.expected) << c.name;
    }
    // A changed draft: the shown wall time, seconds dropped.
    ScheduleDraft moved(stored, 60, now, device);
    moved.moveTo(utcInstant(2026, 3, 11, 9, 15));
    EXPECT_EQ(moved.taskInterval(ItemKind::task, device),
              (Interval{utcInstant(2026, 3, 11, 9, 15), utcInstant(2026, 3, 11, 10, 15)}));
}

TEST_F(ScheduleDraftTest, EqualityComparesTheRememberedTimingToo) {
    const ScheduleDraft a(ItemTiming::none(), std::nullopt, now, device);
    ScheduleDraft b(now);
    EXPECT_EQ(a.fields(), b.fields());
    EXPECT_FALSE(a == b);  // one remembers a timing, the other does not
    b = a;
    EXPECT_TRUE(a == b);
    b.durationMin = 61;
    EXPECT_FALSE(a == b);
}

TEST_F(ScheduleDraftTest, TimingIsReadInTheCalendarPassedIn) {
    // A changed draft read on a device in Moscow: the Moscow wall time of the same fields.
    ScheduleDraft draft(stored, 30, now, device);
    draft.time = draft.time + 60.0;  // 15:01:30 Berlin, 17:01:30 Moscow
    const Calendar moscow = calendarIn("Europe/Moscow");
    EXPECT_EQ(draft.timing(moscow), ItemTiming::at(utcInstant(2026, 3, 10, 14, 1), QStringLiteral("Europe/Moscow")));
}

}  // namespace
}  // namespace tavlin

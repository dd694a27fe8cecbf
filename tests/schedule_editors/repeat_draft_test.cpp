/*
 * Checks the draft behind the repeat editor in both directions: read() turns a stored rule into
 * fields, and rule() writes the fields back for a given start day. A rule that the fields cannot
 * express, or that does not fit the start day, becomes a custom draft and keeps its rule. The
 * start day therefore matters on both sides, and the series' zone and the device's calendar decide
 * how an end day is read and written. The cases are mostly tables around Tuesday 17 June 2025, the
 * third Tuesday of its month.
 */
#include "schedule_editors/repeat_draft.h"
#include "support/fixed_calendars.h"

#include <gtest/gtest.h>

namespace tavlin {
namespace {

using testsupport::berlin;
using testsupport::calendarIn;
using testsupport::utcInstant;
using Kind = RepeatDraft::Kind;
using Mode = RepeatDraft::MonthlyMode;
using End = RepeatDraft::EndMode;

// A null pointer stands for an entry without a rule, which is not the same as a rule with
// unreadable text.
std::optional<QString> text(const char* rule) {
    if (!rule) return std::nullopt;
    return QString::fromLatin1(rule);
}

QString written(const std::optional<RRule>& rule) {
    return rule ? rule->string() : QStringLiteral("none");
}

class RepeatDraftTest : public ::testing::Test {
protected:
    const Calendar device = berlin();
    const Instant now = utcInstant(2025, 6, 10, 10, 0);
    const LocalDate tuesday17{2025, 6, 17};

    // Without a zone the series has none of its own, and an end can stay a plain date.
    RepeatDraft read(const char* rule, LocalDate start, std::optional<QTimeZone> zone = std::nullopt) const {
        return RepeatDraft::read(text(rule), start, zone, now, device);
    }
};

TEST_F(RepeatDraftTest, ReadsAndWritesTheCommonShapes) {
    struct Case {
        const char* stored;
        Kind kind;
        const char* writtenBack;  // "none" for no rule
    };
    // A rule that fits the start is written in its shortest form: BYMONTHDAY=17 adds nothing to a
    // start on the 17th and is dropped, while a bare weekly rule gains the start's weekday. 3TU
    // fits, as the 17th is the third Tuesday; 2TU does not and stays custom. A WKST part makes the
    // rule custom at each of the four frequencies. The unreadable frequency is custom too, but has
    // no rule to keep.
    const Case cases[] = {
        {nullptr, Kind::never, "none"},
        {"FREQ=WEEKLY;BYDAY=MO,WE,FR", Kind::weekly, "FREQ=WEEKLY;BYDAY=MO,WE,FR"},
        {"FREQ=WEEKLY", Kind::weekly, "FREQ=WEEKLY;BYDAY=TU"},
        {"FREQ=MONTHLY;BYDAY=3TU", Kind::monthly, "FREQ=MONTHLY;BYDAY=3TU"},
        {"FREQ=MONTHLY;BYDAY=2TU", Kind::custom, "FREQ=MONTHLY;BYDAY=2TU"},
        {"FREQ=MONTHLY;BYMONTHDAY=17", Kind::monthly, "FREQ=MONTHLY"},
        {"FREQ=MONTHLY;BYMONTHDAY=-1", Kind::monthly, "FREQ=MONTHLY;BYMONTHDAY=-1"},
        {"FREQ=YEARLY;BYMONTH=6;BYMONTHDAY=17", Kind::yearly, "FREQ=YEARLY"},
        {"FREQ=DAILY;INTERVAL=2;COUNT=5", Kind::daily, "FREQ=DAILY;INTERVAL=2;COUNT=5"},
        {"FREQ=DAILY;WKST=SU", Kind::custom, "FREQ=DAILY;WKST=SU"},
        {"FREQ=SOMETIMES", Kind::custom, "none"},
        // Shapes that do not match the start day stay custom, unchanged.
        {"FREQ=YEARLY;BYMONTH=7;BYMONTHDAY=17", Kind::custom, "FREQ=YEARLY;BYMONTHDAY=17;BYMONTH=7"},
        {"FREQ=MONTHLY;BYMONTHDAY=-2", Kind::custom, "FREQ=MONTHLY;BYMONTHDAY=-2"},
        {"FREQ=MONTHLY;BYDAY=3WE", Kind::custom, "FREQ=MONTHLY;BYDAY=3WE"},
        {"FREQ=MONTHLY;BYDAY=TU", Kind::custom, "FREQ=MONTHLY;BYDAY=TU"},
        {"FREQ=DAILY;BYMONTH=6", Kind::custom, "FREQ=DAILY;BYMONTH=6"},
        {"FREQ=WEEKLY;WKST=SU", Kind::custom, "FREQ=WEEKLY;WKST=SU"},
        {"FREQ=MONTHLY;WKST=SU", Kind::custom, "FREQ=MONTHLY;WKST=SU"},
        {"FREQ=YEARLY;WKST=SU", Kind::custom, "FREQ=YEARLY;WKST=SU"},
    };
    for (const Case& c : cases) {
        const RepeatDraft draft = read(c.stored, tuesday17);
        EXPECT_EQ(draft.kind, c.kind) << (c.stored ? c.stored : "none");
        // Written for the same start day it was read with; another day could change the result, as
        // a monthly rule depends on it.
        EXPECT_EQ(written(draft.rule(tuesday17, std::nullopt, device)), QLatin1String(c.writtenBack))
            << (c.stored ? c.stored : "none");
        // Only a custom draft that read a rule keeps it.
        EXPECT_EQ(draft.customRule.has_value(), c.kind == Kind::custom && c.writtenBack != std::string("none"))
            << (c.stored ? c.stored : "none");
    }
}

TEST_F(RepeatDraftTest, ReadingFillsTheFieldsOfTheShape) {
    const RepeatDraft weekly = read("FREQ=WEEKLY;INTERVAL=3;BYDAY=FR,MO;UNTIL=20250930", tuesday17);
    EXPECT_EQ(weekly.interval, 3);
    EXPECT_EQ(weekly.weekdays, (std::set<Weekday>{Weekday::monday, Weekday::friday}));
    EXPECT_EQ(weekly.endMode, End::until);
    // A plain end date is held as the start of that day in the device's calendar.
    EXPECT_EQ(weekly.until, LocalDate({2025, 9, 30}).startOfDay(device));

    // 27 June 2025 is a Friday, and a week later is already July, so the last-Friday rule fits
    // this start.
    const RepeatDraft monthly = read("FREQ=MONTHLY;BYDAY=-1FR;COUNT=4", LocalDate{2025, 6, 27});
    EXPECT_EQ(monthly.kind, Kind::monthly);
    EXPECT_EQ(monthly.monthlyMode, Mode::lastWeekday);
    EXPECT_EQ(monthly.endMode, End::count);
    EXPECT_EQ(monthly.count, 4);
    EXPECT_EQ(written(monthly.rule(LocalDate{2025, 6, 27}, std::nullopt, device)), "FREQ=MONTHLY;BYDAY=-1FR;COUNT=4");

    // An endless rule keeps the default count and until.
    const RepeatDraft daily = read("FREQ=DAILY", tuesday17);
    EXPECT_EQ(daily.endMode, End::never);
    EXPECT_EQ(daily.count, 10);
    // Compared with a fresh draft for the same now, since the default end is counted from it.
    EXPECT_EQ(daily.until, RepeatDraft(now, device).until);
}

TEST_F(RepeatDraftTest, MonthlyWeekdayRulesDependOnTheStartDay) {
    struct Case {
        const char* rule;
        LocalDate start;
        Kind kind;
    };
    // The last day of the month fits whatever the start is, here the 3rd. For -1FR both conditions
    // are needed: 20 June is a Friday with another one after it, and 24 June is in the last seven
    // days but is a Tuesday.
    const Case cases[] = {
        {"FREQ=MONTHLY;BYMONTHDAY=-1", LocalDate{2025, 6, 3}, Kind::monthly},
        // The 29th to 31st never offer the n-th weekday, even on a fifth Tuesday.
        {"FREQ=MONTHLY;BYDAY=5TU", LocalDate{2025, 9, 30}, Kind::custom},
        // The last Friday: only on a Friday in the month's last seven days.
        {"FREQ=MONTHLY;BYDAY=-1FR", LocalDate{2025, 6, 27}, Kind::monthly},
        {"FREQ=MONTHLY;BYDAY=-1FR", LocalDate{2025, 6, 20}, Kind::custom},
        {"FREQ=MONTHLY;BYDAY=-1FR", LocalDate{2025, 6, 24}, Kind::custom},
        {"FREQ=MONTHLY;BYDAY=4TU", LocalDate{2025, 6, 24}, Kind::monthly},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read(c.rule, c.start).kind, c.kind) << c.rule << " " << c.start.toString().toStdString();
    }
}

TEST_F(RepeatDraftTest, MonthlyOptionsOfAStartDay) {
    struct Case {
        LocalDate start;
        std::vector<Mode> modes;
    };
    // The n-th weekday is offered up to the 28th, the last weekday when a week later is past the
    // month's end. 24 June meets both, 30 June just the second. For 22 February a week later is
    // the 29th, which is past the end in 2025 but still in the month in 2024.
    const Case cases[] = {
        {{2025, 6, 15}, {Mode::dayOfMonth, Mode::lastDay, Mode::nthWeekday}},
        {{2025, 6, 24}, {Mode::dayOfMonth, Mode::lastDay, Mode::nthWeekday, Mode::lastWeekday}},
        {{2025, 6, 30}, {Mode::dayOfMonth, Mode::lastDay, Mode::lastWeekday}},
        {{2025, 2, 22}, {Mode::dayOfMonth, Mode::lastDay, Mode::nthWeekday, Mode::lastWeekday}},
        {{2024, 2, 22}, {Mode::dayOfMonth, Mode::lastDay, Mode::nthWeekday}},  // 29 days
        {{2025, 6, 1}, {Mode::dayOfMonth, Mode::lastDay, Mode::nthWeekday}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RepeatDraft::monthlyOptions(c.start), c.modes) << c.start.toString().toStdString();
    // Counts in blocks of seven days from the 1st: days 1 to 7 give 1, day 8 gives 2 and day 29
    // gives 5.
    EXPECT_EQ(RepeatDraft::startOrdinal({2025, 6, 7}), 1);
    EXPECT_EQ(RepeatDraft::startOrdinal({2025, 6, 8}), 2);
    EXPECT_EQ(RepeatDraft::startOrdinal({2025, 6, 29}), 5);
}

TEST_F(RepeatDraftTest, WritingClampsAndFallsBack) {
    struct Case {
        const char* name;
        RepeatDraft draft;
        LocalDate start;
        const char* expected;
    };
    RepeatDraft base(now, device);
    // Changes a copy, so the base stays as built and one case cannot leak into the next.
    auto with = [&](auto change) {
        RepeatDraft draft = base;
        change(draft);
        return draft;
    };
    const Case cases[] = {
        {"weekly without weekdays", with([](RepeatDraft& d) { d.kind = Kind::weekly; }), tuesday17,
         "FREQ=WEEKLY;BYDAY=TU"},
        {"weekdays in week order", with([](RepeatDraft& d) {
             d.kind = Kind::weekly;
             // The week starts on Monday when written, so Sunday comes last whatever the order
             // given here.
             d.weekdays = {Weekday::sunday, Weekday::monday};
         }),
         tuesday17, "FREQ=WEEKLY;BYDAY=MO,SU"},
        {"interval 0", with([](RepeatDraft& d) {
             d.kind = Kind::daily;
             // Written as an interval of 1, which is the default and so leaves no INTERVAL part.
             d.interval = 0;
         }),
         tuesday17, "FREQ=DAILY"},
        {"interval below 0", with([](RepeatDraft& d) {
             d.kind = Kind::yearly;
             d.interval = -4;
         }),
         tuesday17, "FREQ=YEARLY"},
        {"count 0", with([](RepeatDraft& d) {
             d.kind = Kind::daily;
             d.endMode = End::count;
             // Raised to 1, as a series has at least its first occurrence.
             d.count = 0;
         }),
         tuesday17, "FREQ=DAILY;COUNT=1"},
        {"mode no longer offered", with([](RepeatDraft& d) {
             d.kind = Kind::monthly;
             // 10 June is followed by two more Tuesdays, so the last weekday is not offered and
             // the day of the month is written instead.
             d.monthlyMode = Mode::lastWeekday;
         }),
         LocalDate{2025, 6, 10}, "FREQ=MONTHLY"},
        {"n-th weekday", with([](RepeatDraft& d) {
             d.kind = Kind::monthly;
             d.monthlyMode = Mode::nthWeekday;
         }),
         tuesday17, "FREQ=MONTHLY;BYDAY=3TU"},
        {"count kept after leaving custom", with([](RepeatDraft& d) {
             d.kind = Kind::monthly;
             d.monthlyMode = Mode::lastDay;
             // A rule left over from a custom draft is ignored once the kind is another one.
             d.customRule = RRule::fromString(QStringLiteral("FREQ=DAILY;WKST=SU"));
         }),
         tuesday17, "FREQ=MONTHLY;BYMONTHDAY=-1"},
        {"an end before the start moves to the start day", with([&](RepeatDraft& d) {
             d.kind = Kind::daily;
             d.endMode = End::until;
             // 1 June lies before the start on the 17th; the end becomes the start day, so the
             // first occurrence is still included.
             d.until = LocalDate({2025, 6, 1}).startOfDay(device);
         }),
         tuesday17, "FREQ=DAILY;UNTIL=20250617"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(written(c.draft.rule(c.start, std::nullopt, device)), QLatin1String(c.expected)) << c.name;
    }
}

TEST_F(RepeatDraftTest, UntilIsWrittenAsTheEndOfTheDayInTheSeriesZone) {
    const QTimeZone berlinZone("Europe/Berlin");
    const RepeatDraft draft = read("FREQ=DAILY;UNTIL=20250930", tuesday17);
    // With a zone: 23:59:59 of that day in the zone; without one: the date as it was.
    EXPECT_EQ(written(draft.rule(tuesday17, berlinZone, device)), "FREQ=DAILY;UNTIL=20250930T215959Z");
    EXPECT_EQ(written(draft.rule(tuesday17, std::nullopt, device)), "FREQ=DAILY;UNTIL=20250930");
}

TEST_F(RepeatDraftTest, SavingWithoutAChangeWritesTheSameEndWhateverTheZones) {
    // The series is laid out in New York, the device is in Tokyo (a day ahead for most of the day).
    const Calendar tokyo = calendarIn("Asia/Tokyo");
    const QTimeZone newYork("America/New_York");
    const LocalDate start{2025, 6, 17};
    QString stored = QStringLiteral("FREQ=DAILY;UNTIL=20251231");
    QString previous;
    for (int save = 0; save < 3; ++save) {
        const RepeatDraft draft = RepeatDraft::read(stored, start, newYork, now, tokyo);
        previous = stored;
        stored = draft.rule(start, newYork, tokyo)->string();
        // The first save turns the plain date into a moment in the series' zone, so its text
        // differs; from the second save on it must stay the same.
        if (save > 0) {
            EXPECT_EQ(stored, previous) << "save " << save;
        }
    }
    // 23:59:59 on 31 December in New York is 04:59:59 UTC on 1 January, which is already 1 January
    // in Tokyo. Taking the end day from the device's calendar would push the end one day further
    // with each save.
    EXPECT_EQ(stored, QStringLiteral("FREQ=DAILY;UNTIL=20260101T045959Z"));

    // And the reverse: a series east of the device.
    const Calendar newYorkDevice = calendarIn("America/New_York");
    const QTimeZone tokyoZone("Asia/Tokyo");
    stored = QStringLiteral("FREQ=DAILY;UNTIL=20251231T145959Z");  // 23:59:59 on the 31st in Tokyo
    for (int save = 0; save < 2; ++save) {
        const RepeatDraft draft = RepeatDraft::read(stored, start, tokyoZone, now, newYorkDevice);
        // The stored end is already the last second of a Tokyo day, so even the first save has to
        // give the same text.
        EXPECT_EQ(draft.rule(start, tokyoZone, newYorkDevice)->string(), stored);
    }
}

TEST_F(RepeatDraftTest, DefaultDraftsAndEquality) {
    const RepeatDraft a(now, device);
    EXPECT_EQ(a.kind, Kind::never);
    EXPECT_EQ(a.interval, 1);
    EXPECT_EQ(a.count, 10);
    // Both dates are in Berlin's summer time, so the same wall time is also the same UTC hour.
    EXPECT_EQ(a.until, utcInstant(2025, 9, 10, 10, 0));  // three months later, same wall time
    EXPECT_EQ(a.rule(tuesday17, std::nullopt, device), std::nullopt);
    // A later now shifts the default end, and equality takes the end into account even though a
    // draft of this kind writes no rule.
    EXPECT_FALSE(a == RepeatDraft(now + 1.0, device));
    EXPECT_TRUE(a == RepeatDraft(now, device));
    // The end of a longer month is clamped to the shorter month's last day.
    EXPECT_EQ(RepeatDraft(utcInstant(2025, 11, 30, 10, 0), device).until, utcInstant(2026, 2, 28, 10, 0));
    // A custom draft differs by its rule.
    EXPECT_FALSE(read("FREQ=DAILY;WKST=SU", tuesday17) == read("FREQ=WEEKLY;WKST=SU", tuesday17));
}

}  // namespace
}  // namespace tavlin

/*
 * Drives a RepeatSectionModel by setters and taps, then reads back the draft it keeps and the
 * texts it shows. A test makes a RepeatDraft, by hand or from a rule string through draft(), and
 * hands it over with a start date and a TextContext. The start date decides the implied weekday
 * and the monthly rows, the context the language and the weekday order. Russian strings are
 * compared exactly.
 */
#include "schedule_editors/repeat_section_model.h"
#include "app/language_fixture.h"
#include "support/fixed_calendars.h"

namespace tavlin {
namespace {

using testsupport::berlin;
using testsupport::calendarIn;
using Kind = RepeatDraft::Kind;
using Mode = RepeatDraft::MonthlyMode;

class RepeatSectionTest : public testsupport::LanguageFixture {
protected:
    const TextContext russian{QStringLiteral("ru_RU"), berlin()};
    const Instant now = testsupport::utcInstant(2025, 6, 10, 10, 0);

    // A null rule must stay nullopt, meaning no repeat; fromLatin1 on null would give an optional
    // that holds an empty string, which is a rule text to parse.
    RepeatDraft draft(const char* rule, LocalDate start) const {
        return RepeatDraft::read(rule ? std::optional<QString>(QString::fromLatin1(rule)) : std::nullopt, start,
                                 std::nullopt, now, berlin());
    }
};

// An empty weekday set stands for the start date's weekday, here Tuesday. The model shows it as
// chosen and makes it a real set on a tap. Emptying the set by taps is refused.
TEST_F(RepeatSectionTest, WeekdayCirclesNeverLoseTheLastChosenDay) {
    const LocalDate tuesday{2025, 6, 17};
    RepeatDraft weekly(now, berlin());
    weekly.kind = Kind::weekly;
    RepeatSectionModel section(weekly, tuesday, russian);
    // Nothing chosen: the start weekday shows as chosen, and no chip is on.
    EXPECT_TRUE(section.circleOn(Weekday::tuesday));
    EXPECT_FALSE(section.circleOn(Weekday::monday));
    EXPECT_FALSE(section.chipOn(RepeatSectionModel::workdays()));
    // Tapping the only chosen circle leaves it chosen.
    section.tapCircle(Weekday::tuesday);
    EXPECT_EQ(section.draft().weekdays, std::set<Weekday>{Weekday::tuesday});
    // The first tap on an empty selection edits the start weekday's set.
    section.setDraft(weekly);
    // setDraft brought back the draft with no weekdays, so Friday joins the implied Tuesday
    // instead of replacing it.
    section.tapCircle(Weekday::friday);
    EXPECT_EQ(section.draft().weekdays, (std::set<Weekday>{Weekday::tuesday, Weekday::friday}));
    section.tapCircle(Weekday::tuesday);
    EXPECT_EQ(section.draft().weekdays, std::set<Weekday>{Weekday::friday});
    section.tapCircle(Weekday::friday);
    EXPECT_EQ(section.draft().weekdays, std::set<Weekday>{Weekday::friday});
}

TEST_F(RepeatSectionTest, QuickSets) {
    RepeatDraft weekly(now, berlin());
    weekly.kind = Kind::weekly;
    RepeatSectionModel section(weekly, LocalDate{2025, 6, 17}, russian);
    section.tapChip(RepeatSectionModel::workdays());
    EXPECT_TRUE(section.chipOn(RepeatSectionModel::workdays()));
    EXPECT_FALSE(section.chipOn(RepeatSectionModel::weekend()));
    int changes = 0;
    // Connected after the first chip tap, so the counter starts at zero with the workdays already
    // set.
    QObject::connect(&section, &RepeatSectionModel::changed, [&] { ++changes; });
    section.tapChip(RepeatSectionModel::workdays());  // already so: unchanged
    EXPECT_EQ(changes, 0);
    // A chip replaces the whole selection, with one changed signal for the swap and not one per
    // day.
    section.tapChip(RepeatSectionModel::weekend());
    EXPECT_EQ(section.draft().weekdays, (std::set<Weekday>{Weekday::saturday, Weekday::sunday}));
    EXPECT_EQ(changes, 1);
    // One more weekday: no chip matches any longer.
    section.tapCircle(Weekday::monday);
    EXPECT_FALSE(section.chipOn(RepeatSectionModel::weekend()));
    // Monday was tapped last but comes first: the summary follows the calendar's week.
    EXPECT_EQ(*section.summary(), QStringLiteral("Каждую неделю, пн, сб, вс"));
}

TEST_F(RepeatSectionTest, CirclesFollowTheCalendarsFirstWeekday) {
    RepeatSectionModel mondayFirst(RepeatDraft(now, berlin()), LocalDate{2025, 6, 17}, russian);
    EXPECT_EQ(mondayFirst.orderedWeekdays().front(), Weekday::monday);
    EXPECT_EQ(mondayFirst.orderedWeekdays().back(), Weekday::sunday);
    EXPECT_EQ(mondayFirst.circleText(Weekday::monday), QStringLiteral("П"));
    EXPECT_EQ(mondayFirst.circleAccessibleName(Weekday::monday), QStringLiteral("понедельник"));
    // The 7 makes Sunday the first weekday. The draft still uses the Berlin calendar, so the order
    // comes from the context.
    const TextContext sundayFirst{QStringLiteral("en_US"), calendarIn("America/New_York", 7)};
    RepeatSectionModel american(RepeatDraft(now, berlin()), LocalDate{2025, 6, 17}, sundayFirst);
    const std::vector<Weekday> order = american.orderedWeekdays();
    EXPECT_EQ(order, (std::vector<Weekday>{Weekday::sunday, Weekday::monday, Weekday::tuesday, Weekday::wednesday,
                                           Weekday::thursday, Weekday::friday, Weekday::saturday}));
    EXPECT_EQ(american.circleText(Weekday::sunday), QStringLiteral("S"));
}

TEST_F(RepeatSectionTest, MonthlyRowsAndTheHintAboveThe28th) {
    struct Case {
        LocalDate start;
        Mode mode;
        std::vector<QString> labels;
        bool hint;
    };
    // 17 June 2025 is the third Tuesday with one more to come, so there is one weekday row. 28
    // June is the fourth Saturday and also the last, so there are two. 30 June is the fifth
    // Monday, and a fifth is offered as the last, not by number.
    const Case cases[] = {
        {{2025, 6, 17}, Mode::dayOfMonth, {"17-го числа", "В последний день месяца", "Каждый 3-й вторник"}, false},
        {{2025, 6, 28},
         Mode::dayOfMonth,
         {"28-го числа", "В последний день месяца", "Каждую 4-ю субботу", "Каждую последнюю субботу"},
         false},
        {{2025, 6, 30},
         Mode::dayOfMonth,
         {"30-го числа", "В последний день месяца", "Каждый последний понедельник"},
         true},
        {{2025, 6, 30},
         Mode::lastDay,
         {"30-го числа", "В последний день месяца", "Каждый последний понедельник"},
         false},
        // A mode the day does not offer is written as the day of the month: the hint shows.
        {{2025, 5, 29}, Mode::nthWeekday, {"29-го числа", "В последний день месяца", "Каждый последний четверг"}, true},
    };
    for (const Case& c : cases) {
        RepeatDraft monthly(now, berlin());
        monthly.kind = Kind::monthly;
        monthly.monthlyMode = c.mode;
        RepeatSectionModel section(monthly, c.start, russian);
        std::vector<QString> labels;
        for (const Mode mode : section.monthlyOptions()) labels.push_back(section.monthlyLabel(mode));
        EXPECT_EQ(labels, c.labels) << c.start.toString().toStdString();
        // The hint needs a repeat by day number and a number above 28. Day 28 exists in every
        // month, and lastDay fits months of any length, so neither case shows it.
        EXPECT_EQ(section.hint().has_value(), c.hint) << c.start.toString().toStdString();
        if (c.hint) {
            EXPECT_EQ(*section.hint(),
                      QStringLiteral("В месяцах без %1-го числа повтора не будет. Для конца месяца выберите "
                                     "«В последний день месяца».")
                          .arg(c.start.day));
        }
    }
}

TEST_F(RepeatSectionTest, SteppersStayInsideTheirBounds) {
    RepeatDraft daily(now, berlin());
    daily.kind = Kind::daily;
    RepeatSectionModel section(daily, LocalDate{2025, 6, 17}, russian);
    // Given and kept values. Input outside 1 to 99 moves to the nearest bound and is not rejected:
    // -5 becomes 1, 100 becomes 99.
    const std::pair<int64_t, int64_t> intervals[] = {{0, 1}, {1, 1}, {2, 2}, {-5, 1}, {99, 99}, {100, 99}};
    for (const auto& [given, kept] : intervals) {
        section.setInterval(given);
        EXPECT_EQ(section.draft().interval, kept) << given;
    }
    EXPECT_EQ(section.intervalPhrase(), QStringLiteral("Каждые 99 дней"));
    section.setInterval(1);
    EXPECT_EQ(section.intervalPhrase(), QStringLiteral("Каждый день"));
    const std::pair<int64_t, int64_t> counts[] = {{0, 1}, {1, 1}, {999, 999}, {1000, 999}};
    for (const auto& [given, kept] : counts) {
        section.setCount(given);
        EXPECT_EQ(section.draft().count, kept) << given;
    }
    EXPECT_EQ(section.countLabel(), QStringLiteral("Сколько раз: 999"));
    // The until day is never before the start day.
    section.setUntil(LocalDate({2025, 6, 1}).startOfDay(berlin()));
    // 1 June is before the start, so the start of 17 June in Berlin is kept instead.
    EXPECT_EQ(section.draft().until, LocalDate({2025, 6, 17}).startOfDay(berlin()));
}

TEST_F(RepeatSectionTest, KindsAndWhatEachShows) {
    struct Case {
        const char* rule;
        bool customRow;
        bool interval;
        bool footer;
    };
    // WKST=SU alone turns the daily rule into a custom one: the interval goes, a custom row
    // appears, and the summary stays.
    const Case cases[] = {
        {nullptr, false, false, false},
        {"FREQ=DAILY", false, true, true},
        {"FREQ=DAILY;WKST=SU", true, false, true},
        {"nonsense", false, false, false},  // custom without a rule: no row, no end group, no footer
    };
    for (const Case& c : cases) {
        RepeatSectionModel section(draft(c.rule, {2025, 6, 17}), LocalDate{2025, 6, 17}, russian);
        const auto kinds = section.kindOptions();
        EXPECT_EQ(std::find(kinds.begin(), kinds.end(), Kind::custom) != kinds.end(), c.customRow) << c.rule;
        EXPECT_EQ(section.showsInterval(), c.interval) << c.rule;
        // The interval column serves here too: in these four cases the end group and the interval
        // appear together.
        EXPECT_EQ(section.showsEnd(), c.interval) << c.rule;
        EXPECT_EQ(section.summary().has_value(), c.footer) << c.rule;
    }
    // A custom rule stays available after another kind is chosen, and comes back unchanged.
    RepeatSectionModel section(draft("FREQ=DAILY;WKST=SU;COUNT=3", {2025, 6, 17}), LocalDate{2025, 6, 17}, russian);
    // The summary ignores the week start: the rule reads as a plain daily one.
    EXPECT_EQ(*section.summary(), QStringLiteral("Каждый день, 3 раза"));
    section.setKind(Kind::weekly);
    EXPECT_EQ(section.kindOptions().back(), Kind::custom);
    section.setKind(Kind::custom);
    // WKST and COUNT are both back, so the visit to the weekly kind did not rebuild the rule.
    EXPECT_EQ(section.draft().rule({2025, 6, 17}, std::nullopt, berlin())->string(),
              QStringLiteral("FREQ=DAILY;WKST=SU;COUNT=3"));
    EXPECT_EQ(RepeatSectionModel::kindLabel(Kind::never, russian), QStringLiteral("Никогда"));
}

}  // namespace
}  // namespace tavlin

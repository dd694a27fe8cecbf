/*
 * Checks how recurrence rule text becomes an RRule and how an RRule becomes text again. Tables of
 * literal rules pin down what the parser takes, what it refuses and which spelling string()
 * produces, and seeded random rules then go through print and parse to show that nothing is lost.
 * Rules built directly in code go through RRule::checked, which has to refuse values that the text
 * form has no way to hold. The remaining tests cover equivalence of two optional texts, the last
 * moment of a day as an end bound, and the weekday and frequency conversions. The tests share no
 * mutable state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <random>

#include "scheduling/random_rules.h"
#include "scheduling/rrule.h"
#include "support/fixed_calendars.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

using F = RRule::Frequency;
using W = RRule::Weekday;

// Parses and prints in one step. A refused text comes back as nullopt instead of an empty string,
// so a caller can tell a refusal from a rule that printed badly.
std::optional<QString> printed(const char* text) {
    auto rule = RRule::fromString(QString::fromUtf8(text));
    if (!rule) return std::nullopt;
    return rule->string();
}

TEST(RRuleParse, AcceptsAndPrintsCanonically) {
    // Left is the input, right the one spelling that string() gives for it. Parts come out in a
    // fixed order whatever the input order: FREQ, INTERVAL, the BY parts, WKST, then COUNT or
    // UNTIL. Defaults are left out, so INTERVAL=1 and WKST=MO vanish, and a plus sign is dropped.
    // Lists keep their order and their duplicates: MO,MO stays MO,MO. A leap second is stored as
    // second 59, so 215960Z prints as 215959Z.
    const std::pair<const char*, const char*> cases[] = {
        {"FREQ=DAILY", "FREQ=DAILY"},
        {"  rrule:freq=weekly;byday=mo,we\n", "FREQ=WEEKLY;BYDAY=MO,WE"},
        {"FREQ=WEEKLY;INTERVAL=1;WKST=MO", "FREQ=WEEKLY"},
        {";FREQ=DAILY;;", "FREQ=DAILY"},
        {"FREQ=DAILY;INTERVAL=1000", "FREQ=DAILY;INTERVAL=1000"},
        {"FREQ=DAILY;INTERVAL=+2", "FREQ=DAILY;INTERVAL=2"},
        {"FREQ=DAILY;BYDAY=MO,TU", "FREQ=DAILY;BYDAY=MO,TU"},
        {"FREQ=DAILY;BYMONTHDAY=1", "FREQ=DAILY;BYMONTHDAY=1"},
        {"FREQ=MONTHLY;BYDAY=-1FR", "FREQ=MONTHLY;BYDAY=-1FR"},
        {"FREQ=MONTHLY;BYDAY=+2TU", "FREQ=MONTHLY;BYDAY=2TU"},
        {"FREQ=YEARLY;BYMONTH=5;BYDAY=-1MO", "FREQ=YEARLY;BYDAY=-1MO;BYMONTH=5"},
        {"FREQ=YEARLY;BYDAY=MO", "FREQ=YEARLY;BYDAY=MO"},
        {"FREQ=WEEKLY;BYDAY=MO,MO", "FREQ=WEEKLY;BYDAY=MO,MO"},
        {"FREQ=MONTHLY;BYMONTHDAY=31,-1", "FREQ=MONTHLY;BYMONTHDAY=31,-1"},
        {"FREQ=YEARLY;BYMONTH=+3", "FREQ=YEARLY;BYMONTH=3"},
        {"FREQ=DAILY;COUNT=1", "FREQ=DAILY;COUNT=1"},
        {"FREQ=DAILY;COUNT=9223372036854775807", "FREQ=DAILY;COUNT=9223372036854775807"},
        {"FREQ=DAILY;UNTIL=20240229", "FREQ=DAILY;UNTIL=20240229"},
        {"freq=daily;until=20250330t215959z", "FREQ=DAILY;UNTIL=20250330T215959Z"},
        {"FREQ=DAILY;UNTIL=20250330T215960Z", "FREQ=DAILY;UNTIL=20250330T215959Z"},
        {"WKST=SU;COUNT=3;BYMONTH=1;INTERVAL=2;FREQ=YEARLY", "FREQ=YEARLY;INTERVAL=2;BYMONTH=1;WKST=SU;COUNT=3"},
        {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;WKST=SU;COUNT=10", "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;WKST=SU;COUNT=10"},
        {"FREQ=MONTHLY;BYDAY=-1FR;UNTIL=20251231", "FREQ=MONTHLY;BYDAY=-1FR;UNTIL=20251231"},
        // Letters of other scripts that upper-case to ASCII ones read as those: dotless i, long s.
        {"freq=da\u0131ly;byday=\u017fu", "FREQ=DAILY;BYDAY=SU"},
        {"\u00a0RRULE:FREQ=YEARLY\u2003", "FREQ=YEARLY"},
    };
    for (const auto& [text, expected] : cases) {
        auto out = printed(text);
        // Fatal on purpose: the next line dereferences the optional, which is undefined when the
        // parse was refused.
        ASSERT_TRUE(out.has_value()) << text;
        EXPECT_EQ(*out, QString::fromUtf8(expected)) << text;
    }
}

TEST(RRuleParse, RejectsEverythingOutsideTheSubset) {
    // Many entries sit one step past a value accepted in the table above: INTERVAL 1001 against
    // 1000, 29 February 2025 against the leap year 2024, an ordinal on a yearly rule without
    // BYMONTH against one with it. Blanks are tolerated only around the whole text, so a blank
    // after the prefix, around an equals sign or before a semicolon refuses the rule. Repeating a
    // part is refused even when both values agree, and so is COUNT together with UNTIL.
    const char* cases[] = {
        "",
        "RRULE:",
        "INTERVAL=2",
        "FREQ=HOURLY",
        "FREQ=DAILY;X-NAME=1",
        "FREQ=DAILY;FREQ=DAILY",
        "FREQ=DAILY;freq=daily",
        "FREQ=DAILY;INTERVAL",
        "FREQ=DAILY;INTERVAL=",
        "FREQ = DAILY",
        "RRULE: FREQ=DAILY",
        "FREQ=DAILY;INTERVAL=1001",
        "FREQ=DAILY;INTERVAL=0",
        "FREQ=DAILY;INTERVAL=-3",
        "FREQ=DAILY;INTERVAL=3x",
        "FREQ=DAILY;INTERVAL= 3",
        "FREQ=DAILY;INTERVAL=99999999999999999999",
        "FREQ=DAILY;BYDAY=1MO",
        "FREQ=WEEKLY;BYDAY=2TU",
        "FREQ=WEEKLY;BYMONTHDAY=1",
        "FREQ=MONTHLY;BYDAY=6MO",
        "FREQ=YEARLY;BYDAY=1MO",
        "FREQ=YEARLY;BYMONTH=5;BYDAY=6MO",
        "FREQ=MONTHLY;BYDAY=MO,,TU",
        "FREQ=MONTHLY;BYDAY=0MO",
        "FREQ=MONTHLY;BYDAY=+MO",
        "FREQ=MONTHLY;BYDAY=MON",
        "FREQ=MONTHLY;BYDAY=1 MO",
        "FREQ=MONTHLY;BYDAY=54MO",
        "FREQ=MONTHLY;BYMONTHDAY=0",
        "FREQ=MONTHLY;BYMONTHDAY=32",
        "FREQ=MONTHLY;BYMONTHDAY=-32",
        "FREQ=MONTHLY;BYMONTHDAY=",
        "FREQ=MONTHLY;BYMONTHDAY=1,",
        "FREQ=YEARLY;BYMONTH=0",
        "FREQ=YEARLY;BYMONTH=13",
        "FREQ=DAILY;WKST=XX",
        "FREQ=DAILY;COUNT=0",
        "FREQ=DAILY;COUNT=3;UNTIL=20250101",
        "FREQ=DAILY;UNTIL=20250229",
        "FREQ=DAILY;UNTIL=2025-01-01",
        "FREQ=DAILY;UNTIL=20250101T000000",
        "FREQ=DAILY;UNTIL=20250101T240000Z",
        "FREQ=DAILY;UNTIL=20250101T236000Z",
        "FREQ=DAILY;UNTIL=20250101T000061Z",
        "FREQ=DAILY;UNTIL=20251301",
        "FREQ=DAILY;UNTIL=2025010",
        "FREQ=DAILY;INTERVAL=\uff12",                                         // a full-width digit
        "FREQ=DAILY;UNTIL=\u0662\u0660\u0662\u0665\u0660\u0661\u0660\u0661",  // Arabic-Indic digits
        "FREQ=DAILY;BYDAY=M\u00d6",
        "FREQ=WEEKLY\u00a0;BYDAY=MO",
    };
    // Non-fatal, so one run reports all texts that were wrongly accepted.
    for (const char* text : cases) EXPECT_FALSE(RRule::fromString(QString::fromUtf8(text)).has_value()) << text;
}

// Looks at the parsed fields themselves. The print comparison alone would miss a parser and a
// printer that make the same mistake in opposite directions.
TEST(RRuleParse, ReadsFieldsAndUntilForms) {
    auto rule = RRule::fromString("FREQ=DAILY");
    ASSERT_TRUE(rule);
    // Arguments are frequency, interval, weekdays, month days, months, end and week start. A bare
    // FREQ therefore means interval 1, no BY lists, no end and weeks starting on Monday.
    EXPECT_EQ(*rule, RRule(F::daily, 1, {}, {}, {}, RRule::End::never(), W::monday));

    auto dated = RRule::fromString("FREQ=DAILY;UNTIL=20240229");
    ASSERT_TRUE(dated);
    EXPECT_EQ(dated->end, RRule::End::until(RRule::Until::date(LocalDate{2024, 2, 29})));

    // Second 60 is read as 59 already while parsing, so the stored instant is 21:59:59 and not
    // 22:00:00.
    auto timed = RRule::fromString("FREQ=DAILY;UNTIL=20250330T215960Z");
    ASSERT_TRUE(timed);
    EXPECT_EQ(timed->end, RRule::End::until(RRule::Until::instant(utcInstant(2025, 3, 30, 21, 59, 59))));

    auto ordinals = RRule::fromString("FREQ=MONTHLY;BYDAY=+2TU,-1FR,SU");
    ASSERT_TRUE(ordinals);
    // A weekday without a number holds nullopt, which is distinct from any ordinal, and the list
    // keeps the order of the text.
    const std::vector<RRule::WeekdayNum> expected = {{2, W::tuesday}, {-1, W::friday}, {std::nullopt, W::sunday}};
    EXPECT_EQ(ordinals->byDay, expected);
}

TEST(RRulePrint, UntilInstantDropsTheFractionAndRoundsDown) {
    RRule rule(F::daily, 1, {}, {}, {}, RRule::End::until(RRule::Until::instant(utcInstant(2025, 3, 30, 21, 59, 59.9))),
               W::monday);
    EXPECT_EQ(rule.string(), "FREQ=DAILY;UNTIL=20250330T215959Z");
    // Half a second before the epoch tells rounding down from cutting off the fraction:
    // floor(-0.5) is -1, which is 23:59:59 on 31 December 1969, while cutting towards zero would
    // print 19700101T000000Z.
    rule.end = RRule::End::until(RRule::Until::instant(Instant::fromUnixSeconds(-0.5)));
    EXPECT_EQ(rule.string(), "FREQ=DAILY;UNTIL=19691231T235959Z");
    // Not a point in time: printing still gives a text (that the checked construction refuses).
    rule.end = RRule::End::until(RRule::Until::instant(Instant{std::numeric_limits<double>::quiet_NaN()}));
    EXPECT_FALSE(rule.string().isEmpty());
    EXPECT_FALSE(RRule::checked(rule).has_value());
}

// The constructor corrects an interval below 1, whereas the parser refuses the same values as
// text: INTERVAL=0 and INTERVAL=-3 are both in the rejection table. Code that builds rules
// directly thus gets 1 and no error.
TEST(RRule, ConstructorRaisesIntervalToOne) {
    EXPECT_EQ(RRule(F::daily, 0, {}, {}, {}, RRule::End::never(), W::monday).interval, 1);
    EXPECT_EQ(RRule(F::daily, -7, {}, {}, {}, RRule::End::never(), W::monday).interval, 1);
}

// The constructor lets most bad values through, so checked() is the gate for rules assembled in
// code. It applies the limits that the parser applies to text, plus some that only a value can
// break, such as a fractional second, a five-digit year or a weekday outside the enumeration.
TEST(RRule, CheckedConstructionRefusesRulesTheTextCannotCarry) {
    using E = RRule::End;
    using U = RRule::Until;
    struct Case {
        const char* what;
        RRule rule;
        // True when checked() must hand the rule back, false when it must return an empty
        // optional.
        bool storable;
    };
    // An interval below 1 has no entry because the constructor has already raised it to 1 before
    // checked() sees the rule. Several refusals stand beside an accepted neighbour: a yearly
    // ordinal passes once month 5 is given, and an until instant passes at second 1 but not at
    // 0.25.
    const Case cases[] = {
        {"plain weekly", RRule(F::weekly, 2, {{std::nullopt, W::monday}}, {}, {}, E::count(3), W::sunday), true},
        {"interval above 1000", RRule(F::daily, 1001, {}, {}, {}, E::never(), W::monday), false},
        {"ordinal on daily", RRule(F::daily, 1, {{1, W::monday}}, {}, {}, E::never(), W::monday), false},
        {"ordinal on weekly", RRule(F::weekly, 1, {{1, W::monday}}, {}, {}, E::never(), W::monday), false},
        {"month day on weekly", RRule(F::weekly, 1, {}, {3}, {}, E::never(), W::monday), false},
        {"ordinal 6", RRule(F::monthly, 1, {{6, W::monday}}, {}, {}, E::never(), W::monday), false},
        {"yearly ordinal without month", RRule(F::yearly, 1, {{1, W::monday}}, {}, {}, E::never(), W::monday), false},
        {"yearly ordinal with month", RRule(F::yearly, 1, {{-1, W::monday}}, {}, {5}, E::never(), W::monday), true},
        {"month day 0", RRule(F::monthly, 1, {}, {0}, {}, E::never(), W::monday), false},
        {"month day 32", RRule(F::monthly, 1, {}, {32}, {}, E::never(), W::monday), false},
        {"month 13", RRule(F::yearly, 1, {}, {}, {13}, E::never(), W::monday), false},
        {"count 0", RRule(F::daily, 1, {}, {}, {}, E::count(0), W::monday), false},
        {"invalid until date", RRule(F::daily, 1, {}, {}, {}, E::until(U::date({2025, 2, 29})), W::monday), false},
        {"until year beyond four digits", RRule(F::daily, 1, {}, {}, {}, E::until(U::date({12025, 1, 1})), W::monday),
         false},
        {"until instant with fraction",
         RRule(F::daily, 1, {}, {}, {}, E::until(U::instant(utcInstant(2025, 1, 1, 0, 0, 0.25))), W::monday), false},
        {"until whole second",
         RRule(F::daily, 1, {}, {}, {}, E::until(U::instant(utcInstant(2025, 1, 1, 0, 0, 1))), W::monday), true},
        {"weekday out of range",
         RRule(F::weekly, 1, {{std::nullopt, static_cast<W>(9)}}, {}, {}, E::never(), W::monday), false},
    };
    for (const auto& c : cases) {
        auto rule = RRule::checked(c.rule);
        EXPECT_EQ(rule.has_value(), c.storable) << c.what;
        if (rule) {
            // An accepted rule has to come back unchanged; checked() may refuse a value but not
            // repair it.
            EXPECT_EQ(*rule, c.rule) << c.what;
        }
    }
}

TEST(RRule, ParsingThePrintedFormGivesTheRuleBack) {
    // The fixed seed makes each run draw the same sequence, so a failing rule can be reproduced.
    std::mt19937_64 random(20250330);
    for (int i = 0; i < 20000; ++i) {
        const RRule rule = randomRule(random);
        const QString text = rule.string();
        auto back = RRule::fromString(text);
        ASSERT_TRUE(back.has_value()) << text.toStdString();
        EXPECT_EQ(*back, rule) << text.toStdString();
        // Equal rules must hash equally, or a hashed container would lose a rule after it had been
        // saved and read again.
        EXPECT_EQ(qHash(*back), qHash(rule));
        EXPECT_TRUE(RRule::checked(rule).has_value()) << text.toStdString();
        // Lower case, a prefix and surrounding blanks read the same.
        auto loose = RRule::fromString(QStringLiteral(" \trrule:") + text.toLower() + QStringLiteral("\r\n"));
        ASSERT_TRUE(loose.has_value()) << text.toStdString();
        EXPECT_EQ(*loose, rule);
    }
}

// Texts that parse are compared by meaning, so list order, duplicates and a plus sign do not
// count. Texts that do not parse are equivalent only when they are the same text, and an absent
// rule matches only another absent one.
TEST(RRule, Equivalence) {
    struct Case {
        std::optional<QString> a, b;
        bool equivalent;
    };
    // The week start counts only for a weekly rule with an interval above 1, since it then decides
    // which days belong to the same counted week. At interval 1 no week is skipped, and monthly
    // rules do not step by weeks, so WKST=SU makes no difference there. An UNTIL date and an UNTIL
    // instant stay different even when both name 1 January 2025.
    const Case cases[] = {
        {std::nullopt, std::nullopt, true},
        {std::nullopt, QString("FREQ=DAILY"), false},
        {QString("nonsense"), QString("nonsense"), true},
        {QString("nonsense"), QString("other nonsense"), false},
        {QString("FREQ=DAILY"), QString("nonsense"), false},
        {QString("FREQ=WEEKLY;BYDAY=MO,TU"), QString("FREQ=WEEKLY;BYDAY=TU,MO,MO"), true},
        {QString("FREQ=WEEKLY;WKST=SU"), QString("FREQ=WEEKLY"), true},
        {QString("FREQ=WEEKLY;INTERVAL=2;WKST=SU"), QString("FREQ=WEEKLY;INTERVAL=2"), false},
        {QString("FREQ=MONTHLY;INTERVAL=2;WKST=SU"), QString("FREQ=MONTHLY;INTERVAL=2"), true},
        {QString("FREQ=MONTHLY;BYDAY=+1MO"), QString("FREQ=MONTHLY;BYDAY=1MO"), true},
        {QString("FREQ=MONTHLY;BYDAY=1MO"), QString("FREQ=MONTHLY;BYDAY=MO"), false},
        {QString("FREQ=MONTHLY;BYMONTHDAY=1,15"), QString("FREQ=MONTHLY;BYMONTHDAY=15,1,1"), true},
        {QString("FREQ=DAILY;COUNT=2"), QString("FREQ=DAILY;COUNT=3"), false},
        {QString("FREQ=DAILY;UNTIL=20250101"), QString("FREQ=DAILY;UNTIL=20250101T000000Z"), false},
        {QString("FREQ=DAILY"), QString("FREQ=WEEKLY"), false},
        {QString("FREQ=DAILY;INTERVAL=2"), QString("FREQ=DAILY"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RRule::equivalent(c.a, c.b), c.equivalent)
            << c.a.value_or("(absent)").toStdString() << " / " << c.b.value_or("(absent)").toStdString();
}

// Without a zone the bound stays a plain date. With one it is the last whole second of the local
// day, written as an instant.
TEST(RRule, EndOfDay) {
    const LocalDate day{2025, 3, 30};
    EXPECT_EQ(RRule::Until::endOfDay(day, std::nullopt), RRule::Until::date(day));
    // Berlin moves to summer time on this very day, so the offset at its end counts: 23:59:59 at
    // +2 is 21:59:59 UTC. Using the offset from the start of the day, +1, would give 22:59:59.
    EXPECT_EQ(RRule::Until::endOfDay(day, berlin().timeZone()),
              RRule::Until::instant(utcInstant(2025, 3, 30, 21, 59, 59)));
    EXPECT_EQ(RRule::Until::endOfDay(day, moscow().timeZone()),
              RRule::Until::instant(utcInstant(2025, 3, 30, 20, 59, 59)));
}

TEST(RRule, WeekdayForms) {
    EXPECT_EQ(RRule::weekdayFromGregorian(1), W::sunday);
    EXPECT_EQ(RRule::weekdayFromGregorian(2), W::monday);
    EXPECT_EQ(RRule::weekdayFromGregorian(7), W::saturday);
    // Runs through the seven valid raw values and demands that each conversion undoes its
    // counterpart. Two weekdays sharing a number or a code would fail here.
    for (int raw = 1; raw <= 7; ++raw) {
        const auto w = static_cast<W>(raw);
        EXPECT_EQ(RRule::weekdayFromGregorian(RRule::gregorian(w)), w);
        EXPECT_EQ(RRule::weekdayFromCode(RRule::code(w)), w);
        EXPECT_EQ(RRule::weekdayFromRawValue(raw), w);
    }
    EXPECT_EQ(RRule::gregorian(W::sunday), 1);
    EXPECT_FALSE(RRule::weekdayFromRawValue(0));
    EXPECT_FALSE(RRule::weekdayFromRawValue(8));
    // These lookups want the exact upper-case spelling, although fromString accepts lower case.
    // Anyone calling them directly has to fold the case first.
    EXPECT_FALSE(RRule::weekdayFromCode("mo"));
    EXPECT_FALSE(RRule::weekdayFromCode("MON"));
    EXPECT_FALSE(RRule::frequencyFromText("daily"));
    EXPECT_EQ(RRule::frequencyFromText("YEARLY"), F::yearly);
}

}  // namespace

/*
 * Checks how alert settings are read from stored rows, written back to rows, compared and hashed.
 * Reading takes a map of rows and must give the defaults of 10 minutes, 10:00 and a review that is
 * on at 21:00 wherever a row is absent or unusable. Writing is compared first with literal rows
 * and then by reading the rows back, so the two directions are held to each other.
 */
#include <gtest/gtest.h>

#include <optional>

#include "alerts/alert_settings.h"

using namespace tavlin;

namespace {

using Object = JSONValue::Object;

// The optional compares directly with a plain AlertSettings in EXPECT_EQ. An empty one is unequal
// to any settings, so it fails the case.
std::optional<AlertSettings> read(const AlertSettings::Values& values) {
    return AlertSettings::fromValues(values);
}

// The values are placed by position, and the two ClockTime arguments have the same type: swapping
// the all-day time and the review time would still compile.
AlertSettings with(int64_t snooze, ClockTime allDay, bool enabled, ClockTime review) {
    return AlertSettings{snooze, allDay, enabled, review};
}

// Each row read on its own: wrong types and ranges fall back to that row's default only.
TEST(AlertSettingsReading, RowsFallBackOneByOne) {
    // These are the default times: nine is nine in the evening, 21:00.
    const ClockTime ten{10, 0}, nine{21, 0};
    struct Case {
        const char* what;
        AlertSettings::Values values;
        AlertSettings expected;
    };
    // The range is checked before the fraction is cut off: 120.5 falls back to 10 although cutting
    // it would give an allowed 120, while 1.9 becomes 1. Inside the review row, the flag and the
    // time fall back separately, so a bad "7:60" leaves enabled false in force.
    const Case cases[] = {
        {"no rows", {}, with(10, ten, true, nine)},
        {"snooze 120", {{"snooze_default_min", 120}}, with(120, ten, true, nine)},
        {"snooze 1", {{"snooze_default_min", 1}}, with(1, ten, true, nine)},
        {"snooze 120.5 is out of range", {{"snooze_default_min", 120.5}}, with(10, ten, true, nine)},
        {"snooze 1.9 truncates", {{"snooze_default_min", 1.9}}, with(1, ten, true, nine)},
        {"snooze 2.9 truncates", {{"snooze_default_min", 2.9}}, with(2, ten, true, nine)},
        {"snooze true", {{"snooze_default_min", true}}, with(10, ten, true, nine)},
        {"snooze as text", {{"snooze_default_min", "10"}}, with(10, ten, true, nine)},
        {"snooze digits as text", {{"snooze_default_min", "25"}}, with(10, ten, true, nine)},
        {"snooze 0", {{"snooze_default_min", 0}}, with(10, ten, true, nine)},
        {"snooze 121", {{"snooze_default_min", 121}}, with(10, ten, true, nine)},
        {"snooze null", {{"snooze_default_min", nullptr}}, with(10, ten, true, nine)},
        {"all-day 7:05", {{"all_day_time", "7:05"}}, with(10, ClockTime(7, 5), true, nine)},
        {"all-day 24:00", {{"all_day_time", "24:00"}}, with(10, ten, true, nine)},
        {"all-day as number", {{"all_day_time", 9}}, with(10, ten, true, nine)},
        {"review only off", {{"inbox_review", Object{{"enabled", false}}}}, with(10, ten, false, nine)},
        {"review only time", {{"inbox_review", Object{{"time", "19:30"}}}}, with(10, ten, true, ClockTime(19, 30))},
        {"review wrong member types",
         {{"inbox_review", Object{{"enabled", "false"}, {"time", 1930}}}},
         with(10, ten, true, nine)},
        {"review as text", {{"inbox_review", "off"}}, with(10, ten, true, nine)},
        {"review bad time, good flag",
         {{"inbox_review", Object{{"enabled", false}, {"time", "7:60"}}}},
         with(10, ten, false, nine)},
        {"other keys ignored, bad snooze alone",
         {{"snooze_default_min", "x"},
          {"all_day_time", "08:15"},
          {"alarm_device.n1", 1},
          {"inbox_review", Object{{"enabled", false}, {"time", "22:45"}, {"rrule", 5}}}},
         with(10, ClockTime(8, 15), false, ClockTime(22, 45))},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.values), c.expected) << c.what;
}

TEST(AlertSettingsWriting, DefaultsWriteTheThreeRows) {
    // The written review row also carries an rrule member. The last reading case shows that a
    // wrong value there, the number 5, does not disturb enabled and time.
    const AlertSettings::Values expected{
        {"snooze_default_min", 10},
        {"all_day_time", "10:00"},
        {"inbox_review", Object{{"enabled", true}, {"time", "21:00"}, {"rrule", "FREQ=DAILY"}}},
    };
    const auto values = AlertSettings::defaults().values();
    EXPECT_EQ(values, expected);
    // The kind needs its own check: a length written as the text "10" would fall back to the
    // default, also 10, and the read-back below would still pass.
    EXPECT_EQ(values.at("snooze_default_min").kind(), JSONValue::Kind::number);
    EXPECT_EQ(read(values), AlertSettings::defaults());
}

TEST(AlertSettingsWriting, ValuesReadBack) {
    // The cases take both ends of the snooze range, the first and last minute of the day, and both
    // states of the review flag.
    const AlertSettings cases[] = {
        with(1, ClockTime(0, 0), false, ClockTime(23, 59)),
        with(120, ClockTime(7, 5), true, ClockTime(6, 0)),
        with(30, ClockTime(10, 0), false, ClockTime(21, 0)),
    };
    for (const auto& settings : cases) EXPECT_EQ(read(settings.values()), settings) << settings.snoozeMinutes;
    // Outside 1 to 120 the written length reads back as the default.
    EXPECT_EQ(read(with(0, ClockTime(9, 0), true, ClockTime(21, 0)).values())->snoozeMinutes, 10);
    // A length clamped to the range would come back as 120 here and as 1 for the 0 above, so 10 in
    // both places shows the fallback to the default.
    EXPECT_EQ(read(with(500, ClockTime(9, 0), true, ClockTime(21, 0)).values())->snoozeMinutes, 10);
}

TEST(AlertSettingsValue, ChoicesAndEquality) {
    // Copying into vectors compares length, order and values at once, whatever container holds the
    // choices.
    EXPECT_EQ(std::vector<int64_t>(AlertSettings::snoozeChoices.begin(), AlertSettings::snoozeChoices.end()),
              (std::vector<int64_t>{5, 10, 15, 30}));
    EXPECT_EQ(std::vector<int64_t>(AlertSettings::snoozeMoreChoices.begin(), AlertSettings::snoozeMoreChoices.end()),
              (std::vector<int64_t>{5, 10, 15, 30, 60}));
    const AlertSettings a = with(15, ClockTime(9, 0), true, ClockTime(20, 0));
    AlertSettings b = a;
    // Equal settings must hash alike to work as hash keys. After the change below only inequality
    // is checked, because unequal values may share a hash.
    EXPECT_EQ(qHash(a), qHash(b));
    b.reviewEnabled = false;
    EXPECT_NE(a, b);
}

}  // namespace

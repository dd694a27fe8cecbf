/*
 * Checks the start that names an occurrence: either a calendar date or an instant held to the
 * whole second. The key text has to carry the whole value, so the tests hold writing, strict
 * parsing and equality to one another, then check ordering and reading from JSON.
 */
#include <gtest/gtest.h>

#include "json_expectations.h"
#include "records/occurrence_start.h"
#include "support/fixed_calendars.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

TEST(OccurrenceStart, KeysOfDatesAndWholeSecondInstants) {
    const auto date = OccurrenceStart::date(LocalDate{2025, 3, 14});
    EXPECT_EQ(date.key(), "2025-03-14");
    EXPECT_EQ(OccurrenceStart::fromKey(u"2025-03-14"), date);

    // The fraction is dropped on construction, so 07:00:00.750 equals 07:00:00 and the key loses
    // nothing when read back.
    const auto late = OccurrenceStart::instant(utcInstant(2025, 3, 30, 7, 0, 0.750));
    const auto whole = OccurrenceStart::instant(utcInstant(2025, 3, 30, 7));
    EXPECT_EQ(late, whole);
    EXPECT_EQ(late.key(), "2025-03-30T07:00:00Z");
    EXPECT_EQ(OccurrenceStart::fromKey(late.key()), late);
}

TEST(OccurrenceStart, FloorsBefore1970ToTheEarlierSecond) {
    // Floor of -0.5 is -1; cutting towards zero would give 0 and the key 1970-01-01T00:00:00Z.
    const auto start = OccurrenceStart::instant(Instant::fromUnixSeconds(-0.5));
    EXPECT_EQ(start.asInstant()->unixSeconds(), -1.0);
    EXPECT_EQ(start.key(), "1969-12-31T23:59:59Z");
}

TEST(OccurrenceStart, ParsingKeys) {
    // A key has one spelling: a zero-padded date, or date, T, time and Z without a fraction.
    // Offsets, impossible dates such as February 30 and hour 24 are refused, not adjusted.
    struct Case {
        const char* key;
        bool valid;
    } cases[] = {
        {"2025-03-14", true},
        {"2025-03-30T07:00:00Z", true},
        {"2025-03-30T07:00:00+03:00", false},
        {"2025-03-30T07:00:00", false},
        {"2025-03-30T07:00:00.000Z", false},
        {"2025-3-14", false},
        {"2025-02-30T07:00:00Z", false},
        {"2025-03-30T24:00:00Z", false},
        {"2025-03-30 07:00:00Z", false},
        {"Z", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(OccurrenceStart::fromKey(QString::fromLatin1(c.key)).has_value(), c.valid);
    }
}

TEST(OccurrenceStart, DatesSortBeforeInstantsAndNeverEqualThem) {
    // The kind is compared before the value: a date in 2099 still sorts before an instant in 2000.
    const auto lateDate = OccurrenceStart::date(LocalDate{2099, 12, 31});
    const auto earlyInstant = OccurrenceStart::instant(utcInstant(2000, 1, 1));
    EXPECT_LT(lateDate, earlyInstant);
    EXPECT_LT(OccurrenceStart::date(LocalDate{2025, 1, 9}), OccurrenceStart::date(LocalDate{2025, 1, 10}));
    EXPECT_LT(earlyInstant, OccurrenceStart::instant(utcInstant(2000, 1, 1, 0, 0, 1)));
    EXPECT_NE(OccurrenceStart::date(LocalDate{2025, 3, 14}), OccurrenceStart::instant(utcInstant(2025, 3, 14)));
}

TEST(OccurrenceStart, JSONFailureNamesTheText) {
    EXPECT_EQ(decodeText<OccurrenceStart>("\"2025-03-14\""), OccurrenceStart::date(LocalDate{2025, 3, 14}));
    EXPECT_TRUE(failsWith([] { decodeText<OccurrenceStart>("\"tomorrow\""); }, DecodingError::Kind::dataCorrupted,
                          QStringLiteral("Invalid occurrence start: tomorrow")));
}

}  // namespace

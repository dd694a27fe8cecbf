/*
 * Checks the hybrid logical clock stamps that order changes between nodes, from the codec up.
 * Instants must survive the trip to text and back, and malformed texts must be refused. Whole
 * stamps, made of an instant, a hex counter and a node id, are then compared, printed and parsed.
 * The last tests move the clock by tick for local events and by receive for remote ones, with
 * atMillis supplying the physical time. The layers depend on each other: stamps are stored and
 * compared as text, so text order has to match clock order.
 */
#include "replication/hlc.h"

#include <gtest/gtest.h>

using namespace tavlin;

namespace {

const QString kNode = QStringLiteral("0192a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b");
const QString kOther = QStringLiteral("ffffffff-0000-4000-8000-000000000000");

// Instant counts seconds from its own reference point, so the Unix offset comes off first. The
// subtraction is done in whole milliseconds, which leaves the final division as the only rounding:
// 5000 becomes -978307195.0 seconds.
Instant atMillis(std::int64_t ms) {
    return Instant{static_cast<double>(ms - static_cast<std::int64_t>(Instant::kUnixEpochOffset) * 1000) / 1000.0};
}

struct InstantCase {
    std::int64_t ms;
    const char* text;
};

// Each pair is checked in both directions, so formatter and parser cannot drift apart together
// unnoticed. -1 must borrow from the day, month and year at once, and the last two rows are the
// ends of the range that a four-digit year can hold.
TEST(HLCInstantCodec, GoldenTexts) {
    const InstantCase cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
        {1738310709250, "2025-01-31T08:05:09.250Z"},
        {1709164800000, "2024-02-29T00:00:00.000Z"},
        {951782400000, "2000-02-29T00:00:00.000Z"},
        {1714557600123, "2024-05-01T10:00:00.123Z"},
        {-62167219200000, "0000-01-01T00:00:00.000Z"},
        {253402300799999, "9999-12-31T23:59:59.999Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HLC::formatInstant(c.ms), QByteArray(c.text)) << c.ms;
        EXPECT_EQ(HLC::parseInstant(c.text), std::optional<std::int64_t>(c.ms)) << c.text;
    }
}

TEST(HLCInstantCodec, RejectsMalformedInstants) {
    // Most entries have the right shape but an impossible field, so a check of length and
    // separators alone would let them through.
    const char* rejected[] = {
        "2025-02-29T00:00:00.000Z",      // not a leap year
        "1900-02-29T00:00:00.000Z",      // century, not a leap year
        "2024-04-31T00:00:00.000Z",      // April has 30 days
        "2024-13-01T00:00:00.000Z",      // month 13
        "2024-00-01T00:00:00.000Z",      // month 0
        "2024-01-00T00:00:00.000Z",      // day 0
        "2024-01-01T24:00:00.000Z",      // hour 24
        "2024-01-01T00:60:00.000Z",      // minute 60
        "2024-01-01T00:00:60.000Z",      // leap second
        "2024-01-01T00:00:00.000+0000",  // numeric zone
        "2024-01-01T00:00:00Z",          // no milliseconds
        "2024-01-01 00:00:00.000Z",      // blank for T
        "2024-01-01T00:00:00.00aZ",      // non-digit
        "",
    };
    for (const char* text : rejected) EXPECT_FALSE(HLC::parseInstant(text).has_value()) << text;
}

TEST(HLCInstantCodec, CivilDaysAgreeBothWays) {
    // The range runs from before year 0 to past year 10000, so negative days and the 400-year leap
    // cycle are both covered. A step of 997 days makes the samples land on varying months and
    // days.
    for (std::int64_t day = -800000; day <= 3000000; day += 997) {
        const CivilDate d = HLC::civilFromDays(day);
        EXPECT_EQ(HLC::daysFromCivil(d.year, d.month, d.day), day);
    }
    EXPECT_EQ(HLC::civilFromDays(0), (CivilDate{1970, 1, 1}));
    EXPECT_EQ(HLC::civilFromDays(-1), (CivilDate{1969, 12, 31}));
    // 30 years of 365 days plus 7 leap days give 10957 for 2000-01-01, and 59 more days reach
    // February 29.
    EXPECT_EQ(HLC::civilFromDays(11016), (CivilDate{2000, 2, 29}));
}

TEST(HLCText, GoldenStamps) {
    struct Case {
        HLC stamp;
        const char* text;
    };
    const Case cases[] = {
        {HLC{1738310709250, 26, kNode}, "2025-01-31T08:05:09.250Z|001a|0192a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b"},
        {HLC{0, 0, kNode}, "1970-01-01T00:00:00.000Z|0000|0192a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b"},
        {HLC{1709164800000, 65535, kOther}, "2024-02-29T00:00:00.000Z|ffff|ffffffff-0000-4000-8000-000000000000"},
        {HLC{253402300799999, 10, kNode}, "9999-12-31T23:59:59.999Z|000a|0192a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.stamp.description(), QString::fromLatin1(c.text));
        // 24 characters of instant, a bar, 4 hex digits, a bar and 36 characters of node id make
        // 66. The fixed width is what lets plain text comparison order stamps.
        EXPECT_EQ(c.stamp.description().size(), 66);
        EXPECT_EQ(HLC::fromString(QString::fromLatin1(c.text)), std::optional<HLC>(c.stamp)) << c.text;
    }
}

TEST(HLCText, RejectsMalformedStamps) {
    const QString good = HLC{1738310709250, 26, kNode}.description();
    // The unchanged stamp must parse first; otherwise the rejections below would prove nothing
    // about the changes made to it.
    ASSERT_TRUE(HLC::fromString(good));
    QString upperCounter = good;
    // Index 28 is the last counter digit, turning 001a into 001A. Upper case is refused because
    // one stamp must have one text, and 'A' sorts differently from 'a'.
    upperCounter[28] = QLatin1Char('A');
    QString upperNode = good;
    upperNode[31] = QLatin1Char('1');
    // Only the part from index 30, the node id, is raised to upper case; the instant and counter
    // stay valid.
    upperNode = good.left(30) + good.mid(30).toUpper();
    QString badSeparator = good;
    badSeparator[24] = QLatin1Char(':');
    QString badSeparator2 = good;
    badSeparator2[29] = QLatin1Char('-');
    QString nodeWithoutDash = good;
    // Index 38 is the first dash of the node id, eight characters after its start at 30.
    nodeWithoutDash[38] = QLatin1Char('0');
    // The entry with a dashless node id is padded to 36 characters, so the total length is still
    // 66 and only a check of the dash positions can refuse it.
    const QString rejected[] = {
        upperCounter,
        upperNode,
        badSeparator,
        badSeparator2,
        nodeWithoutDash,
        good.left(65),
        good + QLatin1Char('0'),
        QStringLiteral("2025-02-29T08:05:09.250Z|001a|0192a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b"),
        QStringLiteral("2025-01-31T08:05:09.250Z|001g|0192a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b"),
        QStringLiteral("2025-01-31T08:05:09.250Z|001a|0192a1b2c3d47e5f8a9b0c1d2e3f4a5b0000"),
        QString(),
    };
    for (const auto& text : rejected) EXPECT_FALSE(HLC::fromString(text).has_value()) << text.toStdString();
}

TEST(HLCOrder, FollowsTextOrder) {
    const HLC a{1000, 9, kNode}, b{1000, 10, kNode}, c{1000, 10, kOther}, d{1001, 0, kNode};
    EXPECT_LT(a, b);  // 0009 < 000a
    EXPECT_LT(b, c);  // same instant and counter: node text decides
    // The wall part outranks the rest: d wins with a lower counter and a lower node id.
    EXPECT_LT(c, d);
    EXPECT_LT(HLC({-1, 65535, kOther}), HLC({0, 0, kNode}));
    EXPECT_EQ(a, (HLC{1000, 9, kNode}));
    EXPECT_NE(a, (HLC{1000, 9, kOther}));
}

TEST(HLCClock, InitialAndTick) {
    const HLC start = HLC::initial(kNode, atMillis(5000));
    EXPECT_EQ(start, (HLC{5000, 0, kNode}));
    // Same millisecond: the counter grows.
    EXPECT_EQ(start.tick(atMillis(5000)), (HLC{5000, 1, kNode}));
    EXPECT_EQ(start.tick(atMillis(5000)).tick(atMillis(5000)), (HLC{5000, 2, kNode}));
    // Wall clock went backwards: still after the last stamp.
    EXPECT_EQ((HLC{5000, 7, kNode}).tick(atMillis(1000)), (HLC{5000, 8, kNode}));
    // Wall clock moved on.
    EXPECT_EQ((HLC{5000, 7, kNode}).tick(atMillis(5001)), (HLC{5001, 0, kNode}));
    // Counter overflow rolls into the next millisecond.
    const HLC full{5000, HLC::maxCounter, kNode};
    // The counter has four hex digits, so 65535 + 1 does not fit. Moving to 5001 with counter 0
    // keeps the result greater than the full stamp, although the physical clock still reads 5000.
    EXPECT_EQ(full.tick(atMillis(5000)), (HLC{5001, 0, kNode}));
    EXPECT_EQ(full.tick(atMillis(5000)).description().mid(24, 6), QStringLiteral("|0000|"));
    EXPECT_LT(full, full.tick(atMillis(5000)));
    // Sub-millisecond instants floor, also before 1970.
    EXPECT_EQ(HLC::physicalMillis(Instant{0.0019}), 978307200001);
    // Half a millisecond before the reference point floors to -1 ms. Rounding toward zero would
    // give 978307200000 instead.
    EXPECT_EQ(HLC::physicalMillis(Instant{-0.0005}), 978307199999);
    // The fraction .123 has no exact binary form, yet the conversion must not lose a millisecond
    // to it.
    EXPECT_EQ(HLC::physicalMillis(Instant{736250400.123}), 1714557600123);
}

TEST(HLCClock, Receive) {
    struct Case {
        std::int64_t pt;
        std::int64_t l;
        int c;
        std::int64_t lr;
        int cr;
        std::int64_t wantWall;
        int wantCounter;
    };
    // The new wall part is the greatest of the physical, local and remote times. The counter
    // continues from whichever stamp holds that time, or restarts at 0 when the physical clock
    // alone is ahead. In the last row both stamps hold 7, the greater counter 65535 overflows, and
    // the result is 8 with counter 0.
    const Case cases[] = {
        {10, 5, 3, 7, 9, 10, 0},    // physical clock ahead of both
        {5, 5, 3, 5, 9, 5, 10},     // all equal: greater counter + 1
        {4, 5, 3, 7, 9, 7, 10},     // remote ahead: remote counter + 1
        {4, 7, 3, 5, 9, 7, 4},      // local ahead: local counter + 1
        {7, 7, 3, 5, 9, 7, 4},      // pt equals local, local ahead of remote
        {7, 5, 3, 7, 9, 7, 10},     // pt equals remote, remote ahead of local
        {4, 7, 65535, 5, 9, 8, 0},  // counter overflow moves the wall part
        {4, 7, 3, 7, 65535, 8, 0},
    };
    for (const auto& k : cases) {
        // The two stamps carry different nodes, so the expectation also shows that the result
        // keeps the local node and never adopts the sender's.
        const HLC local{k.l, k.c, kNode};
        const HLC got = local.receive(HLC{k.lr, k.cr, kOther}, atMillis(k.pt));
        EXPECT_EQ(got, (HLC{k.wantWall, k.wantCounter, kNode})) << k.pt << " " << k.l << " " << k.lr;
    }
}

}  // namespace

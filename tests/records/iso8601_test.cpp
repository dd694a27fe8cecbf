/*
 * Runs ISO8601::parse over a table of texts, each with its fraction rule and the instant it must
 * give, or nullopt where it must be refused, and reads each text in two encodings.
 */
#include <gtest/gtest.h>

#include "records/iso8601.h"
#include "support/fixed_calendars.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

// The text is read the same whether it comes as UTF-16 or as its UTF-8 bytes taken for Latin-1
// characters (other bytes than ASCII never read as a digit or a separator).
TEST(ISO8601, ReadsOnlyTheUTCFormFromTextAndFromBytes) {
    using F = ISO8601::Fraction;
    // Many cases sit at a limit. One to nine fraction digits are read and ten are refused; hour
    // 24, minute 60 and second 60 are out of range. F::forbidden refuses a fraction but still
    // reads whole seconds. Before 1970 the fraction still counts forward: 23:59:59.500 is -1 +
    // 0.5, so -0.5.
    struct Case {
        const char* text;
        F fraction;
        std::optional<Instant> expected;
    } cases[] = {
        {"2025-01-31T08:05:09.250Z", F::allowed, utcInstant(2025, 1, 31, 8, 5, 9.25)},
        {"2025-01-31T08:05:09Z", F::allowed, utcInstant(2025, 1, 31, 8, 5, 9)},
        {"2025-01-31T08:05:09Z", F::forbidden, utcInstant(2025, 1, 31, 8, 5, 9)},
        {"2025-01-31T08:05:09.250Z", F::forbidden, std::nullopt},
        {"2025-01-31T08:05:09.5Z", F::allowed, utcInstant(2025, 1, 31, 8, 5, 9.5)},
        {"2025-01-31T08:05:09.125999999Z", F::allowed, utcInstant(2025, 1, 31, 8, 5, 9.125)},  // cut to the millisecond
        {"2025-01-31T08:05:09.1234567890Z", F::allowed, std::nullopt},
        {"1969-12-31T23:59:59.500Z", F::allowed, Instant::fromUnixSeconds(-0.5)},
        {"0000-01-01T00:00:00.000Z", F::allowed, Instant::fromUnixSeconds(-62167219200)},
        {"2024-02-29T12:00:00Z", F::allowed, utcInstant(2024, 2, 29, 12)},
        {"2025-02-29T12:00:00Z", F::allowed, std::nullopt},
        {"2025-01-31T24:00:00Z", F::allowed, std::nullopt},
        {"2025-01-31T08:60:00Z", F::allowed, std::nullopt},
        {"2025-01-31T08:05:60Z", F::allowed, std::nullopt},
        {"2025-01-31 08:05:09Z", F::allowed, std::nullopt},
        {"2025-01-31T08:05:09.Z", F::allowed, std::nullopt},
        {"2025-01-31T08:05:09,250Z", F::allowed, std::nullopt},
        {"2025-01-31T08:05:09.250z", F::allowed, std::nullopt},
        {"2025-01-31T08:05:09+00:00", F::allowed, std::nullopt},
        {"2025-01-31T08:05:0xZ", F::allowed, std::nullopt},
        {"2025-01-31T08:05:٠٩Z", F::allowed, std::nullopt},  // other digits than ASCII
        {"2025-01-31T08:05:09.２５０Z", F::allowed, std::nullopt},
        {"+025-01-31T08:05:09Z", F::allowed, std::nullopt},
        {"2025-01-31", F::allowed, std::nullopt},
        {"", F::allowed, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Here each foreign digit decodes to a single character, so the text keeps its expected
        // length and must fail on the digit itself.
        EXPECT_EQ(ISO8601::parse(QString::fromUtf8(c.text), c.fraction), c.expected);
        // Here the same digits arrive as two or three Latin-1 characters each, none of them an
        // ASCII digit.
        EXPECT_EQ(ISO8601::parse(QLatin1StringView(c.text), c.fraction), c.expected);
    }
}

}  // namespace

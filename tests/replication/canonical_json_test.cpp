/*
 * Checks that Merge writes numbers and strings as JavaScript's JSON.stringify does and orders text
 * by UTF-16 code unit. Together these rules give equal values one spelling and texts one order,
 * whatever locale the program runs in.
 */
#include "replication/merge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavlin;

namespace {

TEST(CanonicalJSON, NumbersAsECMAScriptWritesThem) {
    struct Case {
        double x;
        const char* text;
    };
    // Digits are the shortest that read back to the same double, hence the long tail of 0.1 + 0.2.
    // Plain notation holds from 0.000001 up to just below 1e21; outside that an exponent appears,
    // with a plus sign when positive. Negative zero loses its sign, and NaN and the infinities,
    // which JSON cannot express, become null.
    const Case cases[] = {
        {1, "1"},
        {1.5, "1.5"},
        {0.1, "0.1"},
        {100, "100"},
        {123.456, "123.456"},
        {1e20, "100000000000000000000"},
        {1e21, "1e+21"},
        {1.5e21, "1.5e+21"},
        {0.000001, "0.000001"},
        {0.0000015, "0.0000015"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {1.23e-18, "1.23e-18"},
        {9007199254740992.0, "9007199254740992"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {-0.0, "0"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123456789012345680000.0, "123456789012345680000"},
        {12, "12"},
        {-1e-7, "-1e-7"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(Merge::jsNumber(c.x), QString::fromLatin1(c.text)) << c.text;
}

TEST(CanonicalJSON, StringsAsJSONStringifyQuotesThem) {
    struct Case {
        QString input;
        const char* text;
    };
    const Case cases[] = {
        {QString(), R"("")"},
        {QStringLiteral("\t"), R"("\t")"},
        {QString(QChar(0x01)), R"("\u0001")"},
        {QString(QChar(0x1F)), R"("\u001f")"},
        {QStringLiteral("\b\f\n\r"), R"("\b\f\n\r")"},
        {QStringLiteral("say \"hi\" \\ there"), R"("say \"hi\" \\ there")"},
        {QStringLiteral("a/b"), R"("a/b")"},
        {QString(QChar(0x7F)), "\"\x7F\""},
        {QString::fromUtf8("Привет é"), "\"Привет é\""},
        {QString::fromUtf8("\u2028\u2029"), "\"\u2028\u2029\""},
        {QString::fromUtf8("😀"), "\"😀\""},
        {QString(QChar(0xD83D)), R"("\ud83d")"},
        {QString(QChar(0xDE00)) + QChar(0xD83D), R"("\ude00\ud83d")"},
    };
    for (const auto& c : cases) EXPECT_EQ(Merge::jsString(c.input), QString::fromUtf8(c.text)) << c.text;
}

TEST(CanonicalJSON, TextOrderIsUtf16CodeUnitOrder) {
    EXPECT_TRUE(Merge::less(QStringLiteral("B"), QStringLiteral("a")));
    EXPECT_TRUE(Merge::less(QStringLiteral("ab"), QStringLiteral("abc")));
    EXPECT_FALSE(Merge::less(QStringLiteral("abc"), QStringLiteral("abc")));
    EXPECT_FALSE(Merge::less(QStringLiteral("b"), QStringLiteral("abc")));
    // U+1F600 is written with surrogates D83D DE00, which order before U+FF5E.
    EXPECT_TRUE(Merge::less(QString::fromUtf8("😀"), QString::fromUtf8("～")));
    // By code point U+1F600 would come last, so this pair tells the two orders apart.
    EXPECT_FALSE(Merge::less(QString::fromUtf8("～"), QString::fromUtf8("😀")));
}

}  // namespace

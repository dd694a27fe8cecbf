/*
 * Checks the texts for byte counts and distances in Russian and English, first with an explicit
 * locale and calendar, then with neither. Explicit contexts leave the fixture's Russian choice
 * untouched, so both languages are compared in one pass; the last test changes the shared choice
 * instead.
 */
#include "app/measure_texts.h"
#include "language_fixture.h"
#include "support/fixed_calendars.h"

namespace tavlin {
namespace {

using testsupport::berlin;

class MeasureTexts : public testsupport::LanguageFixture {};

struct MeasureCase {
    std::int64_t value;
    const char* russian;
    const char* english;
};

TEST_F(MeasureTexts, SizesTakeThePluralFormAndUnitOfTheLanguage) {
    // Units step by 1000: 1500 bytes read as 1.5 kB. 3,250,000,000 bytes are exactly 3.25 GB, and
    // that tie is expected to give 3.2, not 3.3.
    const MeasureCase cases[] = {
        {1, "1 байт", "1 byte"},
        {2, "2 байта", "2 bytes"},
        {8, "8 байт", "8 bytes"},
        {21, "21 байт", "21 bytes"},
        {1500, "1,5 кБ", "1.5 kB"},
        {2'000'000, "2 МБ", "2 MB"},
        {3'250'000'000, "3,2 ГБ", "3.2 GB"},
    };
    for (const MeasureCase& c : cases) {
        EXPECT_EQ(dataSizeText(c.value, {QStringLiteral("ru_RU"), berlin()}), QString::fromUtf8(c.russian)) << c.value;
        EXPECT_EQ(dataSizeText(c.value, {QStringLiteral("en_US"), berlin()}), QString::fromUtf8(c.english)) << c.value;
    }
}

TEST_F(MeasureTexts, DistancesAreMetresBelowAKilometreInTheLanguagesUnits) {
    const MeasureCase cases[] = {
        {150, "150 м", "150 m"},
        {999, "999 м", "999 m"},
        {1000, "1 км", "1 km"},
        {2500, "2,5 км", "2.5 km"},
    };
    for (const MeasureCase& c : cases) {
        EXPECT_EQ(distanceText(double(c.value), {QStringLiteral("ru_RU"), berlin()}), QString::fromUtf8(c.russian))
            << c.value;
        EXPECT_EQ(distanceText(double(c.value), {QStringLiteral("en_GB"), berlin()}), QString::fromUtf8(c.english))
            << c.value;
    }
}

// The texts without a context follow the chosen interface language, not the system's.
TEST_F(MeasureTexts, WithoutAContextTheChosenLanguageDecides) {
    // The fixture's system is German, where metres would also read "150 m", so the byte texts and
    // the Russian ones tell the two sources apart.
    choose(AppLanguage::en);
    EXPECT_EQ(distanceText(150), QStringLiteral("150 m"));
    EXPECT_EQ(dataSizeText(8), QStringLiteral("8 bytes"));
    choose(AppLanguage::ru);
    EXPECT_EQ(distanceText(150), QString::fromUtf8("150 м"));
    EXPECT_EQ(dataSizeText(8), QString::fromUtf8("8 байт"));
}

}  // namespace
}  // namespace tavlin

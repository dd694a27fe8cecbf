/*
 * Checks the two calendar texts that carry a count, the value of a month cell and the label of an
 * overflow chip, in Russian and English.
 */
#include <gtest/gtest.h>

#include "language_fixture.h"

#include "calendar/calendar_texts.h"

namespace tavlin {
namespace {

class CalendarTexts : public testsupport::LanguageFixture {};

TEST_F(CalendarTexts, CountsReadInTheLanguagesPluralForms) {
    struct Case {
        AppLanguage language;
        int64_t count;
        const char* cell;
        const char* chip;
    };
    // Russian sets the number after a fixed plural and a colon, so 1, 3, 5 and 21 share one
    // wording; in English 1 alone is singular.
    const Case cases[] = {
        {AppLanguage::ru, 0, "Записей: 0", "Ещё записей: 0"},    {AppLanguage::ru, 1, "Записей: 1", "Ещё записей: 1"},
        {AppLanguage::ru, 3, "Записей: 3", "Ещё записей: 3"},    {AppLanguage::ru, 5, "Записей: 5", "Ещё записей: 5"},
        {AppLanguage::ru, 21, "Записей: 21", "Ещё записей: 21"}, {AppLanguage::en, 0, "0 entries", "0 more entries"},
        {AppLanguage::en, 1, "1 entry", "1 more entry"},         {AppLanguage::en, 2, "2 entries", "2 more entries"},
        {AppLanguage::en, 21, "21 entries", "21 more entries"},
    };
    for (const Case& c : cases) {
        // Chosen before the texts are built, since they take no language argument.
        choose(c.language);
        SCOPED_TRACE(c.count);
        EXPECT_EQ(monthCellEntriesValue(c.count), QString::fromUtf8(c.cell));
        EXPECT_EQ(overflowChipLabel(c.count), QString::fromUtf8(c.chip));
    }
}

}  // namespace
}  // namespace tavlin

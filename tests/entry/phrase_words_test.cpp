/*
 * Pins the word lists used to read phrases and the index that finds a word in them. A phrase goes
 * through the tokenizer first, and the folded word is then looked up, giving a record that is
 * asked for its value in a given list. The tests check list sizes, then chosen words with their
 * values, and at the end the contents of the lists against the index.
 */
#include <gtest/gtest.h>

#include "entry/phrase_scanner.h"
#include "entry/phrase_words.h"

using namespace tavlin;
using namespace tavlin::phrase;

namespace {

// The token word of a single-word phrase, as the parser compares it.
QString tokenWord(const QString& text) {
    // A text that gives no token or several comes back as a note such as «<2 tokens>», so the
    // comparison in the caller fails and shows the count.
    const auto tokens = Scanner::tokenize(text);
    return tokens.size() == 1 ? tokens[0].word : QStringLiteral("<%1 tokens>").arg(tokens.size());
}

TEST(PhraseWords, ListsHaveTheirEntries) {
    // Adding or removing a word in one of these lists means changing its number here, so an entry
    // lost by accident shows up.
    const std::pair<WordList, size_t> sizes[] = {
        {WordList::RuWeekdays, 17},  {WordList::RuWeekdaysDative, 7},  {WordList::RuWeekdaysPlural, 7},
        {WordList::EnWeekdays, 7},   {WordList::EnWeekdaysShort, 10},  {WordList::EnWeekdaysPlural, 7},
        {WordList::Months, 50},      {WordList::Numbers, 36},          {WordList::HourUnits, 9},
        {WordList::MinuteUnits, 10}, {WordList::DayUnits, 5},          {WordList::WeekUnits, 6},
        {WordList::MonthUnits, 5},   {WordList::YearUnits, 5},         {WordList::Fillers, 13},
        {WordList::Meridiems, 8},    {WordList::ClockPrepositions, 6}, {WordList::DatePrepositions, 7},
        {WordList::RelativeDays, 6}, {WordList::RuOrdinalEndings, 10}, {WordList::FrequencyWords, 9},
        {WordList::EveryWords, 6},   {WordList::EveryOfMonthWords, 3}, {WordList::ListPrepositions, 4},
    };
    for (const auto& [list, size] : sizes) EXPECT_EQ(words::entries(list).size(), size) << int(list);
    EXPECT_EQ(words::tokenMarks().size(), 19u);
    for (WordList list : {WordList::Months, WordList::Numbers, WordList::Fillers, WordList::RuWeekdays})
        for (const WordEntry& entry : words::entries(list))
            EXPECT_TRUE(words::in(QStringView(entry.word), list)) << QString::fromUtf16(entry.word).toStdString();
}

TEST(PhraseWords, TokenWordsMeetTheLists) {
    // The value depends on the list: a weekday, a month number, a count of days. 0 is a real
    // value, as for «tonight», so absence needs -1.
    struct Case {
        const char* text;
        const char* word;
        WordList list;
        int value;  // -1: must not be in the list
    };
    // Lists need the spelling that is left after trimming: «p.m.» arrives as «p.m» and «pm.» as
    // «pm». Word forms count too, as «мая» is in Months and «май» is not.
    const Case cases[] = {
        {"Пятницу", "пятницу", WordList::RuWeekdays, int(Weekday::friday)},
        {"ПЯТНИЦУ", "пятницу", WordList::RuWeekdays, int(Weekday::friday)},
        {"пт.", "пт", WordList::RuWeekdays, int(Weekday::friday)},
        {"Четвёртого", "четвертого", WordList::RuWeekdays, -1},
        {"p.m.", "p.m", WordList::Meridiems, int(Meridiem::pm)},
        {"pm.", "pm", WordList::AmPmWords, 0},
        {"forty-five", "forty-five", WordList::Numbers, 45},
        {"мая", "мая", WordList::Months, 5},
        {"may", "may", WordList::Months, 5},
        {"май", "май", WordList::Months, -1},
        {"h", "h", WordList::HourUnits, 0},
        {"m", "m", WordList::MinuteUnits, 0},
        {"мин.", "мин", WordList::MinuteUnits, 0},
        {"tonight", "tonight", WordList::RelativeDays, 0},
        {"Послезавтра", "послезавтра", WordList::RelativeDays, 2},
        {"o'clock", "o'clock", WordList::OclockWords, 0},
        {"annually", "annually", WordList::FrequencyWords, int(FrequencyValue::yearly)},
    };
    for (const Case& c : cases) {
        const QString word = tokenWord(QString::fromUtf8(c.text));
        EXPECT_EQ(word, QString::fromUtf8(c.word)) << c.text;
        const WordInfo* info = words::lookup(word);
        if (c.value < 0) {
            EXPECT_FALSE(words::in(info, c.list)) << c.text;
        } else {
            // This has to stop the test on failure, because the next line reads through info.
            ASSERT_TRUE(words::in(info, c.list)) << c.text;
            EXPECT_EQ(info->value(c.list), c.value) << c.text;
        }
    }
    // «сорок пять» is two number words, not 45.
    const auto tokens = Scanner::tokenize(QStringLiteral("сорок пять"));
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(Scanner::integer(QStringView(tokens[0].word)), 40);
    EXPECT_EQ(Scanner::integer(QStringView(tokens[1].word)), 5);
}

// Every word of every list is found in the one index with that list and its value, also as a view inside a
// longer text; a word with one more letter, a part of a word and an unfolded word are not.
TEST(PhraseWords, TheIndexHoldsEveryWordAndNothingElse) {
    // The cast relies on the lists being numbered from 0 without gaps, with kWordListCount as
    // their number.
    for (int n = 0; n < kWordListCount; ++n) {
        const auto list = static_cast<WordList>(n);
        for (const WordEntry& entry : words::entries(list)) {
            const QString word = QString::fromUtf16(entry.word);
            // Each quote is one unit, so mid(1, size) is exactly the word, with more text right
            // after it. A lookup that ignored the length of the view would miss it.
            const QString around = QStringLiteral("«") + word + QStringLiteral("»");
            const WordInfo* info = words::lookup(QStringView(around).mid(1, word.size()));
            ASSERT_TRUE(words::in(info, list)) << word.toStdString();
            EXPECT_EQ(info->value(list), entry.value) << word.toStdString();
            EXPECT_FALSE(words::in(QStringView(word + QStringLiteral("ъ")), list)) << word.toStdString();
        }
    }
    EXPECT_EQ(words::lookup(QStringView()), nullptr);
    // The stem shared by the forms of «пятница» is not an entry, so the index does not match by
    // beginnings of words.
    EXPECT_EQ(words::lookup(u"пятниц"), nullptr);
    EXPECT_EQ(words::lookup(u"Пятницу"), nullptr) << "the index holds folded words only";
}

}  // namespace

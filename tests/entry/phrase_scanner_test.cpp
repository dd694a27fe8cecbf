/*
 * Tests the lowest layer of phrase reading: splitting text into folded words with ranges into the
 * original, tidying a title, and reading numbers, clock times, durations and days from a single
 * word. Folding and tidying are checked both by hand-picked cases and by long sweeps against the
 * same result built from plain Qt calls. The readers answer with an empty optional when a word
 * does not fit, so their tables list refusals beside accepted words.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "entry/phrase_scanner.h"

using namespace tavlin;
using namespace tavlin::phrase;

namespace {

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

TEST(PhraseScanner, TokenizerTrimsMarksAndKeepsRangesIntoTheText) {
    struct Case {
        const char* text;
        std::vector<const char*> words;
        std::vector<std::pair<int, int>> ranges;
    };
    // Words and ranges run in parallel. Marks are trimmed at the ends of a word and kept inside
    // it: «p.m.» starts at unit 4, keeps its inner dot and loses the last one, so its range ends
    // at 7 and not 8.
    const Case cases[] = {
        {"Купить ёлку", {"купить", "елку"}, {{0, 6}, {7, 11}}},
        {"(завтра), «10:30»", {"завтра", "10:30"}, {{1, 7}, {11, 16}}},
        {"в 7 p.m.", {"в", "7", "p.m"}, {{0, 1}, {2, 3}, {4, 7}}},
        {"5-го o'clock", {"5-го", "o'clock"}, {{0, 4}, {5, 12}}},
        {", . — !!!", {}, {}},
        {"  \t\n ", {}, {}},
        {"", {}, {}},
        // No-break space and line separator are white space; "-" is not a mark.
        {"a\u00a0b\u2028-c-", {"a", "b", "-c-"}, {{0, 1}, {2, 3}, {4, 7}}},
        // UTF-16 units: the emoji takes two.
        {"🎉 завтра!", {"🎉", "завтра"}, {{0, 2}, {3, 9}}},
        // A mark carrying a combining accent is not a mark on its own.
        {"'\u0301x'", {"'\u0301x"}, {{0, 3}}},
    };
    for (const Case& c : cases) {
        const auto tokens = Scanner::tokenize(utf8(c.text));
        ASSERT_EQ(tokens.size(), c.words.size()) << c.text;
        for (size_t k = 0; k < tokens.size(); ++k) {
            EXPECT_EQ(tokens[k].word, utf8(c.words[k])) << c.text;
            EXPECT_EQ(tokens[k].range.start, c.ranges[k].first) << c.text;
            EXPECT_EQ(tokens[k].range.end, c.ranges[k].second) << c.text;
        }
    }
}

TEST(PhraseScanner, TidyJoinsSpacesCommasAndTrimsEnds) {
    // Pairs of commas are joined in one pass, so «a,,,b» keeps two. «!» is not among the trimmed
    // marks, so «!!!» stays whole. Upper-casing «ß» gives two letters, so a title can grow.
    const std::pair<const char*, const char*> cases[] = {
        {"  купить   хлеб  ", "Купить хлеб"},
        {"позвонить маме , папе", "Позвонить маме, папе"},
        {"a,,,b", "A,,b"},
        {"— встреча: ", "Встреча"},
        {"-.;: ok ?", "Ok ?"},
        {"!!!", "!!!"},
        {", . —", ""},
        {"ßtraße", "SStraße"},
        {"ёлка", "Ёлка"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Scanner::tidy(utf8(in)), utf8(out)) << in;
}

TEST(PhraseScanner, TokenWordsAreFoldedAsQtFoldsEveryCharacter) {
    // Every character of the Basic Multilingual Plane between two letters: white space splits the token
    // (as QChar::isSpace says), anything else is lower-cased as QString::toLower does, with "ё" as "е".
    for (char32_t c = 1; c <= 0xFFFF; ++c) {
        if (QChar::isSurrogate(c)) continue;
        // The letters on both sides keep the character off the ends of the word, where a mark
        // would be trimmed. Both also change in lower case, so folding is checked before and after
        // the character.
        const QString text = QStringLiteral("A") + QChar(char16_t(c)) + QStringLiteral("Я");
        const auto tokens = Scanner::tokenize(text);
        if (QChar::isSpace(c)) {
            ASSERT_EQ(tokens.size(), 2u) << std::hex << unsigned(c);
            continue;
        }
        ASSERT_EQ(tokens.size(), 1u) << std::hex << unsigned(c);
        QString expected = text.toLower();
        // Lower-casing comes first, so «Ё» has already become «ё» and one replacement covers both.
        expected.replace(QChar(u'ё'), QChar(u'е'));
        ASSERT_EQ(tokens[0].word, expected) << std::hex << unsigned(c);
    }
    // Words that grow in lower case keep the words after them whole.
    const auto tokens = Scanner::tokenize(utf8("\u0130\u0130\u0130 ЗАВТРА İ В 9"));
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[0].word, utf8("\u0130\u0130\u0130").toLower());
    EXPECT_EQ(tokens[1].word, utf8("завтра"));
    EXPECT_EQ(tokens[2].word, utf8("İ").toLower());
    EXPECT_EQ(tokens[3].word, utf8("в"));
    EXPECT_EQ(tokens[4].word, utf8("9"));
    // Offsets count units of the source text. «İ» becomes two units in lower case, so counting in
    // the folded text would give 19, one more for each of the four.
    EXPECT_EQ(tokens[4].range.start, 15);
}

TEST(PhraseScanner, TidyTreatsEveryShortTextAsQtWould) {
    // Every text of up to five characters from these: QString::simplified, then " ," and ",," replaced by
    // ",", the ends trimmed and the first character upper-cased, as the title has always been tidied.
    const QString alphabet = utf8("a ,\tя\u00a0ß.");
    const auto reference = [](const QString& text) {
        // The order of the steps matters. Removing the space before a comma can bring two commas
        // together, which the next replacement joins: «a, ,b» becomes «a,,b» and then «a,b».
        QString result = text.simplified();
        result.replace(QStringLiteral(" ,"), QStringLiteral(","));
        result.replace(QStringLiteral(",,"), QStringLiteral(","));
        while (!result.isEmpty() && QStringLiteral(" ,;:-—–.").contains(result.front())) result.remove(0, 1);
        while (!result.isEmpty() && QStringLiteral(" ,;:-—–.").contains(result.back())) result.chop(1);
        return result.isEmpty() ? result : result.left(1).toUpper() + result.mid(1);
    };
    QList<QString> texts{QString()};
    for (int length = 1; length <= 5; ++length) {
        QList<QString> longer;
        for (const QString& text : texts)
            for (QChar c : alphabet) longer.append(text + c);
        for (const QString& text : longer) ASSERT_EQ(Scanner::tidy(text), reference(text)) << text.toStdString();
        texts = longer;
    }
}

TEST(PhraseScanner, NumberReaders) {
    EXPECT_EQ(Scanner::integer(std::nullopt), std::nullopt);
    EXPECT_EQ(Scanner::integer(u"1234"), 1234);
    EXPECT_EQ(Scanner::integer(u"0012"), 12);
    EXPECT_EQ(Scanner::integer(u"-5"), -5);
    EXPECT_EQ(Scanner::integer(u"+12"), 12);
    // The limit of four characters includes the sign, so «+12» is read and «+1234» is refused.
    EXPECT_EQ(Scanner::integer(u"12345"), std::nullopt);
    EXPECT_EQ(Scanner::integer(u"+1234"), std::nullopt);
    EXPECT_EQ(Scanner::integer(u"-"), std::nullopt);
    EXPECT_EQ(Scanner::integer(u"сорок"), 40);
    EXPECT_EQ(Scanner::integer(u"forty-five"), 45);
    EXPECT_EQ(Scanner::integer(u"１２"), std::nullopt);  // full-width digits are not ASCII

    EXPECT_EQ(Scanner::decimal(u"2,5"), 2.5);
    EXPECT_EQ(Scanner::decimal(u".5"), 0.5);
    EXPECT_EQ(Scanner::decimal(u"5."), 5.0);
    EXPECT_EQ(Scanner::decimal(u"пять"), 5.0);
    // A sign is refused here, unlike in integer, and so is a five-digit whole number. The 30-digit
    // run below is read because it has a separator.
    for (const char16_t* bad : {u"1.2.3", u"½", u"1.5ч", u".", u"-1.5", u"", u"12345"})
        EXPECT_EQ(Scanner::decimal(QStringView(bad)), std::nullopt) << QString::fromUtf16(bad).toStdString();
    // Any length: a long digit run still reads, as a large number, never as garbage.
    const auto huge = Scanner::decimal(QString(400, u'9') + QStringLiteral(".0"));
    EXPECT_EQ(huge, std::nullopt);  // beyond a double
    const auto large = Scanner::decimal(QString(30, u'9') + QStringLiteral(".5"));
    ASSERT_TRUE(large.has_value());
    EXPECT_GT(*large, 1e29);

    const auto prefix = [](const char16_t* word) -> std::optional<std::pair<int, QString>> {
        const auto p = Scanner::numberPrefix(QStringView(word));
        if (!p) return std::nullopt;
        return std::pair{p->value, p->rest.toString()};
    };
    EXPECT_EQ(prefix(u"15мин"), (std::pair{15, QStringLiteral("мин")}));
    EXPECT_EQ(prefix(u"5-го"), (std::pair{5, QStringLiteral("-го")}));
    EXPECT_EQ(prefix(u"2025г"), (std::pair{2025, QStringLiteral("г")}));
    EXPECT_EQ(prefix(u"7pm"), (std::pair{7, QStringLiteral("pm")}));
    // Five digits are refused as a whole, not read as 1234 with «5» left over.
    EXPECT_EQ(prefix(u"12345"), std::nullopt);
    EXPECT_EQ(prefix(u"pm7"), std::nullopt);
}

TEST(PhraseScanner, ClockWords) {
    struct Case {
        const char16_t* word;
        bool allowDot;
        std::optional<Clock> clock;
    };
    // The third field of Clock tells if minutes were written: true for «9:05», false for «7pm».
    // The hour stays as written beside am or pm, so «7pm» is 7 with pm and not 19. A bare «24»
    // becomes hour 0, while «24:00» is refused.
    const Case cases[] = {
        {u"9:05", false, Clock{9, 5, true, {}}},
        {u"09:05", false, Clock{9, 5, true, {}}},
        {u"10.30", true, Clock{10, 30, true, {}}},
        {u"10.30", false, std::nullopt},
        {u"7pm", false, Clock{7, 0, false, Meridiem::pm}},
        {u"10:30a.m", false, Clock{10, 30, true, Meridiem::am}},
        {u"24", false, Clock{0, 0, false, {}}},
        {u"пять", false, Clock{5, 0, false, {}}},
        {u"twelve", false, Clock{12, 0, false, {}}},
        {u"9:5", false, std::nullopt},
        {u"123:00", false, std::nullopt},
        {u"10:60", false, std::nullopt},
        {u"24:00", false, std::nullopt},
        {u"25", false, std::nullopt},
        {u"130", false, std::nullopt},
        {u"двадцать", false, std::nullopt},
        {u"sevenpm", false, std::nullopt},
        {u"am", false, std::nullopt},
        {u"10:30:00", false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scanner::parseClock(QStringView(c.word), c.allowDot), c.clock)
            << QString::fromUtf16(c.word).toStdString() << " dot " << c.allowDot;
}

TEST(PhraseScanner, GluedDurations) {
    // An empty value means refused, which differs from 0: «0.01m» is read but comes to no whole
    // minute. Parts are added up, 60 + 30 = 90 for «1ч30мин», and a unit may repeat. «1h30» fails
    // because its last number has no unit.
    const std::pair<const char16_t*, std::optional<int>> cases[] = {
        {u"1ч30мин", 90}, {u"1h30m", 90}, {u"2ч", 120},  {u"1,5h", 90},    {u"90мин", 90},
        {u"1.5h", 90},    {u"1ч30м", {}}, {u"1h30", {}}, {u"ч30", {}},     {u"", {}},
        {u"1.2.3h", {}},  {u"30", {}},    {u"0.01m", 0}, {u"1h1h1h", 180},
    };
    for (const auto& [word, minutes] : cases)
        EXPECT_EQ(Scanner::compactDuration(QStringView(word)), minutes) << QString::fromUtf16(word).toStdString();
    // Far too long to be a duration: no value, no overflow.
    EXPECT_EQ(Scanner::compactDuration(QString(300, u'9') + QStringLiteral("h")), std::nullopt);
}

TEST(PhraseScanner, DaysOfTheMonth) {
    // The flag asks for an ordinal ending, so a bare «5» passes without it and fails with it. The
    // ending is not matched to the number: «5st» is read as 5.
    const std::tuple<const char16_t*, bool, std::optional<int>> cases[] = {
        {u"5", false, 5},  {u"5", true, {}},    {u"5-го", true, 5},   {u"31st", true, 31}, {u"5st", true, 5},
        {u"0", false, {}}, {u"32-е", true, {}}, {u"5мая", false, {}}, {u"05", false, 5},   {u"12345", false, {}},
    };
    for (const auto& [word, ordinal, day] : cases)
        EXPECT_EQ(Scanner::dayOfMonth(QStringView(word), ordinal), day) << QString::fromUtf16(word).toStdString();
}

}  // namespace

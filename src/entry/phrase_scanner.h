#pragma once

// The scanner behind PhraseParser: internal to the entry library; tests reach its readers directly.

#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <optional>
#include <vector>

#include "entry/parsed_phrase.h"
#include "entry/phrase_calendar.h"
#include "entry/phrase_words.h"
#include "records/calendar.h"
#include "records/instant.h"

namespace tavlin::phrase {

struct Token {
    QStringView word;                // lower-cased, "ё" folded to "е", marks trimmed from both ends
    const WordInfo* info = nullptr;  // the vocabulary's entry for `word`, null when it is in no list
    TextRange range;                 // where the trimmed word stands in the phrase
};

// A token that holds its word: what `tokenize` gives callers outside a parse.
struct TokenText {
    QString word;
    const WordInfo* info = nullptr;
    TextRange range;
};

// The tokens of one phrase; their words view `folded`, all of them lower-cased into it one after another,
// so a phrase is scanned without a string per token (and one of a person's length without any).
struct TokenList {
    QVarLengthArray<char16_t, 128> folded;
    QVarLengthArray<Token, 24> tokens;
};

// Token positions [start, end).
struct TokenSpan {
    int start = 0;
    int end = 0;
};

// The reading of one clock word.
struct Clock {
    int hour = 0;  // 0 to 23 as written (a written 24 is read as 0)
    int minute = 0;
    bool hasMinutes = false;
    std::optional<Meridiem> meridiem;
    bool operator==(const Clock&) const = default;
};

struct NumberPrefix {
    int value = 0;
    QStringView rest;
};

struct RelativeAmount {
    double amount = 1;
    int unit = 0;  // index of the unit token
};

struct ClockReading {
    ClockTime time;
    int next = 0;  // index of the first token after the clock time
};

// The state of one parse: tokens, what the matchers recognised and the hits they made.
class Scanner {
public:
    // `text` and `calendar` must outlive the scanner.
    Scanner(const QString& text, Instant now, const Calendar& calendar, PhraseComponents ignoring);

    // Walks the tokens once and assembles the result.
    ParsedPhrase parse();

    static std::vector<TokenText> tokenize(const QString& text);
    static void tokenize(const QString& text, TokenList& list);
    static QString tidy(const QString& text);
    // The same in place: spaces joined, commas tidied, the ends trimmed and the first letter raised.
    static void tidyInPlace(QString& text);

    // Number readers, on one word (no word: std::nullopt).
    static std::optional<int> integer(std::optional<QStringView> word);
    static std::optional<double> decimal(std::optional<QStringView> word);
    static std::optional<NumberPrefix> numberPrefix(std::optional<QStringView> word);
    static std::optional<Clock> parseClock(QStringView word, bool allowDot);
    static std::optional<int> compactDuration(QStringView word);
    static std::optional<int> dayOfMonth(std::optional<QStringView> word, bool requireOrdinal);
    static std::optional<LocalDate> valid(int64_t year, int64_t month, int64_t day);

    // The matchers, each following one contract: tokens consumed from i, or no value and nothing written.
    std::optional<int> matchAny(int i);
    std::optional<int> matchRepeat(int i);
    std::optional<int> matchDate(int i);
    std::optional<int> matchTime(int i);
    std::optional<int> matchDuration(int i);
    std::optional<int> matchAlarm(int i);

    // Read-only views for tests.
    const QVarLengthArray<Token, 24>& tokens() const { return list_.tokens; }
    const std::optional<LocalDate>& date() const { return date_; }
    const std::optional<ClockTime>& time() const { return time_; }
    const std::optional<int>& duration() const { return duration_; }
    const std::optional<RRule>& rule() const { return rule_; }
    bool alarm() const { return alarm_; }
    LocalDate today() const { return today_; }

private:
    struct Hit {
        PhraseComponent component;
        TokenSpan span;
    };

    int count() const { return static_cast<int>(tokens_.size()); }
    bool has(int i) const { return i >= 0 && i < count(); }
    // The word at i, or no word past either end.
    std::optional<QStringView> wordAt(int i) const;
    // A literal's length is known here: the comparison reads no terminator.
    template <size_t N>
    bool is(int i, const char16_t (&word)[N]) const {
        return has(i) && tokens_[i].word == QStringView(word, qsizetype(N - 1));
    }
    bool inList(int i, WordList list) const { return has(i) && words::in(tokens_[i].info, list); }
    int valueAt(int i, WordList list) const { return tokens_[i].info->value(list); }

    // Numbers, clock and relative times.
    RelativeAmount relativeAmount(int i) const;
    std::optional<int> matchRelativeTime(int i);
    std::optional<ClockReading> readClock(int j, bool afterPreposition) const;

    // Dates.
    std::optional<int> matchRelative(int i);
    LocalDate upcoming(Weekday weekday) const;
    LocalDate nextWeek(Weekday weekday) const;
    std::optional<LocalDate> withYear(int day, int month, int yearAt, int* yearTokens) const;
    std::optional<LocalDate> numericDate(QStringView word) const;
    LocalDate nearestDay(int day) const;
    std::optional<Weekday> weekdayIn(int i, std::initializer_list<WordList> tables) const;

    // Repeats.
    int finishFrequency(RRule::Frequency frequency, int interval, int after);
    int moreWeekdays(int after, std::vector<Weekday>& list, std::initializer_list<WordList> tables) const;

    ParsedPhrase result() const;

    const QString& text_;
    Instant now_;
    ParseCalendar calendar_;
    PhraseComponents ignoring_;
    LocalDate today_;
    int64_t todayNumber_ = 0;
    TokenList list_;
    const QVarLengthArray<Token, 24>& tokens_ = list_.tokens;

    std::optional<LocalDate> date_;
    std::optional<ClockTime> time_;
    std::optional<LocalDate> relativeDate_;
    std::optional<int> duration_;
    std::optional<RRule> rule_;
    bool alarm_ = false;
    QVarLengthArray<Hit, 8> hits_;
    std::optional<TokenSpan> alarmTime_;
};

// Rules that never change: Monday to Friday, and Saturday with Sunday.
const RRule& weekdaysRule();
const RRule& weekendRule();

}  // namespace tavlin::phrase

#pragma once

// The word lists of the phrase parser. Internal to the entry library (tests include it too).

#include <QStringView>

#include <array>
#include <cstdint>
#include <span>

namespace tavlin::phrase {

// Meridiem of a clock time.
enum class Meridiem : int8_t { morning, day, evening, night, am, pm };

// Every list of the vocabulary. Maps carry a small integer value per word (a weekday 1..7, a month
// 1..12, a number, a `Meridiem`, a day offset or an `RRule` frequency index); sets carry none.
enum class WordList : uint8_t {
    // Shared tables.
    RuWeekdays,
    RuWeekdaysDative,
    RuWeekdaysPlural,
    EnWeekdays,
    EnWeekdaysShort,
    EnWeekdaysPlural,
    Months,
    Numbers,
    HourUnits,
    MinuteUnits,
    DayUnits,
    WeekUnits,
    MonthUnits,
    YearUnits,
    Fillers,
    Meridiems,
    // Lists of single operations.
    RemindVerbs,
    ClockPrepositions,
    NoonWords,
    MidnightWords,
    AmPmWords,
    OclockWords,
    DurationPrepositions,
    AlarmNouns,
    AlarmTimePrepositions,
    // Dates.
    DatePrepositions,
    RelativeDays,
    NextWords,
    ThisWords,
    AccusativePrepositions,
    EnWeekdayPrepositions,
    TimePrepositions,
    YearWords,
    RuOrdinalEndings,
    EnOrdinalEndings,
    // Repeats.
    FrequencyWords,
    EveryWords,
    EveryOfMonthWords,
    ListConjunctions,
    ListPrepositions,
};
inline constexpr int kWordListCount = static_cast<int>(WordList::ListPrepositions) + 1;

// Frequencies named by `FrequencyWords`, in the order of the repeat rule's frequencies.
enum class FrequencyValue : int8_t { daily, weekly, monthly, yearly };

// One entry of a list, in the order the list defines it.
struct WordEntry {
    const char16_t* word;
    int value;  // 0 for plain sets
};

// Everything the vocabulary knows about one word: the lists it belongs to and its value in each map.
struct WordInfo {
    uint64_t lists = 0;
    std::array<int8_t, kWordListCount> values{};

    bool in(WordList list) const { return (lists >> static_cast<int>(list)) & 1u; }
    // The value of the word in a map it belongs to (check `in` first).
    int value(WordList list) const { return values[static_cast<int>(list)]; }
};

namespace words {

// The entries of a list, in definition order.
std::span<const WordEntry> entries(WordList list);

// The word's entry across all lists, or null when the word is in none. Exact, whole-word lookup.
const WordInfo* lookup(QStringView word);

inline bool in(const WordInfo* info, WordList list) {
    return info && info->in(list);
}
inline bool in(QStringView word, WordList list) {
    return in(lookup(word), list);
}

// The 19 marks trimmed from both ends of a token.
std::span<const char16_t> tokenMarks();
bool isTokenMark(char16_t c);

// Meridiems glued to the end of a clock word, in search order.
struct MeridiemSuffix {
    const char16_t* suffix;
    Meridiem meridiem;
};
std::span<const MeridiemSuffix> meridiemSuffixes();

}  // namespace words
}  // namespace tavlin::phrase

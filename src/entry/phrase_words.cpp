/*
 * Holds the Russian and English vocabulary of the phrase parser as constant tables and tells which
 * lists a word belongs to and what value it has in them. The tables are tied to `WordList` by
 * their position in `kLists`, so a new list needs its place in the enum and in that array alike.
 * On the first lookup the tables are merged into one `WordInfo` per distinct word, with a
 * membership bit and a value slot for each list; later lookups just read it. The tables are in
 * lower case and matching is exact, so words must arrive in that form.
 */
#include "entry/phrase_words.h"

#include <vector>

namespace tavlin::phrase {
namespace {

// Weekdays 1 (Monday) to 7 (Sunday).
constexpr int Mo = 1, Tu = 2, We = 3, Th = 4, Fr = 5, Sa = 6, Su = 7;

// Inflected forms are separate entries because nothing strips endings. The accusative is added
// where it differs from the nominative, as in «среда» and «среду».
constexpr WordEntry kRuWeekdays[] = {
    {u"понедельник", Mo}, {u"вторник", Tu}, {u"среда", We},   {u"среду", We},       {u"четверг", Th}, {u"пятница", Fr},
    {u"пятницу", Fr},     {u"суббота", Sa}, {u"субботу", Sa}, {u"воскресенье", Su}, {u"пн", Mo},      {u"вт", Tu},
    {u"ср", We},          {u"чт", Th},      {u"пт", Fr},      {u"сб", Sa},          {u"вс", Su},
};
constexpr WordEntry kRuWeekdaysDative[] = {
    {u"понедельнику", Mo}, {u"вторнику", Tu}, {u"среде", We},       {u"четвергу", Th},
    {u"пятнице", Fr},      {u"субботе", Sa},  {u"воскресенью", Su},
};
// Kept apart from the singular forms because the plural itself signals repetition: `matchRepeat`
// accepts «по средам» from this list.
constexpr WordEntry kRuWeekdaysPlural[] = {
    {u"понедельникам", Mo}, {u"вторникам", Tu}, {u"средам", We},       {u"четвергам", Th},
    {u"пятницам", Fr},      {u"субботам", Sa},  {u"воскресеньям", Su},
};
constexpr WordEntry kEnWeekdays[] = {
    {u"monday", Mo}, {u"tuesday", Tu},  {u"wednesday", We}, {u"thursday", Th},
    {u"friday", Fr}, {u"saturday", Sa}, {u"sunday", Su},
};
// A list of its own so that a caller can admit the short names in one place and not in another, as
// `matchRepeat` does for the first weekday and the ones after it.
constexpr WordEntry kEnWeekdaysShort[] = {
    {u"mon", Mo},  {u"tue", Tu},   {u"tues", Tu}, {u"wed", We}, {u"thu", Th},
    {u"thur", Th}, {u"thurs", Th}, {u"fri", Fr},  {u"sat", Sa}, {u"sun", Su},
};
constexpr WordEntry kEnWeekdaysPlural[] = {
    {u"mondays", Mo}, {u"tuesdays", Tu},  {u"wednesdays", We}, {u"thursdays", Th},
    {u"fridays", Fr}, {u"saturdays", Sa}, {u"sundays", Su},
};
// Abbreviations have no full stop, since '.' is a token mark and is trimmed from the end of a
// word. Several spellings may share a value: «фев» and «февр» are both 2.
constexpr WordEntry kMonths[] = {
    // Russian genitive names, then abbreviations, month by month.
    {u"января", 1},
    {u"янв", 1},
    {u"февраля", 2},
    {u"фев", 2},
    {u"февр", 2},
    {u"марта", 3},
    {u"мар", 3},
    {u"апреля", 4},
    {u"апр", 4},
    {u"мая", 5},
    {u"июня", 6},
    {u"июн", 6},
    {u"июля", 7},
    {u"июл", 7},
    {u"августа", 8},
    {u"авг", 8},
    {u"сентября", 9},
    {u"сен", 9},
    {u"сент", 9},
    {u"октября", 10},
    {u"окт", 10},
    {u"ноября", 11},
    {u"ноя", 11},
    {u"нояб", 11},
    {u"декабря", 12},
    {u"дек", 12},
    // English.
    {u"january", 1},
    {u"jan", 1},
    {u"february", 2},
    {u"feb", 2},
    {u"march", 3},
    {u"mar", 3},
    {u"april", 4},
    {u"apr", 4},
    {u"may", 5},
    {u"june", 6},
    {u"jun", 6},
    {u"july", 7},
    {u"jul", 7},
    {u"august", 8},
    {u"aug", 8},
    {u"september", 9},
    {u"sep", 9},
    {u"sept", 9},
    {u"october", 10},
    {u"oct", 10},
    {u"november", 11},
    {u"nov", 11},
    {u"december", 12},
    {u"dec", 12},
};
// The numbers have gaps: after 12 come 15, 20, 30 and 40, with 45 in English alone. A word outside
// the list, such as «тринадцать», is no number to `Scanner::integer`.
constexpr WordEntry kNumbers[] = {
    {u"один", 1},        {u"одну", 1},      {u"одна", 1},      {u"два", 2},          {u"две", 2},
    {u"три", 3},         {u"четыре", 4},    {u"пять", 5},      {u"шесть", 6},        {u"семь", 7},
    {u"восемь", 8},      {u"девять", 9},    {u"десять", 10},   {u"одиннадцать", 11}, {u"двенадцать", 12},
    {u"пятнадцать", 15}, {u"двадцать", 20}, {u"тридцать", 30}, {u"сорок", 40},       {u"one", 1},
    {u"two", 2},         {u"three", 3},     {u"four", 4},      {u"five", 5},         {u"six", 6},
    {u"seven", 7},       {u"eight", 8},     {u"nine", 9},      {u"ten", 10},         {u"eleven", 11},
    {u"twelve", 12},     {u"fifteen", 15},  {u"twenty", 20},   {u"thirty", 30},      {u"forty", 40},
    {u"forty-five", 45},
};
constexpr WordEntry kHourUnits[] = {{u"час", 0},   {u"часа", 0}, {u"часов", 0}, {u"ч", 0}, {u"hour", 0},
                                    {u"hours", 0}, {u"hr", 0},   {u"hrs", 0},   {u"h", 0}};
constexpr WordEntry kMinuteUnits[] = {{u"минута", 0}, {u"минуту", 0},  {u"минуты", 0}, {u"минут", 0}, {u"мин", 0},
                                      {u"minute", 0}, {u"minutes", 0}, {u"min", 0},    {u"mins", 0},  {u"m", 0}};
// «дня» is also in `kMeridiems`, so code that checks both lists depends on the order of its
// checks.
constexpr WordEntry kDayUnits[] = {{u"день", 0}, {u"дня", 0}, {u"дней", 0}, {u"day", 0}, {u"days", 0}};
constexpr WordEntry kWeekUnits[] = {{u"неделю", 0}, {u"недели", 0}, {u"недель", 0},
                                    {u"неделя", 0}, {u"week", 0},   {u"weeks", 0}};
constexpr WordEntry kMonthUnits[] = {{u"месяц", 0}, {u"месяца", 0}, {u"месяцев", 0}, {u"month", 0}, {u"months", 0}};
constexpr WordEntry kYearUnits[] = {{u"год", 0}, {u"года", 0}, {u"лет", 0}, {u"year", 0}, {u"years", 0}};
constexpr WordEntry kFillers[] = {{u"в", 0},  {u"во", 0},  {u"на", 0}, {u"к", 0},  {u"с", 0},   {u"и", 0},  {u"at", 0},
                                  {u"on", 0}, {u"for", 0}, {u"in", 0}, {u"by", 0}, {u"and", 0}, {u"the", 0}};
// "a.m" and "p.m" lack the final full stop because it is trimmed as a token mark, while the inner
// one stays.
constexpr WordEntry kMeridiems[] = {
    {u"утра", int(Meridiem::morning)}, {u"дня", int(Meridiem::day)}, {u"вечера", int(Meridiem::evening)},
    {u"ночи", int(Meridiem::night)},   {u"am", int(Meridiem::am)},   {u"a.m", int(Meridiem::am)},
    {u"pm", int(Meridiem::pm)},        {u"p.m", int(Meridiem::pm)},
};
constexpr WordEntry kRemindVerbs[] = {{u"напомни", 0}, {u"напомните", 0}};
// "in" and «через» are absent because `matchTime` takes them as the start of a relative time
// before it consults this list.
constexpr WordEntry kClockPrepositions[] = {{u"в", 0}, {u"во", 0}, {u"к", 0}, {u"at", 0}, {u"by", 0}, {u"around", 0}};
constexpr WordEntry kNoonWords[] = {{u"полдень", 0}, {u"noon", 0}, {u"midday", 0}};
constexpr WordEntry kMidnightWords[] = {{u"полночь", 0}, {u"midnight", 0}};
// The part of `kMeridiems` that lets `readClock` accept a bare hour with no preposition. The
// Russian words are left out, so they do not have that effect.
constexpr WordEntry kAmPmWords[] = {{u"am", 0}, {u"pm", 0}, {u"a.m", 0}, {u"p.m", 0}};
// Apart from "o'clock", these are hour units too. Their role depends on position: after an hour
// `readClock` skips them, after an amount `matchRelativeTime` reads them as a unit.
constexpr WordEntry kOclockWords[] = {{u"часов", 0}, {u"часа", 0}, {u"час", 0}, {u"ч", 0}, {u"o'clock", 0}};
constexpr WordEntry kDurationPrepositions[] = {{u"на", 0}, {u"for", 0}};
constexpr WordEntry kAlarmNouns[] = {{u"будильником", 0}, {u"alarm", 0}};
constexpr WordEntry kAlarmTimePrepositions[] = {{u"на", 0}, {u"в", 0}, {u"at", 0}, {u"for", 0}};
constexpr WordEntry kDatePrepositions[] = {{u"на", 0}, {u"в", 0},  {u"во", 0}, {u"к", 0},
                                           {u"on", 0}, {u"by", 0}, {u"до", 0}};
// The value is an offset in days from today, so "tonight" shares 0 with "today".
constexpr WordEntry kRelativeDays[] = {{u"сегодня", 0}, {u"завтра", 1},  {u"послезавтра", 2},
                                       {u"today", 0},   {u"tonight", 0}, {u"tomorrow", 1}};
constexpr WordEntry kNextWords[] = {{u"следующий", 0}, {u"следующую", 0}, {u"следующее", 0}, {u"next", 0}};
constexpr WordEntry kThisWords[] = {{u"эту", 0}, {u"этот", 0}, {u"это", 0}, {u"this", 0}};
constexpr WordEntry kAccusativePrepositions[] = {{u"в", 0}, {u"во", 0}};
constexpr WordEntry kEnWeekdayPrepositions[] = {{u"on", 0}, {u"by", 0}};
constexpr WordEntry kTimePrepositions[] = {{u"в", 0}, {u"во", 0}, {u"к", 0}, {u"by", 0}};
constexpr WordEntry kYearWords[] = {{u"года", 0}, {u"г", 0}, {u"год", 0}};
// Lookup compares the whole ending, hyphen included, so «-го» from «5-го» and «го» from «5го» need
// an entry each.
constexpr WordEntry kRuOrdinalEndings[] = {{u"-го", 0}, {u"го", 0},   {u"-е", 0},  {u"е", 0},  {u"-ое", 0},
                                           {u"ое", 0},  {u"-ого", 0}, {u"ого", 0}, {u"-м", 0}, {u"-му", 0}};
constexpr WordEntry kEnOrdinalEndings[] = {{u"st", 0}, {u"nd", 0}, {u"rd", 0}, {u"th", 0}};
// The values pass through int here and `frequencyOf` casts them back, so both sides must use
// `FrequencyValue`.
constexpr WordEntry kFrequencyWords[] = {
    {u"ежедневно", int(FrequencyValue::daily)},    {u"еженедельно", int(FrequencyValue::weekly)},
    {u"ежемесячно", int(FrequencyValue::monthly)}, {u"ежегодно", int(FrequencyValue::yearly)},
    {u"daily", int(FrequencyValue::daily)},        {u"weekly", int(FrequencyValue::weekly)},
    {u"monthly", int(FrequencyValue::monthly)},    {u"yearly", int(FrequencyValue::yearly)},
    {u"annually", int(FrequencyValue::yearly)},
};
constexpr WordEntry kEveryWords[] = {{u"каждый", 0}, {u"каждую", 0}, {u"каждое", 0},
                                     {u"каждые", 0}, {u"every", 0},  {u"each", 0}};
constexpr WordEntry kEveryOfMonthWords[] = {{u"каждого", 0}, {u"every", 0}, {u"each", 0}};
constexpr WordEntry kListConjunctions[] = {{u"и", 0}, {u"and", 0}};
constexpr WordEntry kListPrepositions[] = {{u"в", 0}, {u"во", 0}, {u"по", 0}, {u"on", 0}};

// Indexed by `WordList`.
constexpr std::span<const WordEntry> kLists[kWordListCount] = {
    kRuWeekdays,
    kRuWeekdaysDative,
    kRuWeekdaysPlural,
    kEnWeekdays,
    kEnWeekdaysShort,
    kEnWeekdaysPlural,
    kMonths,
    kNumbers,
    kHourUnits,
    kMinuteUnits,
    kDayUnits,
    kWeekUnits,
    kMonthUnits,
    kYearUnits,
    kFillers,
    kMeridiems,
    kRemindVerbs,
    kClockPrepositions,
    kNoonWords,
    kMidnightWords,
    kAmPmWords,
    kOclockWords,
    kDurationPrepositions,
    kAlarmNouns,
    kAlarmTimePrepositions,
    kDatePrepositions,
    kRelativeDays,
    kNextWords,
    kThisWords,
    kAccusativePrepositions,
    kEnWeekdayPrepositions,
    kTimePrepositions,
    kYearWords,
    kRuOrdinalEndings,
    kEnOrdinalEndings,
    kFrequencyWords,
    kEveryWords,
    kEveryOfMonthWords,
    kListConjunctions,
    kListPrepositions,
};

// The plain hyphen is not a mark, which leaves it attached to endings such as «-го». Marks inside
// a word, as in "10:30" or "o'clock", are unaffected by trimming at the ends.
constexpr char16_t kTokenMarks[] = {u',', u'.', u'!', u'?', u';', u':', u'«', u'»', u'"', u'\'',
                                    u'(', u')', u'[', u']', u'…', u'“', u'”', u'—', u'–'};

constexpr words::MeridiemSuffix kMeridiemSuffixes[] = {
    {u"a.m", Meridiem::am}, {u"p.m", Meridiem::pm}, {u"am", Meridiem::am}, {u"pm", Meridiem::pm}};

// One index over every list: a single lookup per token answers every membership question. An open-addressed
// table over FNV-1a of the UTF-16 code units, built once: a lookup hashes the token's characters where they
// are and compares at most a few keys. Keys view the static literals above, so they live as long as the program.
class WordIndex {
public:
    // Counts the entries, sizes the table once and then fills it. A word found in several lists is
    // counted several times, so the count is an upper bound on the slots used.
    WordIndex() {
        size_t count = 0;
        for (int list = 0; list < kWordListCount; ++list) count += kLists[list].size();
        // The size must stay a power of two, because `slotOf` wraps with a bit mask. With 300
        // entries, for example, it doubles from 16 until it reaches 2048, the first power of two
        // not below 1200.
        size_t size = 16;
        while (size < count * 4) size *= 2;  // at most a quarter full: probes stay short
        slots_.resize(size);
        for (int list = 0; list < kWordListCount; ++list) {
            for (const WordEntry& entry : kLists[list]) {
                // Returns the existing slot when an earlier list had the word, so «час» ends up in
                // one slot with the bits of both hour units and o'clock words.
                Slot& slot = slots_[slotOf(QStringView(entry.word))];
                slot.word = QStringView(entry.word);
                slot.used = true;
                // One bit per list limits the vocabulary to 64 lists; there are 40.
                slot.info.lists |= uint64_t{1} << list;
                // Values have to fit in 8 signed bits, at most 127; the largest in the tables is
                // 45. A word repeated within one list would keep its last value.
                slot.info.values[list] = static_cast<int8_t>(entry.value);
            }
        }
    }

    // The pointer stays valid for the life of the index, because the slots are not resized after
    // construction.
    const WordInfo* lookup(QStringView word) const {
        const Slot& slot = slots_[slotOf(word)];
        return slot.used ? &slot.info : nullptr;
    }

private:
    struct Slot {
        QStringView word;
        WordInfo info;
        bool used = false;
    };

    // Mixes in a whole 16-bit unit per step, and the unsigned product wraps by definition.
    // Building and lookup share this function, so they agree on where a word goes.
    static uint32_t hash(QStringView word) {
        uint32_t h = 2166136261u;
        for (const QChar c : word) {
            h ^= c.unicode();
            h *= 16777619u;
        }
        return h;
    }

    // The slot holding `word`, or the empty one where it would go.
    size_t slotOf(QStringView word) const {
        const size_t mask = slots_.size() - 1;
        // Linear probing that wraps at the end of the table. The loop has no bound of its own: it
        // ends because at least three quarters of the slots are unused.
        for (size_t at = hash(word) & mask;; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            if (!slot.used || slot.word == word) return at;
        }
    }

    std::vector<Slot> slots_;
};

// The table is built on the first call, and the language guarantees a single initialisation even
// when several threads arrive at once.
const WordIndex& index() {
    static const WordIndex table;
    return table;
}

}  // namespace

namespace words {

// The enum value is used as an index without a range check, so it must be one of the named lists.
std::span<const WordEntry> entries(WordList list) {
    return kLists[static_cast<int>(list)];
}

const WordInfo* lookup(QStringView word) {
    return index().lookup(word);
}

std::span<const char16_t> tokenMarks() {
    return kTokenMarks;
}

// The early exit relies on no mark lying in these ranges. A mark added to `kTokenMarks` from one
// of them would be missed here.
bool isTokenMark(char16_t c) {
    // Letters and digits, most of what is asked, are none.
    if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= 0x400 && c <= 0x4FF))
        return false;
    for (char16_t mark : kTokenMarks)
        if (mark == c) return true;
    return false;
}

// `parseClock` walks these in order and stops at the first suffix that fits.
std::span<const MeridiemSuffix> meridiemSuffixes() {
    return kMeridiemSuffixes;
}

}  // namespace words
}  // namespace tavlin::phrase

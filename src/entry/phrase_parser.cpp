/*
 * Entry point of the phrase parser, with the operations on its result. Parsing is handed to a
 * Scanner; the rest turns a day and time into an item timing, derives the kind and the recognised
 * components, and hashes the result types.
 */
#include "entry/phrase_parser.h"

#include "entry/phrase_scanner.h"

namespace tavlin {

ParsedPhrase PhraseParser::parse(const QString& text, Instant now, const Calendar& calendar,
                                 PhraseComponents ignoring) {
    // A Scanner gathers its matches in members as it walks the phrase, so each parse gets a fresh
    // one.
    return phrase::Scanner(text, now, calendar, ignoring).parse();
}

}  // namespace tavlin

namespace tavlin {

ItemTiming PhraseParser::timing(const std::optional<LocalDate>& date, const std::optional<ClockTime>& time,
                                const Calendar& calendar) {
    // A time without a day is dropped here.
    if (!date) return ItemTiming::none();
    if (!time) return ItemTiming::allDay(*date);
    const Instant at = calendar.instant(date->year, date->month, date->day, time->hour(), time->minute())
                           .value_or(date->startOfDay(calendar));
    return ItemTiming::at(at, calendar.timeZoneIdentifier());
}

ItemKind ParsedPhrase::kind() const {
    if (!date) return ItemKind::note;
    return time && durationMin ? ItemKind::task : ItemKind::reminder;
}

// Built from the fragments, not the values: a phrase with only a clock time has today as its date,
// yet the set holds just `time`.
PhraseComponents ParsedPhrase::components() const {
    PhraseComponents set;
    for (const PhraseFragment& fragment : fragments) set.insert(fragment.component);
    return set;
}

ItemTiming ParsedPhrase::timing(const Calendar& calendar) const {
    return PhraseParser::timing(date, time, calendar);
}

size_t qHash(const TextRange& range, size_t seed) {
    return qHashMulti(seed, range.start, range.end);
}

size_t qHash(const PhraseFragment& fragment, size_t seed) {
    return qHashMulti(seed, fragment.component, fragment.range);
}

// Each optional is mixed in only when present, with the running hash as the next seed. Any field
// hashed here must also take part in operator==, or equal phrases could hash differently.
size_t qHash(const ParsedPhrase& phrase, size_t seed) {
    size_t h =
        qHashMulti(seed, phrase.title, phrase.dateIsImplicit, phrase.alarm, phrase.timeHasPassed, phrase.fragments);
    if (phrase.date) h = qHashMulti(h, *phrase.date);
    if (phrase.time) h = qHashMulti(h, *phrase.time);
    if (phrase.durationMin) h = qHashMulti(h, *phrase.durationMin);
    if (phrase.rule) h = qHashMulti(h, *phrase.rule);
    return h;
}

}  // namespace tavlin

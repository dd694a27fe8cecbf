#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "entry/phrase_component.h"
#include "records/clock_time.h"
#include "records/item.h"
#include "records/local_date.h"
#include "scheduling/rrule.h"

namespace tavlin {

class Calendar;

// A half-open range of positions in a phrase, in UTF-16 code units of the QString as given (the units
// Qt's text widgets use, so a range can be cut out of the text or marked in it directly).
struct TextRange {
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype length() const { return end - start; }
    bool operator==(const TextRange&) const = default;
};

// One recognised span of a phrase.
struct PhraseFragment {
    PhraseComponent component = PhraseComponent::date;
    TextRange range;
    bool operator==(const PhraseFragment&) const = default;
};

// What the phrase parser understood of a phrase.
struct ParsedPhrase {
    QString title;
    std::optional<LocalDate> date;
    bool dateIsImplicit = false;
    std::optional<ClockTime> time;
    std::optional<int> durationMin;  // never present without `time`
    std::optional<RRule> rule;
    bool alarm = false;
    bool timeHasPassed = false;
    QList<PhraseFragment> fragments;  // ordered by their first token

    // note without a date; task with a date, a time and a duration; reminder otherwise.
    ItemKind kind() const;
    PhraseComponents components() const;
    ItemTiming timing(const Calendar& calendar) const;

    bool operator==(const ParsedPhrase&) const = default;
};

size_t qHash(const TextRange& range, size_t seed = 0);
size_t qHash(const PhraseFragment& fragment, size_t seed = 0);
size_t qHash(const ParsedPhrase& phrase, size_t seed = 0);

}  // namespace tavlin

#pragma once

#include <QString>

#include <optional>

#include "entry/parsed_phrase.h"
#include "entry/phrase_component.h"
#include "records/calendar.h"
#include "records/clock_time.h"
#include "records/instant.h"
#include "records/local_date.h"

namespace tavlin {

// The phrase parser: one line of Russian or English text to a title, a day, a clock time, a duration,
// a repeat rule and an alarm request, with the spans in which each was recognised. Pure: the instant
// and the calendar come from the caller; nothing reads the clock or the system zone.
namespace PhraseParser {

ParsedPhrase parse(const QString& text, Instant now, const Calendar& calendar, PhraseComponents ignoring = {});

// No day: none; a day alone: all day; a day and a time: that wall time in the calendar (the start of
// the day when the calendar cannot form it), with the calendar's zone identifier.
ItemTiming timing(const std::optional<LocalDate>& date, const std::optional<ClockTime>& time, const Calendar& calendar);

}  // namespace PhraseParser
}  // namespace tavlin

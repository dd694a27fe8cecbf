// Parses arbitrary text with every strict text form (identifiers, dates, clock times,
// occurrence keys, instants). Each must give no value or a value whose printed form parses back
// to the same value.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../fuzz_check.h"
#include "records/clock_time.h"
#include "records/entity_id.h"
#include "records/iso8601.h"
#include "records/local_date.h"
#include "records/occurrence_start.h"

namespace {

using namespace tavlin;

using fuzzing::check;

void parseAll(const QString& text) {
    if (const auto id = EntityID::fromString(text)) {
        check(id->string() == text.toLower());
        check(EntityID::fromString(id->string()) == id);
    }
    if (const auto date = LocalDate::fromString(text)) {
        check(LocalDate::fromString(date->toString()) == date);
        check(LocalDate::fromDayNumber(date->dayNumber()) == *date);
    }
    if (const auto time = ClockTime::fromString(text)) check(ClockTime::fromString(time->toString()) == time);
    if (const auto start = OccurrenceStart::fromKey(text)) {
        check(OccurrenceStart::fromKey(start->key()) == start);
        if (start->asInstant()) check(start->key() == text);
    }
    for (const auto fraction : {ISO8601::Fraction::allowed, ISO8601::Fraction::forbidden}) {
        if (const auto instant = ISO8601::parse(text, fraction)) {
            const auto written = ISO8601::format(*instant, true);
            check(written.has_value());
            check(ISO8601::parse(*written, ISO8601::Fraction::allowed) == instant);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto* chars = reinterpret_cast<const char*>(data);
    parseAll(QString::fromUtf8(chars, static_cast<qsizetype>(size)));
    parseAll(QString::fromLatin1(chars, static_cast<qsizetype>(size)));
    // Day numbers within the supported span walk back to themselves.
    if (size >= 8) {
        int64_t raw;
        std::memcpy(&raw, data, sizeof raw);
        const int64_t dayNumber = raw % (int64_t{1} << 36);
        check(LocalDate::fromDayNumber(dayNumber).dayNumber() == dayNumber);
        const int64_t hour = raw % 100;
        const ClockTime clamped(hour, raw / 100 % 100);
        check(clamped.hour() >= 0 && clamped.hour() <= 23 && clamped.minute() >= 0 && clamped.minute() <= 59);
    }
    return 0;
}

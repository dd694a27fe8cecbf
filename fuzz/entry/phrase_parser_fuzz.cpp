// Feeds arbitrary text to the phrase parser: it must never crash, hang or overflow, and every
// fragment must lie inside the text, in order, without overlapping another.
#include <cstdint>
#include <cstdlib>

#include <QString>

#include "../fuzz_check.h"
#include "entry/phrase_parser.h"
#include "records/calendar.h"

namespace {

using tavlin::fuzzing::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tavlin;
    static const Calendar calendar = *Calendar::named(QStringLiteral("Europe/Berlin"));
    if (size < 2) return 0;
    // The first byte picks the parse instant (spread over years, across clock changes) and the
    // switched-off components; the rest is the phrase, read as UTF-8 and, when odd, as raw UTF-16.
    const uint8_t control = data[0];
    const Instant now = Instant{7.6e8 + control * 86400.0 * 37 + control * 3607.0};
    PhraseComponents ignoring;
    for (int bit = 0; bit < 5; ++bit)
        if (control & (1u << (bit + 3)) && (control & 1u)) ignoring.insert(static_cast<PhraseComponent>(bit));
    QString text;
    if (data[1] & 1u) {
        text = QString(reinterpret_cast<const QChar*>(data + 2), static_cast<qsizetype>((size - 2) / 2));
    } else {
        text = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));
    }

    const ParsedPhrase parsed = PhraseParser::parse(text, now, calendar, ignoring);

    qsizetype previousEnd = 0;
    for (const PhraseFragment& fragment : parsed.fragments) {
        check(fragment.range.start >= previousEnd);
        check(fragment.range.start < fragment.range.end);
        check(fragment.range.end <= text.size());
        check(!ignoring.contains(fragment.component));
        previousEnd = fragment.range.end;
    }
    check(!parsed.durationMin || (parsed.time && *parsed.durationMin >= 1 && *parsed.durationMin <= 1440));
    check(!parsed.timeHasPassed || (parsed.time && !parsed.rule));
    check(parsed.dateIsImplicit == (parsed.date && !parsed.components().contains(PhraseComponent::date)));
    check(parsed.title.size() <= text.size() + 3);  // only the upper-cased first letter may grow
    (void)PhraseParser::timing(parsed.date, parsed.time, calendar);
    return 0;
}

// Slot texts as the review panels and list rows write them: with the formatters kept per thread, locale,
// pattern and zone, against building the formatters for every text (how each text was written before).
#include "app/time_texts.h"

#include <benchmark/benchmark.h>

#include <unicode/dtitvfmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

using namespace tavlin;

namespace {

TextContext context() {
    return TextContext{QStringLiteral("ru_DE"), *Calendar::named(QStringLiteral("Europe/Berlin"))};
}
const Instant kStart = Instant::fromUnixSeconds(1772805600);  // a Friday afternoon in March 2026

// The former way: a pattern generator, a date format and an interval format made for each text.
QString uncachedSlot(Instant start, int minutes, const TextContext& ctx) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(ctx.locale.toUtf8().constData());
    const icu::UnicodeString zoneId(reinterpret_cast<const UChar*>(ctx.calendar.timeZoneIdentifier().utf16()),
                                    static_cast<int32_t>(ctx.calendar.timeZoneIdentifier().size()));
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("EEEdMMM"), status);
    icu::SimpleDateFormat day(pattern, locale, status);
    day.adoptTimeZone(icu::TimeZone::createTimeZone(zoneId));
    std::unique_ptr<icu::DateIntervalFormat> interval(
        icu::DateIntervalFormat::createInstance(icu::UnicodeString("jmm"), locale, status));
    interval->adoptTimeZone(icu::TimeZone::createTimeZone(zoneId));
    const double ms = start.unixSeconds() * 1000.0;
    icu::UnicodeString dayText;
    day.format(ms, dayText);
    icu::DateInterval range(ms, ms + minutes * 60000.0);
    icu::UnicodeString timeText;
    icu::FieldPosition position;
    interval->format(&range, timeText, position, status);
    dayText += icu::UnicodeString(", ");
    dayText += timeText;
    return QString(reinterpret_cast<const QChar*>(dayText.getBuffer()), dayText.length());
}

void BM_SlotText_BuiltPerText(benchmark::State& state) {
    const TextContext ctx = context();
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(uncachedSlot(kStart + 900.0 * (i++ % 64), 60, ctx));
}
BENCHMARK(BM_SlotText_BuiltPerText)->Unit(benchmark::kMicrosecond);

void BM_SlotText_Cached(benchmark::State& state) {
    const TextContext ctx = context();
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(slotDescription(kStart + 900.0 * (i++ % 64), 60, std::nullopt, ctx));
}
BENCHMARK(BM_SlotText_Cached)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

/*
 * Turns instants, durations, item timings and lists into text through ICU, following a TextContext
 * that gives the locale and the calendar with its zone. Locale names pass through ownForms before
 * ICU sees them, so a region foreign to the language does not change the forms. The item and slot
 * texts are built from a day text and a time text, and these draw on formatters kept in per-thread
 * caches. Overloads without a context take the current one at each call. When ICU cannot supply a
 * formatter, a text falls back to something simpler or to an empty string.
 */
#include "app/time_texts.h"

#include "app/language_state.h"

#include <QHash>
#include <QLocale>

#include <unicode/datefmt.h>
#include <unicode/dtitvfmt.h>
#include <unicode/dtptngen.h>
#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <map>
#include <memory>
#include <tuple>

namespace tavlin {

namespace {

// Both sides hold UTF-16, so the code units are copied as they are. The length is passed because
// ICU's buffer need not end in a null.
QString fromIcu(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

icu::UnicodeString toIcu(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
}

// Every ICU formatter here gets its locale from this function, while the caches are keyed by the
// unreduced name: "ru_US" and "ru" make separate entries that write alike.
icu::Locale icuLocale(const QString& name) {
    return icu::Locale(ownForms(name).toUtf8().constData());
}

// ICU answers an identifier it does not know with a zone that behaves as GMT, not with null. The
// caller owns the result and releases it into adoptTimeZone.
std::unique_ptr<icu::TimeZone> icuZone(const Calendar& calendar) {
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(toIcu(calendar.timeZoneIdentifier())));
}

// ICU counts milliseconds since the Unix epoch in a double, so 1.5 seconds becomes 1500.0.
UDate udate(Instant instant) {
    return instant.unixSeconds() * 1000.0;
}

// Building a formatter costs far more than using one: each thread keeps the formatters it made, per locale,
// pattern and zone. ICU formatters change their calendar while formatting, so none is shared across threads.
struct FormatKey {
    QString locale;
    // The skeleton as requested or a fixed label, not the pattern ICU resolves from it, so a
    // lookup needs no ICU call.
    QString pattern;
    // Part of the key because a formatter keeps the zone it was given: after a zone change the
    // lookup misses and a new one is made.
    QString zone;
    bool operator<(const FormatKey& other) const {
        return std::tie(locale, pattern, zone) < std::tie(other.locale, other.pattern, other.zone);
    }
};

// Kept outside skeletonFormat so that cachedDateFormats can count the same map.
std::map<FormatKey, std::unique_ptr<icu::SimpleDateFormat>>& skeletonFormats() {
    thread_local std::map<FormatKey, std::unique_ptr<icu::SimpleDateFormat>> cache;
    return cache;
}

// Returns a pointer the cache owns, valid for the life of the thread since entries are not
// removed. Null means ICU failed; nothing is stored then, so the next call tries again.
icu::SimpleDateFormat* skeletonFormat(const char* skeleton, const TextContext& context) {
    auto& cache = skeletonFormats();
    FormatKey key{context.locale, QString::fromLatin1(skeleton), context.calendar.timeZoneIdentifier()};
    auto found = cache.find(key);
    if (found != cache.end()) return found->second.get();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icuLocale(context.locale);
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) return nullptr;
    // A skeleton names fields and widths only; the generator picks their order and punctuation for
    // the locale. An ICU call given a failed status does nothing, so the one check below covers
    // this step and the constructor.
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status)) return nullptr;
    format->adoptTimeZone(icuZone(context.calendar).release());
    return cache.emplace(std::move(key), std::move(format)).first->second.get();
}

icu::DateFormat* longDateShortTimeFormat(const TextContext& context) {
    thread_local std::map<FormatKey, std::unique_ptr<icu::DateFormat>> cache;
    FormatKey key{context.locale, QStringLiteral("long+short"), context.calendar.timeZoneIdentifier()};
    auto found = cache.find(key);
    if (found != cache.end()) return found->second.get();
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kLong, icu::DateFormat::kShort, icuLocale(context.locale)));
    // This factory takes no status and reports failure by returning null.
    if (!format) return nullptr;
    format->adoptTimeZone(icuZone(context.calendar).release());
    return cache.emplace(std::move(key), std::move(format)).first->second.get();
}

// Formats both ends of a range in one go, so ICU can write a part they share, such as the AM/PM
// mark, once.
icu::DateIntervalFormat* intervalFormat(const TextContext& context) {
    thread_local std::map<FormatKey, std::unique_ptr<icu::DateIntervalFormat>> cache;
    FormatKey key{context.locale, QStringLiteral("jmm"), context.calendar.timeZoneIdentifier()};
    auto found = cache.find(key);
    if (found != cache.end()) return found->second.get();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateIntervalFormat> format(
        icu::DateIntervalFormat::createInstance(icu::UnicodeString("jmm"), icuLocale(context.locale), status));
    if (U_FAILURE(status)) return nullptr;
    format->adoptTimeZone(icuZone(context.calendar).release());
    return cache.emplace(std::move(key), std::move(format)).first->second.get();
}

// A date format for a skeleton in the locale's own pattern, showing times in the calendar's zone.
QString formatSkeleton(const char* skeleton, Instant instant, const TextContext& context) {
    icu::SimpleDateFormat* format = skeletonFormat(skeleton, context);
    if (!format) return {};
    icu::UnicodeString result;
    format->format(udate(instant), result);
    return fromIcu(result);
}

QString timeText(Instant start, std::optional<std::int64_t> minutes, const TextContext& context) {
    // In a skeleton "j" stands for the hour in the locale's preferred cycle, giving 15:30 or 3:30
    // PM. A missing, zero or negative duration shows the start alone.
    if (!minutes || *minutes < 1) return formatSkeleton("jmm", start, context);
    icu::DateIntervalFormat* format = intervalFormat(context);
    if (!format) return formatSkeleton("jmm", start, context);
    UErrorCode status = U_ZERO_ERROR;
    // Minutes become seconds here: 90 minutes add 5400, so a start at 15:30 ends at 17:00.
    const Instant end = start + static_cast<double>(*minutes) * 60.0;
    icu::DateInterval interval(udate(start), udate(end));
    icu::UnicodeString result;
    icu::FieldPosition position;
    format->format(&interval, result, position, status);
    if (U_FAILURE(status)) return formatSkeleton("jmm", start, context);
    return fromIcu(result);
}

}  // namespace

// The locale whose forms a text takes: the language with the system's region where that region is one of the
// language's own ("en_GB"), else the language alone ("ru_US" writes as "ru": 24-hour times, weeks from Monday),
// so that times, weeks and numbers read as the interface language writes them.
QString ownForms(const QString& name) {
    thread_local QHash<QString, QString> cache;
    const auto found = cache.constFind(name);
    if (found != cache.cend()) return *found;
    QString result = name;
    const qsizetype cut = name.indexOf(QLatin1Char('_'));
    if (cut > 0) {
        const QString language = name.left(cut);
        // The language a region speaks first, by ICU's likely subtags ("und_US" is English).
        icu::Locale region(("und_" + name.mid(cut + 1)).toLatin1().constData());
        UErrorCode status = U_ZERO_ERROR;
        region.addLikelySubtags(status);
        // For "en_DE" the likely language of DE is "de", which differs from "en", so the result is
        // "en"; "en_GB" stays whole. An ICU failure also drops the region.
        if (U_FAILURE(status) || QString::fromLatin1(region.getLanguage()) != language) result = language;
    }
    cache.insert(name, result);
    return result;
}

TextContext TextContext::current() {
    // Qt's weekday numbers are ISO ones, like the calendar's.
    // The week starts where the interface language's own forms start it.
    const QString locale = LanguageState::shared().locale();
    // The context keeps the full locale name; only the first weekday is taken from the reduced one
    // here, and icuLocale reduces the name again for each formatter.
    return {locale, Calendar::system(static_cast<int>(QLocale(ownForms(locale)).firstDayOfWeek()))};
}

QString durationText(std::int64_t minutes) {
    return durationText(minutes, TextContext::current());
}

// Splits the minutes into hours and a rest, and falls back to the bare number of minutes when ICU
// fails at some step.
QString durationText(std::int64_t minutes, const TextContext& context) {
    UErrorCode status = U_ZERO_ERROR;
    icu::MeasureFormat format(icuLocale(context.locale), UMEASFMT_WIDTH_SHORT, status);
    if (U_FAILURE(status)) return QString::number(minutes);
    const std::int64_t hours = minutes / 60;
    const std::int64_t rest = minutes % 60;
    icu::Measure measures[2] = {
        icu::Measure(icu::Formattable(static_cast<double>(hours)), icu::MeasureUnit::createHour(status), status),
        icu::Measure(icu::Formattable(static_cast<double>(rest)), icu::MeasureUnit::createMinute(status), status),
    };
    if (U_FAILURE(status)) return QString::number(minutes);
    // Units of value zero are left out; a zero duration still shows its minutes.
    const icu::Measure* first = hours != 0 ? &measures[0] : &measures[1];
    // 61 minutes give 1 and 1, so both measures are written; 120 give 2 and 0, so hours only; 45
    // give 0 and 45, so the pointer starts at the minutes.
    const int32_t count = (hours != 0 && rest != 0) ? 2 : 1;
    icu::UnicodeString result;
    icu::FieldPosition position;
    format.formatMeasures(first, count, result, position, status);
    if (U_FAILURE(status)) return QString::number(minutes);
    return fromIcu(result);
}

QString dayText(Instant instant, const TextContext& context) {
    return formatSkeleton("EEEdMMM", instant, context);
}

QString andList(const QStringList& pieces, ListWidth width, const TextContext& context) {
    // One formatter per thread, locale and width (none where ICU could not make one).
    thread_local std::map<std::pair<QString, ListWidth>, std::unique_ptr<icu::ListFormatter>> cache;
    auto found = cache.find({context.locale, width});
    if (found == cache.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::ListFormatter> made(icu::ListFormatter::createInstance(
            icuLocale(context.locale), ULISTFMT_TYPE_AND,
            width == ListWidth::narrow ? ULISTFMT_WIDTH_NARROW : ULISTFMT_WIDTH_WIDE, status));
        // A failure is stored as null, so unlike the date formatters it is not tried again on this
        // thread.
        if (U_FAILURE(status)) made.reset();
        found = cache.emplace(std::make_pair(context.locale, width), std::move(made)).first;
    }
    if (!found->second) return pieces.join(QStringLiteral(", "));
    std::vector<icu::UnicodeString> items;
    items.reserve(size_t(pieces.size()));
    for (const QString& piece : pieces) items.push_back(toIcu(piece));
    icu::UnicodeString result;
    UErrorCode status = U_ZERO_ERROR;
    found->second->format(items.data(), static_cast<int32_t>(items.size()), result, status);
    if (U_FAILURE(status)) return pieces.join(QStringLiteral(", "));
    return fromIcu(result);
}

QString skeletonText(const char* skeleton, Instant instant, const TextContext& context) {
    return formatSkeleton(skeleton, instant, context);
}

QString longDateShortTimeText(Instant instant, const TextContext& context) {
    icu::DateFormat* format = longDateShortTimeFormat(context);
    if (!format) return {};
    icu::UnicodeString result;
    format->format(udate(instant), result);
    return fromIcu(result);
}

// Counts the skeleton formatters of the calling thread only; the interval and long date formatters
// sit in maps of their own.
int cachedDateFormats() {
    return static_cast<int>(skeletonFormats().size());
}

QString slotDescription(Instant start, std::optional<std::int64_t> minutes, std::optional<Instant> sameDayAs) {
    return slotDescription(start, minutes, sameDayAs, TextContext::current());
}

QString slotDescription(Instant start, std::optional<std::int64_t> minutes, std::optional<Instant> sameDayAs,
                        const TextContext& context) {
    const QString time = timeText(start, minutes, context);
    // The context's calendar decides what the same day is, so the answer depends on its zone. Only
    // the start is compared, not the end of the slot.
    if (sameDayAs && context.calendar.isSameDay(start, *sameDayAs)) return time;
    return dayText(start, context) + QStringLiteral(", ") + time;
}

QString timingDescription(const ItemTiming& timing, std::optional<std::int64_t> durationMin) {
    return timingDescription(timing, durationMin, TextContext::current());
}

QString timingDescription(const ItemTiming& timing, std::optional<std::int64_t> durationMin,
                          const TextContext& context) {
    // The day's start is taken in the same calendar whose zone dayText formats with; midnight of
    // another zone could show as the neighbouring date.
    if (const auto* allDay = timing.asAllDay()) return dayText(allDay->date.startOfDay(context.calendar), context);
    // Passing no reference day keeps the day text in front of the time.
    if (const auto* at = timing.asAt()) return slotDescription(at->instant, durationMin, std::nullopt, context);
    return {};
}

// For a whole day the instant depends on the given calendar; for a timed item the calendar plays
// no part.
std::optional<Instant> scheduledDate(const Item& item, const Calendar& calendar) {
    if (const auto* allDay = item.timing.asAllDay()) return allDay->date.startOfDay(calendar);
    if (const auto* at = item.timing.asAt()) return at->instant;
    return std::nullopt;
}

}  // namespace tavlin

/*
 * Looks up weekday names in ICU symbol tables and passes dates on to skeletonText. The tables are
 * cached per locale name, and weekdayName holds one lock from the lookup until the text is copied.
 */
#include "schedule_editors/locale_texts.h"

#include <unicode/dtfmtsym.h>

#include <QHash>
#include <QMutex>

#include <memory>
#include <vector>

namespace tavlin {

namespace {

QString fromIcu(const icu::UnicodeString& text) {
    // Both sides store UTF-16 units, so the buffer is read directly; QString makes its own copy
    // and does not depend on the ICU string afterwards.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

icu::Locale icuLocale(const QString& name) {
    return icu::Locale(ownForms(name).toUtf8().constData());
}

// ICU formatters are not safe to share between threads while formatting: one lock guards the caches and the
// formatting itself (texts are short; the GUI thread is the usual caller).
QMutex& formatterLock() {
    static QMutex lock;
    return lock;
}

// Call only with formatterLock held, since the cache is a plain static hash. The returned pointer
// stays owned by the cache.
icu::DateFormatSymbols* symbols(const QString& locale) {
    static QHash<QString, std::shared_ptr<icu::DateFormatSymbols>> cache;
    auto found = cache.find(locale);
    if (found == cache.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::shared_ptr<icu::DateFormatSymbols> made(new icu::DateFormatSymbols(icuLocale(locale), status));
        // A failure is cached as null, so a locale ICU cannot serve is not tried again and its
        // weekday names come back empty.
        if (U_FAILURE(status)) made.reset();
        found = cache.insert(locale, made);
    }
    return found->get();
}

}  // namespace

QString LocaleTexts::weekdayName(Weekday weekday, WeekdayStyle style, const TextContext& context) {
    QMutexLocker locker(&formatterLock());
    const icu::DateFormatSymbols* table = symbols(context.locale);
    if (!table) return {};
    int32_t count = 0;
    const icu::UnicodeString* names = nullptr;
    switch (style) {
        case WeekdayStyle::abbreviated:
            names = table->getWeekdays(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::ABBREVIATED);
            break;
        case WeekdayStyle::veryShortStandalone:
            names = table->getWeekdays(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::NARROW);
            break;
        case WeekdayStyle::fullStandalone:
            names = table->getWeekdays(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::WIDE);
            break;
    }
    // ICU's weekday tables start with an empty entry; Sunday is 1.
    const int index = weekday == Weekday::sunday ? 1 : static_cast<int>(weekday) + 1;
    // Guards against a missing or short table; the caller then gets an empty text.
    if (!names || index >= count) return {};
    return fromIcu(names[index]);
}

QString LocaleTexts::date(const char* skeleton, Instant instant, const TextContext& context) {
    return skeletonText(skeleton, instant, context);
}

QString LocaleTexts::day(const char* skeleton, const LocalDate& day, const TextContext& context) {
    // The start of the day is taken in the same calendar that the text is written in, so the day
    // does not shift.
    return date(skeleton, day.startOfDay(context.calendar), context);
}

}  // namespace tavlin

#include "schedule_editors/locale_texts.h"

#include <unicode/dtfmtsym.h>
#include <unicode/listformatter.h>

#include <QHash>
#include <QMutex>

#include <memory>
#include <vector>

namespace tavlin {

namespace {

QString fromIcu(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

icu::UnicodeString toIcu(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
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

icu::DateFormatSymbols* symbols(const QString& locale) {
    static QHash<QString, std::shared_ptr<icu::DateFormatSymbols>> cache;
    auto found = cache.find(locale);
    if (found == cache.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::shared_ptr<icu::DateFormatSymbols> made(new icu::DateFormatSymbols(icuLocale(locale), status));
        if (U_FAILURE(status)) made.reset();
        found = cache.insert(locale, made);
    }
    return found->get();
}

icu::ListFormatter* listFormatter(const QString& locale, LocaleTexts::ListWidth width) {
    static QHash<QString, std::shared_ptr<icu::ListFormatter>> cache;
    const QString key =
        locale + (width == LocaleTexts::ListWidth::narrow ? QStringLiteral("|n") : QStringLiteral("|s"));
    auto found = cache.find(key);
    if (found == cache.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::shared_ptr<icu::ListFormatter> made(icu::ListFormatter::createInstance(
            icuLocale(locale), ULISTFMT_TYPE_AND,
            width == LocaleTexts::ListWidth::narrow ? ULISTFMT_WIDTH_NARROW : ULISTFMT_WIDTH_WIDE, status));
        if (U_FAILURE(status)) made.reset();
        found = cache.insert(key, made);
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
    if (!names || index >= count) return {};
    return fromIcu(names[index]);
}

QString LocaleTexts::andList(const QStringList& pieces, ListWidth width, const TextContext& context) {
    QMutexLocker locker(&formatterLock());
    const icu::ListFormatter* formatter = listFormatter(context.locale, width);
    if (!formatter) return pieces.join(QStringLiteral(", "));
    std::vector<icu::UnicodeString> items;
    items.reserve(pieces.size());
    for (const QString& piece : pieces) items.push_back(toIcu(piece));
    icu::UnicodeString result;
    UErrorCode status = U_ZERO_ERROR;
    formatter->format(items.data(), static_cast<int32_t>(items.size()), result, status);
    if (U_FAILURE(status)) return pieces.join(QStringLiteral(", "));
    return fromIcu(result);
}

QString LocaleTexts::date(const char* skeleton, Instant instant, const TextContext& context) {
    return skeletonText(skeleton, instant, context);
}

QString LocaleTexts::day(const char* skeleton, const LocalDate& day, const TextContext& context) {
    return date(skeleton, day.startOfDay(context.calendar), context);
}

}  // namespace tavlin

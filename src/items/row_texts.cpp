#include "items/row_texts.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <QHash>

#include <memory>

namespace tavlin::RowTexts {

namespace {

icu::UnicodeString toIcu(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
}

using Formatters = QHash<QString, std::shared_ptr<icu::SimpleDateFormat>>;

Formatters& formatters() {
    static Formatters cache;
    return cache;
}

// The formatter of a skeleton in the locale's own pattern, showing times in the context's zone.
icu::SimpleDateFormat* formatter(const char* skeleton, const TextContext& context) {
    const QString zone = context.calendar.timeZoneIdentifier();
    const QString key = context.locale + u'|' + zone + u'|' + QLatin1String(skeleton);
    Formatters& cache = formatters();
    if (auto found = cache.constFind(key); found != cache.constEnd()) return found->get();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(context.locale.toUtf8().constData());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
    std::shared_ptr<icu::SimpleDateFormat> format;
    if (U_SUCCESS(status)) {
        const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
        auto made = std::make_shared<icu::SimpleDateFormat>(pattern, locale, status);
        if (U_SUCCESS(status)) {
            made->adoptTimeZone(icu::TimeZone::createTimeZone(toIcu(zone)));
            format = std::move(made);
        }
    }
    cache.insert(key, format);  // a failure is cached too: it would fail again
    return format.get();
}

QString format(const char* skeleton, Instant instant, const TextContext& context) {
    icu::SimpleDateFormat* format = formatter(skeleton, context);
    if (!format) return {};
    icu::UnicodeString result;
    format->format(instant.unixSeconds() * 1000.0, result);
    return QString(reinterpret_cast<const QChar*>(result.getBuffer()), result.length());
}

}  // namespace

QString dayMonthTime(Instant instant, const TextContext& context) { return format("dMMMjmm", instant, context); }
QString time(Instant instant, const TextContext& context) { return format("jmm", instant, context); }
QString dayMonth(Instant instant, const TextContext& context) { return format("dMMM", instant, context); }
int cachedFormatters() { return static_cast<int>(formatters().size()); }

}  // namespace tavlin::RowTexts

/*
 * Turns distances and byte counts into localized text through ICU. The public functions pick a
 * unit from the size of the value and scale it; the shared format() then finds or builds the
 * matching formatter and renders the number. The overloads without a context read
 * TextContext::current() on each call.
 */
#include "app/measure_texts.h"

#include <unicode/measunit.h>
#include <unicode/numberformatter.h>

#include <cmath>
#include <map>
#include <memory>
#include <tuple>

namespace tavlin {

namespace {

enum class Unit { byte, kilobyte, megabyte, gigabyte, meter, kilometer };

icu::MeasureUnit measureUnit(Unit unit) {
    switch (unit) {
        case Unit::byte:
            return icu::MeasureUnit::getByte();
        case Unit::kilobyte:
            return icu::MeasureUnit::getKilobyte();
        case Unit::megabyte:
            return icu::MeasureUnit::getMegabyte();
        case Unit::gigabyte:
            return icu::MeasureUnit::getGigabyte();
        case Unit::meter:
            return icu::MeasureUnit::getMeter();
        case Unit::kilometer:
            return icu::MeasureUnit::getKilometer();
    }
    return icu::MeasureUnit::getMeter();
}

// One formatter per thread, locale, unit and width: they are made once and used for every row.
QString format(double value, Unit unit, bool fullName, const QString& locale) {
    using Key = std::tuple<QString, Unit, bool>;
    // Being thread-local, the map needs no lock. Entries are not evicted, so it grows with each
    // new combination of locale, unit and width.
    thread_local std::map<Key, std::unique_ptr<icu::number::LocalizedNumberFormatter>> cache;
    Key key{locale, unit, fullName};
    auto found = cache.find(key);
    if (found == cache.end()) {
        auto formatter = std::make_unique<icu::number::LocalizedNumberFormatter>(
            icu::number::NumberFormatter::withLocale(icu::Locale(locale.toUtf8().constData()))
                .unit(measureUnit(unit))
                .unitWidth(fullName ? UNUM_UNIT_WIDTH_FULL_NAME : UNUM_UNIT_WIDTH_SHORT)
                .precision(icu::number::Precision::maxFraction(1)));
        found = cache.emplace(std::move(key), std::move(formatter)).first;
    }
    // One status serves both calls: ICU functions do nothing once it holds a failure, so a single
    // check at the end is enough. The fallback is the bare number without a unit.
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = found->second->formatDouble(value, status).toString(status);
    if (U_FAILURE(status)) return QString::number(value);
    // Both string types hold UTF-16, so the buffer is copied unchanged; the length is passed
    // because getBuffer() does not promise a terminating null.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

}  // namespace

QString distanceText(double metres, const TextContext& context) {
    // The sign does not affect the choice of unit: 149.6 gives 150 metres, and 2540 goes on as
    // 2.54 and shows one decimal, 2.5 km.
    if (std::abs(metres) < 1000) return format(std::round(metres), Unit::meter, false, context.locale);
    return format(metres / 1000.0, Unit::kilometer, false, context.locale);
}

QString distanceText(double metres) {
    return distanceText(metres, TextContext::current());
}

QString dataSizeText(std::int64_t bytes, const TextContext& context) {
    const double value = static_cast<double>(bytes);
    if (bytes < 1000) return format(value, Unit::byte, true, context.locale);
    if (bytes < 1000 * 1000) return format(value / 1e3, Unit::kilobyte, false, context.locale);
    if (bytes < 1000LL * 1000 * 1000) return format(value / 1e6, Unit::megabyte, false, context.locale);
    return format(value / 1e9, Unit::gigabyte, false, context.locale);
}

QString dataSizeText(std::int64_t bytes) {
    return dataSizeText(bytes, TextContext::current());
}

}  // namespace tavlin

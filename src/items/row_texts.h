#pragma once

#include "app/time_texts.h"
#include "records/instant.h"

#include <QString>

namespace tavlin {

// Date texts of rows, written by ICU formatters kept per locale, zone and skeleton, so a row never builds one
// (building a formatter costs far more than formatting with it). GUI thread only.
namespace RowTexts {

// Day, abbreviated month, hour and minute ("6 мар., 14:00").
QString dayMonthTime(Instant instant, const TextContext& context);
// Hour and minute ("14:00", or "2:00 PM" where the locale uses a 12-hour clock).
QString time(Instant instant, const TextContext& context);
// Day and abbreviated month ("6 мар.").
QString dayMonth(Instant instant, const TextContext& context);

// How many formatters are cached (for the benchmark and tests of the cache).
int cachedFormatters();

}  // namespace RowTexts

}  // namespace tavlin

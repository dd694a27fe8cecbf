#pragma once

#include "app/time_texts.h"
#include "records/instant.h"

#include <QString>

namespace tavlin {

// Date texts of rows, in the forms of the context's interface language (`skeletonText`, whose formatters are
// cached, so a row never builds one).
namespace RowTexts {

// Day, abbreviated month, hour and minute ("6 мар., 14:00").
QString dayMonthTime(Instant instant, const TextContext& context);
// Hour and minute ("14:00", or "2:00 PM" where the interface language uses a 12-hour clock).
QString time(Instant instant, const TextContext& context);
// Day and abbreviated month ("6 мар.").
QString dayMonth(Instant instant, const TextContext& context);

}  // namespace RowTexts

}  // namespace tavlin

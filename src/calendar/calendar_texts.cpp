/*
 * Both texts hand their count to localizedCount, which fills %n and picks the plural form.
 */
#include "calendar/calendar_texts.h"

#include "app/localized.h"

namespace tavlin {

QString monthCellEntriesValue(int64_t count) {
    return localizedCount("Записей: %n", count);
}

QString overflowChipLabel(int64_t hidden) {
    return localizedCount("Ещё записей: %n", hidden);
}

}  // namespace tavlin

/*
 * Turns plain calendar numbers into timings, original starts and items, so that a test states its
 * case in one line. Berlin wall-clock times go through one conversion, so a timing and an original
 * start built from the same numbers name the same instant.
 */
#pragma once

// Items, timings and occurrence starts in Europe/Berlin for the tests of the occurrence lists, the
// occurrence and series edits and the reschedules.

#include "store/store_feature_fixture.h"

namespace tavlin::testsupport {

inline const QString kBerlin = QStringLiteral("Europe/Berlin");

inline Instant berlinAt(int64_t y, int64_t mo, int64_t d, int64_t h = 0, int64_t mi = 0) {
    // The numbers must name a time for which the zone gives an instant, as the result is
    // dereferenced at once.
    return *berlin().instant(y, mo, d, h, mi, 0);
}
inline ItemTiming dayTiming(int64_t y, int64_t mo, int64_t d) {
    return ItemTiming::allDay({y, mo, d});
}
inline ItemTiming berlinTiming(int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi = 0) {
    return ItemTiming::at(berlinAt(y, mo, d, h, mi), kBerlin);
}
inline OccurrenceStart dayStart(int64_t y, int64_t mo, int64_t d) {
    return OccurrenceStart::date({y, mo, d});
}
inline OccurrenceStart berlinStart(int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi = 0) {
    return OccurrenceStart::instant(berlinAt(y, mo, d, h, mi));
}

inline Item makeItem(int n, const ItemTiming& timing, std::optional<QString> rrule = std::nullopt,
                     ItemKind kind = ItemKind::task) {
    Item item;
    item.id = id(n);
    item.kind = kind;
    item.title = QStringLiteral("item %1").arg(n);
    item.timing = timing;
    item.rrule = std::move(rrule);
    // Fixed, so two items built from the same arguments are equal.
    item.createdAt = utcInstant(2026, 1, 1);
    return item;
}

inline QString daily() {
    return QStringLiteral("FREQ=DAILY");
}

}  // namespace tavlin::testsupport

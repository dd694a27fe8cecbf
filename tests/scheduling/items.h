/*
 * Builders for scheduling tests that turn small numbers and wall times into ids, items, timings
 * and exceptions with repeatable values. Records made with the same number share an id, which is
 * how a test links them.
 */
#pragma once

#include <QString>

#include "records/item.h"
#include "records/occurrence_exception.h"
#include "support/fixed_calendars.h"

namespace tavlin::testsupport {

// Items and exceptions for scheduling tests, with fixed identifiers.
inline EntityID fixedId(int n) {
    // Only the low 16 bits of n are stored, so numbers from 0 to 65535 give distinct ids that
    // ascend with n; 999 becomes the bytes 3 and 231.
    EntityID::Bytes bytes{};
    bytes[0] = 0x01;
    bytes[6] = 0x70;
    bytes[14] = static_cast<uint8_t>(n >> 8);
    bytes[15] = static_cast<uint8_t>(n);
    return EntityID(bytes);
}

inline Item makeItem(int n, const ItemTiming& timing, std::optional<QString> rrule = std::nullopt,
                     ItemKind kind = ItemKind::task) {
    Item item;
    item.id = fixedId(n);
    item.kind = kind;
    item.title = QStringLiteral("item %1").arg(n);
    item.timing = timing;
    item.rrule = std::move(rrule);
    item.createdAt = utcInstant(2025, 1, 1);
    item.updatedAt = item.createdAt;
    return item;
}

inline ItemTiming allDay(int64_t y, int64_t m, int64_t d) {
    return ItemTiming::allDay(LocalDate{y, m, d});
}
inline ItemTiming at(Instant t, const char* zone) {
    return ItemTiming::at(t, QString::fromUtf8(zone));
}

// The instant of a wall time in a zone (earlier instant when it repeats).
inline Instant wall(const char* zone, int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi = 0) {
    // The result is dereferenced directly, so the arguments must name a time the calendar can
    // resolve.
    return *calendarIn(zone).instant(y, mo, d, h, mi);
}

// The item's id and the original start tie the exception to one occurrence; the optional parts
// stay empty.
inline OccurrenceException exceptionFor(const Item& item, const OccurrenceStart& original) {
    return OccurrenceException(item.id, original, ItemTiming::none(), std::nullopt, false, std::nullopt, false,
                               utcInstant(2025, 1, 1), false);
}

}  // namespace tavlin::testsupport

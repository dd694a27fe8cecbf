/*
 * Builds, identifies, serializes and hashes the record of a change to one occurrence. The
 * identifier is derived from the item and the original start when a record is constructed from its
 * parts, but taken from the data when it is read from JSON. The new timing is a single value in
 * memory and three keys in JSON, so toJSON splits it and fromJSON puts it together again. A new
 * field has to be added to the constructor, both JSON directions and the hash.
 */
#include "records/occurrence_exception.h"

#include "records/namespaces.h"

namespace tavlin {

// The names passed to makeID are the parameters, not the members, so it does not matter that `id`
// is initialized before `itemId` and `original`. Changing those members later leaves `id` as it
// was.
OccurrenceException::OccurrenceException(const EntityID& itemId, const OccurrenceStart& original,
                                         const ItemTiming& moved, std::optional<int64_t> durationMin, bool done,
                                         std::optional<Instant> doneAt, bool skipped, Instant updatedAt, bool deleted)
    : id(makeID(itemId, original)),
      itemId(itemId),
      original(original),
      moved(moved),
      durationMin(durationMin),
      done(done),
      doneAt(doneAt),
      skipped(skipped),
      updatedAt(updatedAt),
      deleted(deleted) {}

// The hashed name ends in the date for a whole-day series ("<item id>|2025-03-14") and in the UTC
// second for a timed one. A change to the separator or to the key format would give existing
// occurrences new identifiers.
EntityID OccurrenceException::makeID(const EntityID& itemId, const OccurrenceStart& original) {
    return EntityID::nameBased(IdentifierNamespace::occurrenceException,
                               itemId.string() + QLatin1Char('|') + original.key());
}

QJsonObject OccurrenceException::toJSON() const {
    ObjectWriter out;
    out.set(QStringLiteral("id"), id);
    out.set(QStringLiteral("item_id"), itemId);
    out.set(QStringLiteral("original_start"), original);
    // All three keys start as null and only those of the actual timing are filled in, so an
    // occurrence that was not moved keeps three nulls.
    out.setNull(QStringLiteral("new_start"));
    out.setNull(QStringLiteral("new_tz"));
    out.setNull(QStringLiteral("new_date"));
    if (const auto* allDay = moved.asAllDay()) {
        out.set(QStringLiteral("new_date"), allDay->date);
    } else if (const auto* at = moved.asAt()) {
        out.set(QStringLiteral("new_start"), at->instant);
        out.set(QStringLiteral("new_tz"), at->timeZone);
    }
    out.setExplicit(QStringLiteral("duration_min"), durationMin);
    out.set(QStringLiteral("done"), done);
    out.setExplicit(QStringLiteral("done_at"), doneAt);
    out.set(QStringLiteral("skipped"), skipped);
    out.set(QStringLiteral("updated_at"), updatedAt);
    out.set(QStringLiteral("deleted"), deleted);
    return out.take();
}

OccurrenceException OccurrenceException::fromJSON(const QJsonValue& json, const QStringList& codingPath) {
    const ObjectReader in(json, codingPath);
    OccurrenceException exception;
    exception.id = in.entityID(QStringLiteral("id"));
    exception.itemId = in.entityID(QStringLiteral("item_id"));
    exception.original = in.occurrenceStart(QStringLiteral("original_start"));
    const auto newDate = in.optionalDate(QStringLiteral("new_date"));
    const auto newStart = in.optionalInstant(QStringLiteral("new_start"));
    const auto newTz = in.optionalString(QStringLiteral("new_tz"));
    // The three parts are judged together, since none of them shows alone whether the combination
    // is a valid timing.
    if (auto moved = ItemTiming::fromParts(newDate, newStart, newTz))
        exception.moved = std::move(*moved);
    else
        in.fail(QStringLiteral("Occurrence new timing must be new_date, or new_start with new_tz"));
    exception.durationMin = in.optionalInteger(QStringLiteral("duration_min"));
    exception.done = in.boolean(QStringLiteral("done"));
    exception.doneAt = in.optionalInstant(QStringLiteral("done_at"));
    exception.skipped = in.boolean(QStringLiteral("skipped"));
    exception.updatedAt = in.instant(QStringLiteral("updated_at"));
    exception.deleted = in.boolean(QStringLiteral("deleted"));
    return exception;
}

// Takes in the same fields as the defaulted equality, so equal records hash alike.
size_t qHash(const OccurrenceException& e, size_t seed) noexcept {
    return hashing::fields(seed, e.id, e.itemId, e.original, e.moved, e.durationMin, e.done, e.doneAt, e.skipped,
                           e.updatedAt, e.deleted);
}

}  // namespace tavlin

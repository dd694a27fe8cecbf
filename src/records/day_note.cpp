/*
 * Converts a day's note to and from its JSON object, and compares and hashes it by all five
 * fields. Both JSON directions spell out the same keys, so a key changed in one must change in the
 * other.
 */
#include "records/day_note.h"

namespace tavlin {

QJsonObject DayNote::toJSON() const {
    ObjectWriter out;
    out.set(QStringLiteral("id"), id);
    out.set(QStringLiteral("date"), date);
    out.set(QStringLiteral("text"), text);
    out.set(QStringLiteral("updated_at"), updatedAt);
    out.set(QStringLiteral("deleted"), deleted);
    return out.take();
}

DayNote DayNote::fromJSON(const QJsonValue& json, const QStringList& codingPath) {
    const ObjectReader in(json, codingPath);
    DayNote note;
    note.id = in.entityID(QStringLiteral("id"));
    note.date = in.date(QStringLiteral("date"));
    note.text = in.string(QStringLiteral("text"));
    note.updatedAt = in.instant(QStringLiteral("updated_at"));
    note.deleted = in.boolean(QStringLiteral("deleted"));
    return note;
}

// Written out rather than defaulted because the text is compared through sameText; the other
// fields use their own equality.
bool DayNote::operator==(const DayNote& other) const {
    return id == other.id && date == other.date && sameText(text, other.text) && updatedAt == other.updatedAt &&
           deleted == other.deleted;
}

size_t qHash(const DayNote& n, size_t seed) noexcept {
    return hashing::fields(seed, n.id, n.date, n.text, n.updatedAt, n.deleted);
}

}  // namespace tavlin

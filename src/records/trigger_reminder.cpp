/*
 * Converts a trigger reminder to and from a JSON object and defines its equality and hash. The
 * coordinates and radius are optional throughout, and nothing here checks that they suit the
 * event.
 */
#include "records/trigger_reminder.h"

namespace tavlin {

QJsonObject TriggerReminder::toJSON() const {
    ObjectWriter out;
    out.set(QStringLiteral("id"), id);
    out.set(QStringLiteral("item_id"), itemId);
    out.set(QStringLiteral("event"), event);
    out.set(QStringLiteral("place_name"), placeName);
    out.setExplicit(QStringLiteral("lat"), latitude);
    out.setExplicit(QStringLiteral("lon"), longitude);
    out.setExplicit(QStringLiteral("radius_m"), radius);
    out.set(QStringLiteral("updated_at"), updatedAt);
    out.set(QStringLiteral("deleted"), deleted);
    return out.take();
}

TriggerReminder TriggerReminder::fromJSON(const QJsonValue& json, const QStringList& codingPath) {
    const ObjectReader in(json, codingPath);
    TriggerReminder trigger;
    trigger.id = in.entityID(QStringLiteral("id"));
    trigger.itemId = in.entityID(QStringLiteral("item_id"));
    trigger.event = in.enumeration<TriggerEvent>(QStringLiteral("event"));
    trigger.placeName = in.string(QStringLiteral("place_name"));
    // The three place values are read independently, so a latitude without a longitude is kept as
    // it is.
    trigger.latitude = in.optionalNumber(QStringLiteral("lat"));
    trigger.longitude = in.optionalNumber(QStringLiteral("lon"));
    trigger.radius = in.optionalInteger(QStringLiteral("radius_m"));
    trigger.updatedAt = in.instant(QStringLiteral("updated_at"));
    trigger.deleted = in.boolean(QStringLiteral("deleted"));
    return trigger;
}

// Two absent coordinates are equal, an absent one differs from 0.0, and -0.0 equals 0.0.
bool TriggerReminder::operator==(const TriggerReminder& o) const {
    return id == o.id && itemId == o.itemId && event == o.event && sameText(placeName, o.placeName) &&
           latitude == o.latitude && longitude == o.longitude && radius == o.radius && updatedAt == o.updatedAt &&
           deleted == o.deleted;
}

size_t qHash(const TriggerReminder& t, size_t seed) noexcept {
    // Adding 0.0 turns -0.0 into 0.0 and leaves other numbers alone, so coordinates that
    // operator== calls equal give the same hash. An absent value stays absent.
    const auto plus0 = [](const std::optional<double>& v) { return v ? std::optional<double>(*v + 0.0) : v; };
    return hashing::fields(seed, t.id, t.itemId, t.event, t.placeName, plus0(t.latitude), plus0(t.longitude), t.radius,
                           t.updatedAt, t.deleted);
}

}  // namespace tavlin

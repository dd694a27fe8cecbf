/*
 * Builds, serialises, compares and hashes one device's report on an alert. A newly built report
 * derives its id from device, reminder and occurrence, so a repeated report on the same alert gets
 * the same id. JSON writing and reading use the same keys and must change together, as must
 * equality and the hash.
 */
#include "records/alert_ack.h"

#include "records/namespaces.h"

namespace tavlin {

// In the initialiser of `id` the names mean the parameters, not the members of the same name,
// which are not yet set at that point.
AlertAck::AlertAck(const QString& device, const EntityID& itemId, const EntityID& reminderId,
                   const std::optional<OccurrenceStart>& occurrence, std::optional<Instant> fireAt,
                   AlertAckStatus status, const QString& reason, Instant at, Instant updatedAt, bool deleted)
    : id(makeID(device, reminderId, occurrence)),
      device(device),
      itemId(itemId),
      reminderId(reminderId),
      occurrence(occurrence),
      fireAt(fireAt),
      status(status),
      reason(reason),
      at(at),
      updatedAt(updatedAt),
      deleted(deleted) {}

// The item, status and times stay out of the name, so a report whose status changes keeps its id.
EntityID AlertAck::makeID(const QString& device, const EntityID& reminderId,
                          const std::optional<OccurrenceStart>& occurrence) {
    // Without an occurrence the second bar still stands, as in "node|<reminder id>|". Changing
    // this text in any way would give existing alerts new ids.
    const QString name = device + QLatin1Char('|') + reminderId.string() + QLatin1Char('|') +
                         (occurrence ? occurrence->key() : QString());
    return EntityID::nameBased(IdentifierNamespace::alertAck, name);
}

QJsonObject AlertAck::toJSON() const {
    ObjectWriter out;
    out.set(QStringLiteral("id"), id);
    out.set(QStringLiteral("device"), device);
    out.set(QStringLiteral("item_id"), itemId);
    out.set(QStringLiteral("reminder_id"), reminderId);
    out.setExplicit(QStringLiteral("occurrence_start"), occurrence);
    out.setExplicit(QStringLiteral("fire_at"), fireAt);
    out.set(QStringLiteral("status"), status);
    out.set(QStringLiteral("reason"), reason);
    out.set(QStringLiteral("at"), at);
    out.set(QStringLiteral("updated_at"), updatedAt);
    out.set(QStringLiteral("deleted"), deleted);
    return out.take();
}

AlertAck AlertAck::fromJSON(const QJsonValue& json, const QStringList& codingPath) {
    const ObjectReader in(json, codingPath);
    // Starts from the default constructor because the other one would compute the id anew.
    AlertAck ack;
    ack.id = in.entityID(QStringLiteral("id"));
    ack.device = in.string(QStringLiteral("device"));
    ack.itemId = in.entityID(QStringLiteral("item_id"));
    ack.reminderId = in.entityID(QStringLiteral("reminder_id"));
    ack.occurrence = in.optionalOccurrenceStart(QStringLiteral("occurrence_start"));
    ack.fireAt = in.optionalInstant(QStringLiteral("fire_at"));
    ack.status = in.enumeration<AlertAckStatus>(QStringLiteral("status"));
    ack.reason = in.string(QStringLiteral("reason"));
    ack.at = in.instant(QStringLiteral("at"));
    ack.updatedAt = in.instant(QStringLiteral("updated_at"));
    ack.deleted = in.boolean(QStringLiteral("deleted"));
    return ack;
}

// Texts are compared with sameText, the rest with ==. A field added to the record belongs here
// too, or changes to it go unnoticed.
bool AlertAck::operator==(const AlertAck& other) const {
    return id == other.id && sameText(device, other.device) && itemId == other.itemId &&
           reminderId == other.reminderId && occurrence == other.occurrence && fireAt == other.fireAt &&
           status == other.status && sameText(reason, other.reason) && at == other.at && updatedAt == other.updatedAt &&
           deleted == other.deleted;
}

size_t qHash(const AlertAck& a, size_t seed) noexcept {
    // Takes in no field that equality ignores; otherwise equal reports could land in different
    // hash buckets.
    return hashing::fields(seed, a.id, a.device, a.itemId, a.reminderId, a.occurrence, a.fireAt, a.status, a.reason,
                           a.at, a.updatedAt, a.deleted);
}

}  // namespace tavlin

/*
 * Converts alert statuses to and from JSON, compares them and reduces a set of them to digests.
 * Both readers go through readStatus and part ways only on an occurrence text that is no key:
 * fromJSON throws, fromStoredRow gives no value. sameContent, contentOf and qHash each list the
 * fields by hand, so a new field belongs in all three, or equality and hashes drift apart.
 */
#include "records/reminder_alert_status.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

namespace tavlin {
namespace {

// Keeps unreadable apart from absent, since both leave the optional occurrence empty.
enum class OccurrenceReading { absent, present, unreadable };

// "occurrence_start": missing, null or "" is no occurrence; other text must be a key.
OccurrenceReading readOccurrence(const ObjectReader& in, std::optional<OccurrenceStart>& occurrence) {
    const QString key = QStringLiteral("occurrence_start");
    // Cleared first, so the early returns below cannot leave an earlier value in the caller's
    // optional.
    occurrence.reset();
    if (in.isAbsent(key)) return OccurrenceReading::absent;
    const QString text = in.string(key);
    if (text.isEmpty()) return OccurrenceReading::absent;
    occurrence = OccurrenceStart::fromKey(text);
    return occurrence ? OccurrenceReading::present : OccurrenceReading::unreadable;
}

// Reports a bad occurrence through the flag and leaves the decision to the caller. The status then
// looks just like one without an occurrence, so the flag must be tested before the status is used.
ReminderAlertStatus readStatus(const ObjectReader& in, bool& unreadableOccurrence) {
    ReminderAlertStatus status;
    status.reminderId = in.entityID(QStringLiteral("reminder_id"));
    status.itemId = in.entityID(QStringLiteral("item_id"));
    unreadableOccurrence = readOccurrence(in, status.occurrence) == OccurrenceReading::unreadable;
    status.deviceId = in.string(QStringLiteral("device_id"));
    status.channel = in.string(QStringLiteral("channel"));
    status.fireAt = in.optionalInstant(QStringLiteral("fire_at"));
    if (const auto signal = in.optionalString(QStringLiteral("signal_id")))
        status.signalId = EntityID::fromString(*signal);
    status.state = in.enumeration<AlertState>(QStringLiteral("status"));
    status.reason = in.string(QStringLiteral("reason"));
    status.updatedAt = in.instant(QStringLiteral("updated_at"));
    return status;
}

}  // namespace

bool isProblem(AlertState state) {
    return state == AlertState::noPermission || state == AlertState::limit || state == AlertState::failed;
}

// Converts by way of the text, so the two enums need not share numeric values, but their texts
// must agree: dayOff becomes "day_off", then the acknowledgement case of that text.
std::optional<AlertAckStatus> toAckStatus(AlertState state) {
    if (state == AlertState::fired) return std::nullopt;
    return fromText<AlertAckStatus>(toText(state));
}

QString ReminderAlertStatus::id() const {
    return reminderId.string() + QLatin1Char('|') + (occurrence ? occurrence->key() : QString());
}

QJsonObject ReminderAlertStatus::toJSON() const {
    ObjectWriter out;
    out.set(QStringLiteral("reminder_id"), reminderId);
    out.set(QStringLiteral("item_id"), itemId);
    out.set(QStringLiteral("occurrence_start"), occurrence ? occurrence->key() : QString());
    out.set(QStringLiteral("device_id"), deviceId);
    out.set(QStringLiteral("channel"), channel);
    out.setExplicit(QStringLiteral("fire_at"), fireAt);
    out.setExplicit(QStringLiteral("signal_id"), signalId);
    out.set(QStringLiteral("status"), state);
    out.set(QStringLiteral("reason"), reason);
    out.set(QStringLiteral("updated_at"), updatedAt);
    return out.take();
}

ReminderAlertStatus ReminderAlertStatus::fromJSON(const QJsonValue& json, const QStringList& codingPath) {
    const ObjectReader in(json, codingPath);
    bool unreadable = false;
    ReminderAlertStatus status = readStatus(in, unreadable);
    if (unreadable)
        throw DecodingError::dataCorrupted(
            codingPath + QStringList{QStringLiteral("occurrence_start")},
            QStringLiteral("Invalid occurrence start: ") + in.string(QStringLiteral("occurrence_start")));
    return status;
}

std::optional<ReminderAlertStatus> ReminderAlertStatus::fromStoredRow(const QJsonValue& json,
                                                                      const QStringList& codingPath) {
    const ObjectReader in(json, codingPath);
    bool unreadable = false;
    ReminderAlertStatus status = readStatus(in, unreadable);
    if (unreadable) return std::nullopt;
    return status;
}

// Texts go through sameText, so canonically equivalent spellings, such as é as one character or as
// e with a combining accent, are no difference.
bool ReminderAlertStatus::sameContent(const ReminderAlertStatus& other) const {
    return reminderId == other.reminderId && itemId == other.itemId && occurrence == other.occurrence &&
           sameText(deviceId, other.deviceId) && sameText(channel, other.channel) && fireAt == other.fireAt &&
           signalId == other.signalId && state == other.state && sameText(reason, other.reason);
}

bool ReminderAlertStatus::operator==(const ReminderAlertStatus& other) const {
    return sameContent(other) && updatedAt == other.updatedAt;
}

// The seed is fixed so that separately built digests can be compared. updatedAt stays out, as in
// sameContent: a row rewritten with just a new time keeps its hash.
size_t AlertStatusDigests::contentOf(const ReminderAlertStatus& s) {
    return hashing::fields(0x9e3779b97f4a7c15ull, s.reminderId, s.itemId, s.occurrence, s.deviceId, s.channel, s.fireAt,
                           s.signalId, s.state, s.reason);
}

// Sorts indexes, not the statuses themselves. With keys B, A, A at 0, 1, 2 the order becomes 1, 2,
// 0; index 2 repeats the key before it and is skipped, so the rows come from 1 and 0.
AlertStatusDigests AlertStatusDigests::of(const std::vector<ReminderAlertStatus>& statuses) {
    std::vector<uint32_t> order(statuses.size());
    for (uint32_t n = 0; n < order.size(); ++n) order[n] = n;
    // An empty occurrence orders before any present one of the same reminder.
    const auto key = [&statuses](uint32_t n) { return std::tie(statuses[n].reminderId, statuses[n].occurrence); };
    // Has to be stable: equal keys keep their input order, which makes the first status given the
    // one that survives the loop below.
    std::stable_sort(order.begin(), order.end(), [&key](uint32_t a, uint32_t b) { return key(a) < key(b); });
    AlertStatusDigests digests;
    digests.rows_.reserve(statuses.size());
    for (size_t n = 0; n < order.size(); ++n) {
        if (n > 0 && key(order[n - 1]) == key(order[n])) continue;
        const ReminderAlertStatus& status = statuses[order[n]];
        digests.rows_.push_back(Row{status.reminderId, status.occurrence, contentOf(status)});
    }
    return digests;
}

size_t qHash(const ReminderAlertStatus& s, size_t seed) noexcept {
    return hashing::fields(seed, s.reminderId, s.itemId, s.occurrence, s.deviceId, s.channel, s.fireAt, s.signalId,
                           s.state, s.reason, s.updatedAt);
}

}  // namespace tavlin

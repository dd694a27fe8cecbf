/*
 * Joins a signal's fields into one text and hashes it under a shared namespace, so equal inputs
 * give equal identifiers without any stored state.
 */
#include "alerts/signal_id.h"

#include <cmath>

#include "records/enum_text.h"
#include "records/namespaces.h"

namespace tavlin::SignalID {

EntityID signalNamespace() {
    return IdentifierNamespace::signal;
}

EntityID uuidV5(const QString& name, const EntityID& nameSpace) {
    return EntityID::nameBased(nameSpace, name);
}

QString wholeSeconds(Instant instant) {
    // Flooring before the cast keeps -0.5 at -1; the cast alone would give 0, the same as 0.5.
    return QString::number(static_cast<int64_t>(std::floor(instant.unixSeconds())));
}

QString timingKey(const ItemTiming& timing) {
    if (const auto* day = timing.asAllDay()) return QStringLiteral("day:") + day->date.toString();
    if (const auto* at = timing.asAt())
        return QStringLiteral("at:") + wholeSeconds(at->instant) + QLatin1Char('@') + at->timeZone;
    return QStringLiteral("none");
}

EntityID reminder(const EntityID& reminderId, Instant fireDate, SignalChannel channel, ReminderLevel level,
                  const QString& title, const ItemTiming& timing, const QString& displayZone, int64_t snoozeMinutes,
                  const std::optional<OccurrenceStart>& occurrence) {
    const QChar bar = QLatin1Char('|');
    // The title comes after the fixed fields, so a bar typed in it cannot shift them. Planning
    // passes 0 snooze minutes for notifications, so a changed snooze setting renames only alarms.
    QString name = QStringLiteral("reminder") + bar + reminderId.string() + bar + wholeSeconds(fireDate) + bar +
                   toText(channel) + bar + toText(level) + bar + QString::number(snoozeMinutes) + bar +
                   timingKey(timing) + bar + displayZone + bar + title;
    if (occurrence) name += QStringLiteral("|occ:") + occurrence->key();
    return uuidV5(name, signalNamespace());
}

EntityID inboxReview(ClockTime time) {
    // No date enters the name: one identifier serves every day until the time changes.
    return uuidV5(QStringLiteral("inbox_review|daily|") + time.toString(), signalNamespace());
}

}  // namespace tavlin::SignalID

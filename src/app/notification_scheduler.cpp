/*
 * Connects the reminder signals to the notification centre. A planned signal becomes a request
 * whose identifier is the prefix plus the signal's id, and listing and cancelling read that id
 * back from the centre's pending requests. Permission is checked separately by authorize(), which
 * schedule() does not call; schedule() only translates the centre's errors into SchedulerError.
 */
#include "app/notification_scheduler.h"

#include <QDateTime>

#include <cmath>

#include "app/localized.h"

namespace tavlin {
namespace {

// Gives no id for an identifier with another prefix or for a remainder that does not parse as an
// EntityID; callers treat both as requests that are not theirs.
std::optional<EntityID> signalId(const QString& identifier) {
    if (!identifier.startsWith(NotificationScheduler::prefix)) return std::nullopt;
    return EntityID::fromString(QStringView(identifier).mid(NotificationScheduler::prefix.size()));
}

QDateTime dateTime(Instant at) {
    // Floors to whole seconds, toward the past even before 1970: 10.9 s becomes 10000 ms, and -0.5
    // s becomes -1000 ms.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(at.unixSeconds())) * 1000, Qt::UTC);
}

}  // namespace

// The centre and the settings are kept by reference, so both must outlive the scheduler.
NotificationScheduler::NotificationScheduler(NotificationCentre& centre, QSettings& defaults,
                                             std::function<Calendar()> calendar, WhenText when)
    : centre_(centre), defaults_(defaults), calendar_(std::move(calendar)), when_(std::move(when)) {}

QCoro::Task<PermissionState> NotificationScheduler::authorization() {
    switch (centre_.authorizationStatus()) {
        case NotificationCentre::Authorization::notDetermined:
            co_return PermissionState::notDetermined;
        case NotificationCentre::Authorization::denied:
            co_return PermissionState::denied;
        case NotificationCentre::Authorization::authorized:
            break;
    }
    co_return PermissionState::allowed;
}

QCoro::Task<void> NotificationScheduler::authorize() {
    const PermissionState state = co_await authorization();
    if (state == PermissionState::allowed) co_return;
    if (state == PermissionState::denied) throw SchedulerError::noPermission();
    // A key that was never written reads as false, so the person is not asked until something has
    // set it.
    if (!defaults_.value(ReminderEngine::mayAskKey).toBool()) throw SchedulerError::noPermission();
    bool granted = false;
    // The error text is kept apart from granted, which is still false after an exception; testing
    // it first keeps a failure to ask from being reported as a refusal.
    std::optional<QString> failure;
    try {
        granted = co_await centre_.requestAuthorization();
    } catch (const NotificationError& error) {
        failure = error.message();
    }
    if (failure) throw SchedulerError::failed(*failure);
    if (!granted) throw SchedulerError::noPermission();
}

QCoro::Task<std::vector<ScheduledSignal>> NotificationScheduler::currentSignals() {
    std::vector<ScheduledSignal> out;
    for (const auto& pending : centre_.pendingRequests()) {
        const auto id = signalId(pending.request.identifier);
        if (!id) continue;
        std::optional<Instant> next;
        // The division is done in double to keep fractions of a second: 1500 ms becomes 1.5.
        // Without a fire date the signal is still listed, with no next instant.
        if (pending.nextFireDate)
            next = Instant::fromUnixSeconds(static_cast<double>(pending.nextFireDate->toMSecsSinceEpoch()) / 1000);
        out.push_back(ScheduledSignal{*id, next, false});
    }
    co_return out;
}

QCoro::Task<void> NotificationScheduler::schedule(PlannedSignal signal) {
    try {
        centre_.add(request(signal));
    } catch (const NotificationError& error) {
        if (error.kind() == NotificationError::Case::notAllowed) throw SchedulerError::noPermission();
        throw SchedulerError::failed(error.message());
    }
    co_return;
}

QCoro::Task<void> NotificationScheduler::cancel(EntityID id) {
    // Identifiers are collected from the listing rather than rebuilt from the id, so another
    // spelling that parses to the same id is removed too. Foreign identifiers yield nullopt, which
    // never equals an id.
    QStringList identifiers;
    for (const auto& pending : centre_.pendingRequests())
        if (signalId(pending.request.identifier) == id) identifiers << pending.request.identifier;
    if (!identifiers.isEmpty()) centre_.removePending(identifiers);
    co_return;
}

NotificationRequest NotificationScheduler::request(const PlannedSignal& signal) const {
    NotificationTrigger trigger;
    // A schedule without a one-time instant is taken as daily, so asDaily() is dereferenced only
    // in the else branch. The calendar is fetched anew for each one-time request, which picks up
    // the zone in force at that moment.
    if (const auto* at = signal.schedule.asOnce())
        trigger = NotificationTrigger::once(dateTime(*at), calendar_().timeZoneIdentifier());
    else
        trigger = NotificationTrigger::daily(static_cast<int>(signal.schedule.asDaily()->hour()),
                                             static_cast<int>(signal.schedule.asDaily()->minute()));
    return NotificationRequest{prefix + signal.id.string(), content(signal, when_), trigger};
}

NotificationContent NotificationScheduler::content(const PlannedSignal& signal, const WhenText& when) {
    NotificationContent content;
    content.sound = true;
    if (const auto* reminder = signal.source.asReminder()) {
        content.title = reminder->itemTitle.isEmpty() ? localized("Напоминание") : reminder->itemTitle;
        QStringList parts;
        if (signal.level == ReminderLevel::alarm) parts << localized("Важно");
        // The formatter is optional, and calling an empty std::function would throw. With the
        // level mark and a timing text the body is "Важно · <text>"; with one part there is no
        // separator, and with none the body is empty.
        if (when)
            if (const auto text = when(reminder->itemTiming)) parts << *text;
        content.body = parts.join(QStringLiteral(" · "));
        content.threadIdentifier = reminder->itemId.string();
        content.userInfo = {{"item_id", reminder->itemId.string()}};
    } else {
        // Any source other than a reminder gets the inbox review text, with a fixed thread
        // identifier and a route instead of an item id.
        content.title = localized("Пора разобрать входящие");
        content.body = localized("Решите, что делать с записями за день");
        content.threadIdentifier = QStringLiteral("inbox_review");
        content.userInfo = {{"route", "inbox_review"}};
    }
    return content;
}

}  // namespace tavlin

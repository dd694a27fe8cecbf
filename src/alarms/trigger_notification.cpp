/*
 * Puts triggers into one line of text and posts notifications for the active triggers of an event
 * that has just happened. The delivery filters the list, builds a request from a new identifier
 * and the content, hands it to the notification centre and sorts errors by kind into its result.
 * The text function serves callers that bring a language code as well as those that rely on the
 * shared language state.
 */
#include "alarms/trigger_notification.h"

#include "app/language_state.h"
#include "app/localized.h"

#include <QDateTime>
#include <QUuid>

namespace tavlin {

namespace TriggerText {

QString event(const TriggerReminder& trigger, const QString& code) {
    switch (trigger.event) {
        case TriggerEvent::arrive:
            return localizedIn(code, "Когда приду: %1").arg(trigger.placeName);
        case TriggerEvent::leave:
            return localizedIn(code, "Когда уйду: %1").arg(trigger.placeName);
        case TriggerEvent::carplayConnect:
            return localizedIn(code, "При подключении к CarPlay");
        case TriggerEvent::carplayDisconnect:
            return localizedIn(code, "При отключении от CarPlay");
    }
    // Reached only by a value outside the four enumerators; without a default label the compiler
    // can warn when a new event is not handled.
    return {};
}

QString event(const TriggerReminder& trigger) {
    return event(trigger, LanguageState::shared().code());
}

}  // namespace TriggerText

namespace TriggerNotification {

QString identifier(const TriggerReminder& trigger) {
    // The new UUID keeps two postings of the same trigger apart, so each connection of the car has
    // its own request.
    return identifierPrefix + trigger.id.toString().toLower() + u'.' +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

NotificationContent content(const ActiveTrigger& active, const QString& code) {
    NotificationContent content;
    content.title = active.item.title;
    content.body = TriggerText::event(active.trigger, code);
    content.sound = true;
    const QString itemId = active.item.id.toString().toLower();
    content.threadIdentifier = itemId;
    content.userInfo = QJsonObject{{QStringLiteral("item_id"), itemId}};
    return content;
}

Delivery deliver(TriggerEvent event, const std::vector<ActiveTrigger>& active, NotificationCentre& centre, Instant now,
                 const QString& code) {
    Delivery delivery;
    // One instant serves the whole batch. The date is in UTC because the trigger below names that
    // zone, and the two must agree.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(now.unixSeconds() * 1000), Qt::UTC);
    for (const ActiveTrigger& one : active) {
        if (one.trigger.event != event) continue;
        // Counted before the attempt, so refused and failed additions are included: three matching
        // triggers with one refusal give matched 3 and refused 1.
        ++delivery.matched;
        NotificationRequest request{identifier(one.trigger), content(one, code),
                                    NotificationTrigger::once(at, QStringLiteral("UTC"))};
        try {
            centre.add(request);
        } catch (const NotificationError& error) {
            if (error.kind() == NotificationError::Case::notAllowed)
                ++delivery.refused;
            else
                delivery.failures << error.message();
        } catch (const std::exception& error) {
            delivery.failures << QString::fromUtf8(error.what());
        }
    }
    return delivery;
}

}  // namespace TriggerNotification

}  // namespace tavlin

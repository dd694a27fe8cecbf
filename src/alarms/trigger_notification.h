#pragma once

#include "platform/notification_centre.h"
#include "records/instant.h"
#include "records/trigger_reminder.h"
#include "store/place_triggers.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace tavlin {

// The one-line description of a trigger: the notification body and the text of its row.
namespace TriggerText {
QString event(const TriggerReminder& trigger, const QString& languageCode);
QString event(const TriggerReminder& trigger);
}  // namespace TriggerText

// The notifications of car-connection triggers, posted at once when the car connects or disconnects.
namespace TriggerNotification {

inline const QString identifierPrefix = QStringLiteral("tavlin.carplay.");

// "tavlin.carplay.<trigger id, lowercase>.<fresh UUID, uppercase>".
QString identifier(const TriggerReminder& trigger);
// Title: the item's title as stored; body: the trigger's text; the default sound; grouped by the item.
NotificationContent content(const ActiveTrigger& active, const QString& languageCode);

struct Delivery {
    int64_t matched = 0;   // active triggers of the event
    int64_t refused = 0;   // additions refused because the person does not let Velmora notify
    QStringList failures;  // the errors of additions that failed otherwise, in order
    bool operator==(const Delivery&) const = default;
};

// Posts one notification per active trigger of `event`, in the list's order, each a request of its own that
// fires at `now`. A failed addition does not stop the others; it is counted (refused) or listed in the result.
Delivery deliver(TriggerEvent event, const std::vector<ActiveTrigger>& active, NotificationCentre& centre, Instant now,
                 const QString& languageCode);

}  // namespace TriggerNotification

}  // namespace tavlin

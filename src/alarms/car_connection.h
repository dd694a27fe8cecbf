#pragma once

#include "app/app_command.h"
#include "records/instant.h"
#include "records/trigger_reminder.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace tavlin {

class AppModel;
class NotificationCentre;

// `velmora car connect` and `velmora car disconnect`: run by the person's own automation when the car
// connects or disconnects, they post at once one notification for every open entry that waits for that event.
namespace CarConnection {

// "connect" and "disconnect"; none for anything else.
std::optional<TriggerEvent> eventOf(const QString& text);

// Reads the active triggers and posts their notifications. Answers 0 with no text when every notification was
// added, and 0 with a line in the interface language when notifications are turned off for Velmora (nothing
// will show); 1 with a "Tavlin error: " line per failure when the store is missing or unreadable, or when an
// addition failed otherwise (the other notifications are still posted).
QCoro::Task<CommandAnswer> deliver(AppModel* model, NotificationCentre* centre, TriggerEvent event, Instant now);

}  // namespace CarConnection

}  // namespace tavlin

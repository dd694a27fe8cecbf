#pragma once

#include "records/instant.h"

#include <functional>

class QWidget;

namespace tavlin {

class AppModel;
class EntityID;
struct TriggerReminder;

// Plugs this folder into the screens below it: the reminders section of the item editor (with the trigger
// rows, the place picker and the car help), the alarm banners of the today screen and the undelivered-alarms bar
// of the calendar. `clock` gives the
// current instant (the system's in the application).
void provideAlarmSections(std::function<Instant()> clock = {});

// Opens the place picker for an item (a saved one without a handler). The geocoder is the configured one
// ("VelmoraGeocoderURL"), none by default; the map draws tiles from the configured tile server
// ("VelmoraMapTileURL", an address holding {z}, {x} and {y}), none by default.
void openPlacePicker(AppModel* model, const EntityID& itemId, std::function<void(const TriggerReminder&)> onPick,
                     QWidget* parent);

}  // namespace tavlin

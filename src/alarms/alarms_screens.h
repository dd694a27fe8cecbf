#pragma once

#include "records/instant.h"

#include <functional>
#include <memory>

class QSettings;
class QWidget;

namespace tavlin {

class AppModel;
class Configuration;
class EntityID;
class Geocoder;
class MapTiles;
struct TriggerReminder;

// The place services the configuration names: the geocoder of "VelmoraGeocoderURL" (an http or https address)
// and the map tiles of "VelmoraMapTileURL" (an address holding {z}, {x} and {y}); none of either by default.
class ConfiguredPlaces {
public:
    explicit ConfiguredPlaces(const Configuration& configuration);
    ~ConfiguredPlaces();
    Geocoder* geocoder() const { return geocoder_.get(); }
    MapTiles* tiles() const { return tiles_.get(); }

private:
    std::unique_ptr<Geocoder> geocoder_;
    std::unique_ptr<MapTiles> tiles_;
};

// What the alarm screens take from the application. Each must outlive every screen.
struct AlarmScreenServices {
    QSettings* defaults = nullptr;   // this device's settings (the car help's flag); required
    Geocoder* geocoder = nullptr;    // the place picker's search (none: no search)
    MapTiles* tiles = nullptr;       // the place picker's map tiles (none: a map without tiles)
    std::function<Instant()> clock;  // the current instant (none: the system's)
};

// Plugs this folder into the screens below it: the reminders section of the item editor (with the trigger
// rows, the place picker and the car help), the alarm banners of the today screen and the undelivered-alarms bar
// of the calendar.
void provideAlarmSections(AlarmScreenServices services);

// Opens the place picker for an item (a saved one without a handler), with the provided geocoder and tiles.
void openPlacePicker(AppModel* model, const EntityID& itemId, std::function<void(const TriggerReminder&)> onPick,
                     QWidget* parent);

}  // namespace tavlin

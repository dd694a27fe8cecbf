#pragma once

class QSettings;

namespace tavlin {

class Geocoder;
class MapTiles;
class ScreenRegistry;

// What the screens take from the application; each must outlive every window.
struct ScreenServices {
    QSettings* defaults = nullptr;  // this device's settings; required
    Geocoder* geocoder = nullptr;   // the place search (none: no search)
    MapTiles* tiles = nullptr;      // the map's tiles (none: a map without tiles)
};

// Registers the widgets of every screen folder built into the application with the registry, before any
// window reads it.
void installScreens(ScreenRegistry& registry, const ScreenServices& services);

}  // namespace tavlin

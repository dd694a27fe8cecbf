#pragma once

#include <QDBusConnection>

#include <chrono>

namespace tavlin {

// Qt's accessibility bridge reads the desktop's accessibility status (the org.a11y.Bus service on the session bus)
// with blocking calls on the GUI thread when the first widget is made, each waiting up to D-Bus's 25 s time-out: a
// service that owns its name and does not answer would hold the window, and an alarm due at the start, for nearly a
// minute. So the service is asked here first, within `bound`; when it does not answer in time, the bridge is sent to
// no bus for this run (accessibility could not have worked on it either), and the log says so. Called once the
// application object exists and before any widget is made. Returns whether the bridge was sent away.
bool keepAccessibilityFromHanging(QDBusConnection bus, std::chrono::milliseconds bound = std::chrono::seconds(5));

}  // namespace tavlin

#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace tavlin::testsupport {

// The environment of a window manager started on `display` for a test or a benchmark: a home and folders of its
// own under `home`, so that nothing of the person's configuration or session is read or written, and no session bus.
inline QProcessEnvironment windowManagerEnvironment(const QString& display, const QString& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("HOME"), home);
    for (const char* folder : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        environment.insert(QLatin1String(folder), home + QLatin1Char('/') + QLatin1String(folder));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return environment;
}

}  // namespace tavlin::testsupport

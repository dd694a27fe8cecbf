#pragma once

#include <QSettings>
#include <QString>

namespace tavlin {

// Starting the application when the person logs in: an XDG autostart entry, written once per installation.
namespace LaunchAtLogin {

inline const QString askedKey = QStringLiteral("tavlin.launchAtLogin.asked");

// The autostart folder of the user ($XDG_CONFIG_HOME/autostart).
QString autostartFolder();
// The desktop entry that starts `program` (quoted for the Exec key).
QByteArray entry(const QString& program);
// When `askedKey` is not yet true: sets it first, then writes "velmora.desktop" into `folder`. A failed write
// is not retried, and an entry the person removed later is not written again.
void enable(QSettings& defaults, const QString& folder, const QString& program);

}  // namespace LaunchAtLogin

}  // namespace tavlin

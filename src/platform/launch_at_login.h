#pragma once

#include <QSettings>
#include <QString>

#include <optional>

namespace tavlin {

// Starting the application when the person logs in: an XDG autostart entry, written once per installation and
// kept naming the program that starts.
namespace LaunchAtLogin {

inline const QString askedKey = QStringLiteral("tavlin.launchAtLogin.asked");

// The autostart folder of the user ($XDG_CONFIG_HOME/autostart).
QString autostartFolder();
// The desktop entry that starts `program` (quoted for the Exec key).
QByteArray entry(const QString& program);
// When `askedKey` is not yet true: sets it first, then writes "velmora.desktop" with mode 0600 into `folder`,
// made with mode 0700 (as is any missing folder above it) when missing. An existing folder that is not this
// user's or that the group or others may write to is refused: another user could rewrite the entry's Exec
// line, which runs at the next login. Returns why nothing was written (a refused folder or a failed write);
// none when the entry was written or had been asked for before. A failure is not retried, and an entry the
// person removed later is not written again. Asked before, an entry of ours that starts another program (an
// earlier build, the program before an installation) is rewritten to start `program`; one the person changed
// in any way, a link or anything but a regular file is left as it is.
std::optional<QString> enable(QSettings& defaults, const QString& folder, const QString& program);

}  // namespace LaunchAtLogin

}  // namespace tavlin

#include "platform/launch_at_login.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

namespace tavlin {

namespace LaunchAtLogin {

QString autostartFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QByteArray entry(const QString& program) {
    // The Exec key's quoting: the path in double quotes, with the four reserved characters escaped.
    QString quoted = program;
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'"', QStringLiteral("\\\""));
    quoted.replace(u'`', QStringLiteral("\\`"));
    quoted.replace(u'$', QStringLiteral("\\$"));
    quoted.replace(u'%', QStringLiteral("%%"));
    // A backslash in a desktop-file string value is itself escaped.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.remove(u'\n');
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=Velmora\nExec=\"%1\"\nX-GNOME-Autostart-enabled=true\n"
                          "NoDisplay=true\n")
        .arg(quoted)
        .toUtf8();
}

void enable(QSettings& defaults, const QString& folder, const QString& program) {
    if (defaults.value(askedKey).toBool()) return;
    defaults.setValue(askedKey, true);
    defaults.sync();
    if (!QDir().mkpath(folder)) return;
    QSaveFile file(QDir(folder).filePath(QStringLiteral("velmora.desktop")));
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(entry(program));
    file.commit();  // a failure is dropped: the flag stays set
}

}  // namespace LaunchAtLogin

}  // namespace tavlin

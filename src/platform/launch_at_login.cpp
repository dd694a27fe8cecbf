#include "platform/launch_at_login.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace tavlin {

namespace LaunchAtLogin {

namespace {

QString systemError(const QString& path) {
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
}

// Makes `folder` with mode 0700 when missing, with any missing folder above it; an existing one is accepted
// only as a folder of this user no one else may write to. The reason when it is refused or cannot be made.
std::optional<QString> prepareFolder(const QString& folder) {
    const QByteArray native = QFile::encodeName(folder);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0) {
        if (errno != ENOENT) return systemError(folder);
        const QString above = QFileInfo(folder).path();
        if (above != folder)
            if (const auto refused = prepareFolder(above)) return refused;
        if (::mkdir(native.constData(), 0700) == 0) ::chmod(native.constData(), 0700);  // whatever the umask
        else if (errno != EEXIST) return systemError(folder);
        if (::stat(native.constData(), &info) != 0) return systemError(folder);
    }
    if (!S_ISDIR(info.st_mode)) return QStringLiteral("%1 is not a folder").arg(folder);
    if (info.st_uid != ::geteuid()) return QStringLiteral("%1 belongs to another user").arg(folder);
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("%1 may be written by other users (make it writable by its owner only)").arg(folder);
    return std::nullopt;
}

}  // namespace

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

std::optional<QString> enable(QSettings& defaults, const QString& folder, const QString& program) {
    if (defaults.value(askedKey).toBool()) return std::nullopt;
    defaults.setValue(askedKey, true);
    defaults.sync();
    if (const auto refused = prepareFolder(folder))
        return QStringLiteral("the autostart entry was not written: %1").arg(*refused);
    QSaveFile file(QDir(folder).filePath(QStringLiteral("velmora.desktop")));
    // The mode is set on the new file before its content is written and it takes the entry's name.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(entry(program)) < 0 || !file.commit())
        return QStringLiteral("the autostart entry was not written: %1").arg(file.errorString());
    return std::nullopt;
}

}  // namespace LaunchAtLogin

}  // namespace tavlin

#include "platform/launch_at_login.h"

#include "platform/regular_file.h"
#include "platform/settings_file.h"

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
        if (::mkdir(native.constData(), 0700) == 0)
            ::chmod(native.constData(), 0700);  // whatever the umask
        else if (errno != EEXIST)
            return systemError(folder);
        if (::stat(native.constData(), &info) != 0) return systemError(folder);
    }
    if (!S_ISDIR(info.st_mode)) return QStringLiteral("%1 is not a folder").arg(folder);
    if (info.st_uid != ::geteuid()) return QStringLiteral("%1 belongs to another user").arg(folder);
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("%1 may be written by other users (make it writable by its owner only)").arg(folder);
    return std::nullopt;
}

// Writes the entry that starts `program` at `path`; why not (`failure` with the reason) when it could not.
std::optional<QString> write(const QString& path, const QString& program, const QString& failure) {
    QSaveFile file(path);
    // The mode is set on the new file before its content is written and it takes the entry's name.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(entry(program)) < 0 || !file.commit())
        return failure.arg(file.errorString());
    return std::nullopt;
}

// Whether `text` is an entry this program wrote, for whatever program: every line but Exec as `entry` writes it,
// and Exec a quoted program alone. Anything the person changed makes it theirs.
bool isOurs(const QByteArray& text, const QString& program) {
    const QByteArray written = entry(program);
    const qsizetype writtenExec = written.indexOf("\nExec=\"");
    const qsizetype exec = text.indexOf("\nExec=\"");
    if (writtenExec < 0 || exec < 0) return false;
    const qsizetype writtenEnd = written.indexOf('\n', writtenExec + 1);
    const qsizetype end = text.indexOf('\n', exec + 1);
    if (end < 0 || text[end - 1] != '"' || end - 1 <= exec + 7) return false;
    const QByteArrayView quoted = QByteArrayView(text).sliced(exec + 7, end - 1 - (exec + 7));
    // Inside the quotes only escaped quotes: the line holds one program and no arguments.
    for (qsizetype i = 0; i < quoted.size(); ++i)
        if (quoted[i] == '"' && (i == 0 || quoted[i - 1] != '\\')) return false;
    return text.left(exec) == written.left(writtenExec) && text.mid(end) == written.mid(writtenEnd);
}

// Rewrites the entry in `folder` when it is ours and starts another program than `program`; an entry the person
// changed, a link or anything but a regular file is left as it is.
std::optional<QString> follow(const QString& folder, const QString& program) {
    const QString path = QDir(folder).filePath(QStringLiteral("velmora.desktop"));
    // An entry of ours is a few lines: a larger file is not ours, and is not read.
    const std::optional<QByteArray> text =
        RegularFile::read(path, RegularFile::Links::refuse, static_cast<RegularFile::Found*>(nullptr), 64 * 1024);
    if (!text || *text == entry(program) || !isOurs(*text, program)) return std::nullopt;
    if (const auto refused = prepareFolder(folder))
        return QStringLiteral("the autostart entry was not updated: %1").arg(*refused);
    return write(path, program, QStringLiteral("the autostart entry was not updated: %1"));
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
    return QStringLiteral(
               "[Desktop Entry]\nType=Application\nName=Velmora\nExec=\"%1\"\nX-GNOME-Autostart-enabled=true\n"
               "NoDisplay=true\n")
        .arg(quoted)
        .toUtf8();
}

std::optional<QString> enable(QSettings& defaults, const QString& folder, const QString& program) {
    if (defaults.value(askedKey).toBool()) return follow(folder, program);
    defaults.setValue(askedKey, true);
    Settings::save(defaults);
    if (const auto refused = prepareFolder(folder))
        return QStringLiteral("the autostart entry was not written: %1").arg(*refused);
    return write(QDir(folder).filePath(QStringLiteral("velmora.desktop")), program,
                 QStringLiteral("the autostart entry was not written: %1"));
}

}  // namespace LaunchAtLogin

}  // namespace tavlin

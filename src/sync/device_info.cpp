#include "sync/device_info.h"

#include "platform/regular_file.h"

#include <QSysInfo>

namespace tavlin {

namespace {

// The value of KEY=VALUE in an environment-style file, its quotes and backslash escapes removed.
// Only a regular file of at most a few lines is read, opened so that a FIFO there never holds the caller.
QString shellValue(const QString& path, const QString& key) {
    const std::optional<QByteArray> bytes = RegularFile::read(
        path, RegularFile::Links::follow, static_cast<RegularFile::Found*>(nullptr), DeviceInfo::machineInfoSizeLimit);
    if (!bytes) return {};
    const QString prefix = key + QLatin1Char('=');
    for (const QByteArray& raw : bytes->split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!line.startsWith(prefix)) continue;
        QString value = line.mid(prefix.size());
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        QString out;
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) ++i;
            out += value[i];
        }
        return out.trimmed();
    }
    return {};
}

}  // namespace

DeviceInfo DeviceInfo::current(const QString& machineInfoPath) {
    QString name = shellValue(machineInfoPath, QStringLiteral("PRETTY_HOSTNAME"));
    if (name.isEmpty()) name = QSysInfo::machineHostName();
    if (name.isEmpty()) name = QStringLiteral("Linux");
    return DeviceInfo{QStringLiteral("linux"), name};
}

}  // namespace tavlin

#include "sync/device_info.h"

#include <QFile>
#include <QSysInfo>

namespace tavlin {

namespace {

// The value of KEY=VALUE in an environment-style file, its quotes and backslash escapes removed.
QString shellValue(const QString& path, const QString& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    const QString prefix = key + QLatin1Char('=');
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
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

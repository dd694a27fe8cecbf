#include "store/shared_container.h"

#include "store/data_folder_privacy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace tavlin {

namespace {

QMutex bundleLock;
AppBundle& mainBundle() {
    static AppBundle bundle;
    return bundle;
}

bool isHorizontalBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') ||
           (c.category() == QChar::Separator_Space);
}

QString configHome() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }

// Every settings file of this device lives in one folder of the config home.
QString settingsFolder() { return QDir(configHome()).filePath(QStringLiteral("velmora")); }

}  // namespace

AppBundle AppBundle::main() {
    QMutexLocker locker(&bundleLock);
    return mainBundle();
}

void AppBundle::setMain(AppBundle bundle) {
    QMutexLocker locker(&bundleLock);
    mainBundle() = std::move(bundle);
}

namespace SharedContainer {

std::optional<QString> groupIdentifier(const AppBundle& bundle) {
    const QVariant value = bundle.info.value(QString::fromLatin1(infoPlistKey));
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    const QString text = value.toString();
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isHorizontalBlank(text[start])) ++start;
    while (end > start && isHorizontalBlank(text[end - 1])) --end;
    const QString trimmed = text.mid(start, end - start);
    if (trimmed.isEmpty() || trimmed.contains(QLatin1String("$("))) return std::nullopt;
    return trimmed;
}

std::optional<QString> groupContainerURL(const AppBundle& bundle) {
    const auto identifier = groupIdentifier(bundle);
    if (!identifier) return std::nullopt;
    // The identifier comes from a file the user can edit: one that could not name a folder declares no group.
    if (identifier->contains(QLatin1Char('/')) || identifier->contains(QChar(0)) ||
        *identifier == QLatin1String(".") || *identifier == QLatin1String("..")) {
        return std::nullopt;
    }
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty()) return std::nullopt;
    return QDir(dataHome).filePath(QString::fromLatin1(containerFolderName));
}

std::optional<QString> groupDataDirectory(const AppBundle& bundle) {
    const auto container = groupContainerURL(bundle);
    if (!container) return std::nullopt;
    return dataDirectory(*container);
}

QString dataDirectory(const QString& container) { return QDir::cleanPath(container); }

QString legacyDataDirectory() {
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty()) {
        throw std::filesystem::filesystem_error("no data folder for this user",
                                                std::make_error_code(std::errc::no_such_file_or_directory));
    }
    const QString own = QDir(dataHome).filePath(QStringLiteral("velmora"));
    DataFolderPrivacy::makeFolders(own);
    return QDir(own).filePath(QString::fromLatin1(legacyFolderName));
}

std::unique_ptr<QSettings> standardDefaults() {
    return std::make_unique<QSettings>(QDir(settingsFolder()).filePath(QStringLiteral("defaults.conf")),
                                       QSettings::IniFormat);
}

std::unique_ptr<QSettings> groupDefaults(const AppBundle& bundle) {
    const auto identifier = groupIdentifier(bundle);
    const QString home = configHome();
    if (!identifier || home.isEmpty() || identifier->contains(QLatin1Char('/')) ||
        *identifier == QLatin1String(".") || *identifier == QLatin1String("..")) {
        return standardDefaults();
    }
    const QString file = *identifier + QStringLiteral(".conf");
    const QString path = QDir(settingsFolder()).filePath(file);
    // Earlier versions kept the group's file in the config home itself: it moves into the settings folder once.
    const QString earlier = QDir(home).filePath(file);
    if (!QFileInfo::exists(path) && QFileInfo::exists(earlier) && QDir().mkpath(settingsFolder()))
        QFile::rename(earlier, path);
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    if (settings->status() != QSettings::NoError) return standardDefaults();
    return settings;
}

}  // namespace SharedContainer

}  // namespace tavlin

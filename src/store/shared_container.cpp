#include "store/shared_container.h"

#include "store/data_folder_privacy.h"

#include "platform/regular_file.h"
#include "platform/settings_file.h"
#include "platform/unused_files.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QSet>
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
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || (c.category() == QChar::Separator_Space);
}

QString configHome() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// Every settings file of this device lives in one folder of the config home.
QString settingsFolder() {
    return QDir(configHome()).filePath(QStringLiteral("velmora"));
}

// The settings folder, made with mode 0700 when missing; why it is refused when it is not a folder of this
// user or others may write to it (they could change the settings, or what they are read from).
std::optional<QString> settingsFolderRefusal() {
    const QString folder = settingsFolder();
    try {
        DataFolderPrivacy::makeFolders(folder);
    } catch (const std::filesystem::filesystem_error& error) {
        return QString::fromLocal8Bit(error.what());
    }
    return DataFolderPrivacy::folderRefusal(folder);
}

// Says `line` on standard error, once per process for each reason a settings file is refused.
void reportRefused(const QString& reason, const QString& line) {
    static QMutex lock;
    static QSet<QString> reported;
    QMutexLocker locker(&lock);
    if (reported.contains(reason)) return;
    reported.insert(reason);
    qWarning().noquote() << line;
}

QString inMemoryLine(const QString& reason, const QString& remedy) {
    return QStringLiteral("velmora: settings are neither read nor kept (%1); they last until Velmora ends. %2")
        .arg(reason, remedy);
}

// Settings that live in memory until the process ends.
std::unique_ptr<QSettings> inMemory(const QString& name) {
    return SettingsFile::inMemory(name);
}

// The settings file `name` of the settings folder, or none (told, with `instead` saying what serves in its place)
// when what has that name is not a regular file of at most the settings' size limit that can be read: a FIFO is
// never waited on, and a symbolic link is neither followed nor replaced. The file is read and written by our own
// code (see SettingsFile), never opened by Qt; an older one is narrowed to mode 0600, and one written anew has that
// mode. In a refused folder the settings live in memory only: nothing is read from it or written into it.
std::unique_ptr<QSettings> openSettingsFile(const QString& name, const QString& instead) {
    if (const auto refused = settingsFolderRefusal()) {
        reportRefused(
            *refused,
            inMemoryLine(*refused, QStringLiteral("Make the folder writable by its owner alone to keep them.")));
        return inMemory(name);
    }
    const QString path = QDir(settingsFolder()).filePath(name);
    DataFolderPrivacy::narrowFile(path);
    RegularFile::Found found;
    RegularFile::read(path, RegularFile::Links::refuse, &found, SettingsText::sizeLimit);
    if (found.kind == RegularFile::Found::refused) {
        // Logged there, and told in the window and in the answers to commands.
        UnusedFiles::report(path, found,
                            instead.isEmpty()
                                ? QStringLiteral("the settings are neither read nor kept; they last until Velmora ends")
                                : instead);
        return nullptr;
    }
    return std::make_unique<SettingsFile>(path);
}

// The settings file `name`, in memory when it cannot be used.
std::unique_ptr<QSettings> settingsFile(const QString& name) {
    auto settings = openSettingsFile(name, QString());
    return settings ? std::move(settings) : inMemory(name);
}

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

QString applicationFolder() {
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty()) return {};
    return QDir(dataHome).filePath(QString::fromLatin1(containerFolderName));
}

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
    if (identifier->contains(QLatin1Char('/')) || identifier->contains(QChar(0)) || *identifier == QLatin1String(".") ||
        *identifier == QLatin1String("..")) {
        return std::nullopt;
    }
    const QString folder = applicationFolder();
    if (folder.isEmpty()) return std::nullopt;
    return folder;
}

std::optional<QString> groupDataDirectory(const AppBundle& bundle) {
    const auto container = groupContainerURL(bundle);
    if (!container) return std::nullopt;
    return dataDirectory(*container);
}

QString dataDirectory(const QString& container) {
    return QDir::cleanPath(container);
}

QString legacyDataDirectory() {
    const QString own = applicationFolder();
    if (own.isEmpty()) {
        throw std::filesystem::filesystem_error("no data folder for this user",
                                                std::make_error_code(std::errc::no_such_file_or_directory));
    }
    DataFolderPrivacy::makeFolders(own);
    return QDir(own).filePath(QString::fromLatin1(legacyFolderName));
}

std::unique_ptr<QSettings> standardDefaults() {
    return settingsFile(QStringLiteral("defaults.conf"));
}

std::unique_ptr<QSettings> groupDefaults(const AppBundle& bundle) {
    const auto identifier = groupIdentifier(bundle);
    const QString home = configHome();
    if (!identifier || home.isEmpty() || identifier->contains(QLatin1Char('/')) || *identifier == QLatin1String(".") ||
        *identifier == QLatin1String("..")) {
        return standardDefaults();
    }
    const QString file = *identifier + QStringLiteral(".conf");
    const QString path = QDir(settingsFolder()).filePath(file);
    // Earlier versions kept the group's file in the config home itself: it moves into the settings folder once.
    const QString earlier = QDir(home).filePath(file);
    if (!QFileInfo::exists(path) && QFileInfo::exists(earlier) && !settingsFolderRefusal())
        QFile::rename(earlier, path);
    auto settings = openSettingsFile(file, QStringLiteral("the standard settings serve instead"));
    if (!settings) return standardDefaults();
    return settings;
}

void removeStaleSettingsLocks() {
    if (settingsFolderRefusal()) return;
    const QDir folder(settingsFolder());
    for (const QString& name : folder.entryList({QStringLiteral("*.conf.lock")}, QDir::Files | QDir::Hidden)) {
        // Removed only when no process holds the lock (a saving one does, for as long as it saves).
        QLockFile(folder.filePath(name)).removeStaleLockFile();
    }
}

}  // namespace SharedContainer

}  // namespace tavlin

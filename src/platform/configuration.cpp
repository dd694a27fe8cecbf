#include "platform/configuration.h"

#include "platform/ini_top_level.h"
#include "platform/regular_file.h"
#include "platform/unused_files.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

namespace tavlin {

namespace {

QMutex mainLock;
// Made on first use, so the built-in defaults are read after static initialisation.
std::optional<Configuration>& mainConfiguration() {
    static std::optional<Configuration> configuration;
    return configuration;
}

void putIfSet(QVariantMap& map, const char* key, const char* value) {
    if (value[0] != '\0') map.insert(QString::fromLatin1(key), QString::fromUtf8(value));
}

// The text in double quotes, every character that is not printable written as \uXXXX: a value from a file
// reaches the terminal without control characters.
QString quoted(const QString& text) {
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        if (c.isPrint() && c != QLatin1Char('\\') && c != QLatin1Char('"'))
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return out + QLatin1Char('"');
}

}  // namespace

QVariantMap Configuration::builtInDefaults() {
    QVariantMap map;
    putIfSet(map, "TavlinAppGroup", VELMORA_DEFAULT_APP_GROUP);
    putIfSet(map, "TavlinServerURL", VELMORA_DEFAULT_SERVER_URL);
    putIfSet(map, "TavlinGoogleClientID", VELMORA_DEFAULT_GOOGLE_CLIENT_ID);
    putIfSet(map, "TavlinAppleSignIn", VELMORA_DEFAULT_APPLE_SIGN_IN);
    putIfSet(map, "TavlinPaid", VELMORA_DEFAULT_PAID);
    putIfSet(map, "VelmoraUpdatePublicKey", VELMORA_DEFAULT_UPDATE_PUBLIC_KEY);
    putIfSet(map, "VelmoraUpdateFeedURL", VELMORA_DEFAULT_UPDATE_FEED_URL);
    putIfSet(map, "CFBundleShortVersionString", VELMORA_DEFAULT_SHORT_VERSION);
    putIfSet(map, "CFBundleVersion", VELMORA_DEFAULT_BUILD_STAMP);
    return map;
}

Configuration::Configuration() : values_(builtInDefaults()) {}

bool Configuration::isValidGroupName(const QString& name) {
    qsizetype start = 0;
    qsizetype end = name.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(name[start])) ++start;
    while (end > start && blank(name[end - 1])) --end;
    const QStringView trimmed = QStringView(name).mid(start, end - start);
    if (trimmed.isEmpty() || trimmed.size() > 255 || trimmed.contains(QLatin1String(".."))) return false;
    const auto alphanumeric = [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    };
    if (!alphanumeric(trimmed.front())) return false;
    for (QChar c : trimmed)
        if (!alphanumeric(c) && c != QLatin1Char('.') && c != QLatin1Char('-') && c != QLatin1Char('_')) return false;
    return true;
}

Configuration Configuration::fromFile(const QString& path, const Console& console) {
    QVariantMap values = builtInDefaults();
    // Only a regular file of the size limit is read, opened so that a FIFO or a device there can never hold the
    // start.
    RegularFile::Found found;
    const std::optional<QByteArray> bytes = RegularFile::read(path, RegularFile::Links::follow, &found, sizeLimit);
    // A file that is there but cannot be read gives the defaults too, and is told.
    if (!bytes && !found.reason.isEmpty())
        UnusedFiles::report(path, found, QStringLiteral("the built-in settings serve"));
    if (bytes) {
        // Only top-level keys: a property list has no sections. A value that reads as nothing ("@Invalid()", or a
        // "@Variant(...)" that is no Boolean or number) is no value: the key keeps its default.
        const QVariantMap keys = iniTopLevelKeys(*bytes);
        for (auto it = keys.begin(); it != keys.end(); ++it)
            if (it->isValid()) values.insert(it.key(), *it);
    }
    const QString groupKey = QStringLiteral("TavlinAppGroup");
    const QVariant group = values.value(groupKey);
    const QVariant builtIn = builtInDefaults().value(groupKey);
    if (group.isValid() && group != builtIn &&
        (group.typeId() != QMetaType::QString || !isValidGroupName(group.toString()))) {
        const QString shown = group.typeId() == QMetaType::QString ? quoted(group.toString())
                                                                   : QStringLiteral("(a value that is not text)");
        const QString line =
            QStringLiteral(
                "Tavlin error: TavlinAppGroup %1 in %2 is not a valid group name (letters, digits, \".\", \"-\" "
                "and \"_\"); the store of %3 is used")
                .arg(shown, path,
                     builtIn.isValid() ? QStringLiteral("the default group ") + builtIn.toString()
                                       : QStringLiteral("no group"));
        if (builtIn.isValid())
            values.insert(groupKey, builtIn);
        else
            values.remove(groupKey);
        if (console)
            console(line);
        else
            qWarning().noquote() << line;
    }
    return Configuration(std::move(values));
}

QString Configuration::path(const QStringList& arguments) {
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--config") && i + 1 < arguments.size()) return arguments[i + 1];
        if (argument.startsWith(QLatin1String("--config="))) return argument.mid(9);
    }
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(dataHome).filePath(QStringLiteral("velmora/") + QLatin1String(fileName));
}

Configuration Configuration::main() {
    QMutexLocker locker(&mainLock);
    std::optional<Configuration>& configuration = mainConfiguration();
    if (!configuration) configuration.emplace();
    return *configuration;
}

void Configuration::setMain(Configuration configuration) {
    QMutexLocker locker(&mainLock);
    mainConfiguration() = std::move(configuration);
}

std::optional<QString> Configuration::text(const QString& key) const {
    const QVariant value = values_.value(key);
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

}  // namespace tavlin

#include "platform/configuration.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>

namespace tavlin {

namespace {

QMutex mainLock;
Configuration* mainConfiguration = nullptr;

void putIfSet(QVariantMap& map, const char* key, const char* value) {
    if (value[0] != '\0') map.insert(QString::fromLatin1(key), QString::fromUtf8(value));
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

Configuration Configuration::fromFile(const QString& path) {
    QVariantMap values = builtInDefaults();
    if (QFileInfo(path).isFile()) {
        QSettings file(path, QSettings::IniFormat);
        // Only top-level keys: a property list has no sections.
        for (const QString& key : file.childKeys()) values.insert(key, file.value(key));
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

const Configuration& Configuration::main() {
    QMutexLocker locker(&mainLock);
    if (!mainConfiguration) mainConfiguration = new Configuration();
    return *mainConfiguration;
}

void Configuration::setMain(Configuration configuration) {
    QMutexLocker locker(&mainLock);
    // The old value is kept alive: readers may still hold a reference to it.
    mainConfiguration = new Configuration(std::move(configuration));
}

std::optional<QString> Configuration::text(const QString& key) const {
    const QVariant value = values_.value(key);
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

}  // namespace tavlin

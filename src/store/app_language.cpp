/*
 * Works out which interface language is in force and supplies its string table and locale name.
 * The choice is kept twice: in the group defaults, which stored() reads, and as the
 * "AppleLanguages" list in the standard defaults, which can also be changed from outside. store()
 * writes both, and adoptSystemSetting() brings the first into line with the second. Without an
 * explicit choice, the preferred languages from the replaceable environment decide through
 * systemCode(). The environment and the two caches are shared by the whole process, each behind
 * its own mutex.
 */
#include "store/app_language.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QRegularExpression>

namespace tavlin {

namespace {

QMutex environmentLock;
// Returns a reference to the shared value, so the caller must hold environmentLock for as long as
// it uses it.
AppLanguage::Environment& environment() {
    static AppLanguage::Environment value = AppLanguage::defaultEnvironment();
    return value;
}

// Returns a copy, so the environment's functions run after the lock is released; one that calls
// setEnvironment() itself does not deadlock.
AppLanguage::Environment currentEnvironment() {
    QMutexLocker locker(&environmentLock);
    return environment();
}

// Entries are never removed: a table file added or changed after its first lookup is not noticed
// until the process restarts.
struct BundleCache {
    QMutex lock;
    QHash<QString, std::shared_ptr<const LocalizationBundle>> bundles;
};
BundleCache& bundleCache() {
    static BundleCache cache;
    return cache;
}

struct LocaleCache {
    QMutex lock;
    QHash<QString, QString> locales;
};
LocaleCache& localeCache() {
    static LocaleCache cache;
    return cache;
}

// The language part of a language identifier ("ru" of "ru-RU", "zh" of "zh_Hant_TW"); the whole identifier
// when it has no separator.
QString languageOf(const QString& identifier) {
    const qsizetype cut = identifier.indexOf(QRegularExpression(QStringLiteral("[-_@.]")));
    return (cut < 0 ? identifier : identifier.left(cut)).toLower();
}

// The region of a locale name ("US" of "en_US.UTF-8", "RU" of "ru-RU"); empty when it has none.
QString regionOf(const QString& localeName) {
    QString name = localeName;
    const qsizetype cut = name.indexOf(QRegularExpression(QStringLiteral("[.@]")));
    if (cut >= 0) name = name.left(cut);
    const QStringList parts = name.split(QRegularExpression(QStringLiteral("[-_]")));
    // The region is the first later part of two letters or three digits (a script has four letters).
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString& part = parts[i];
        // For "zh_Hant_TW" the four-letter "Hant" matches neither form and "TW" is returned; for
        // "es_419" the three digits match.
        if ((part.size() == 2 && part[0].isLetter() && part[1].isLetter()) ||
            (part.size() == 3 && part[0].isDigit() && part[1].isDigit() && part[2].isDigit())) {
            return part.toUpper();
        }
    }
    return {};
}

}  // namespace

std::optional<QString> LocalizationBundle::entry(const QString& key, int count) const {
    if (!translator_) return std::nullopt;
    // Keeps the UTF-8 bytes alive for the duration of the call, which receives only a pointer to
    // them.
    const QByteArray utf8 = key.toUtf8();
    const QString value = translator_->translate(context, utf8.constData(), nullptr, count);
    // An entry whose translation is empty counts as missing too, so the caller shows the key
    // instead of a blank.
    if (value.isEmpty()) return std::nullopt;
    return value;
}

std::optional<QString> LocalizationBundle::entry(const QString& key, const char* disambiguation) const {
    if (!translator_) return std::nullopt;
    const QByteArray utf8 = key.toUtf8();
    const QString value = translator_->translate(context, utf8.constData(), disambiguation);
    if (value.isEmpty()) return std::nullopt;
    return value;
}

std::optional<AppLanguage> AppLanguage::fromText(const QString& text) {
    if (text == QLatin1String("system")) return AppLanguage(system);
    if (text == QLatin1String("ru")) return AppLanguage(ru);
    if (text == QLatin1String("en")) return AppLanguage(en);
    return std::nullopt;
}

QString AppLanguage::toText() const {
    switch (value_) {
        case system:
            return QStringLiteral("system");
        case ru:
            return QStringLiteral("ru");
        case en:
            return QStringLiteral("en");
    }
    return QStringLiteral("system");
}

QString AppLanguage::code() const {
    switch (value_) {
        case ru:
            return QStringLiteral("ru");
        case en:
            return QStringLiteral("en");
        case system:
            // Leaves the switch for the lookup below, which asks the environment on each call, so
            // a changed system preference takes effect without a new store().
            break;
    }
    return systemCode(systemPreferredLanguages());
}

QStringList AppLanguage::supported() {
    return {QStringLiteral("en"), QStringLiteral("ru")};
}

AppLanguage AppLanguage::stored() {
    const auto defaults = SharedContainer::groupDefaults(AppBundle::main());
    const QVariant value = defaults->value(QString::fromLatin1(defaultsKey));
    // A value of another type, such as a list, is not converted but reads as `system`.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == QLatin1String("ru")) return ru;
        if (text == QLatin1String("en")) return en;
    }
    return system;
}

QString AppLanguage::store(AppLanguage language) {
    {
        const auto defaults = SharedContainer::groupDefaults(AppBundle::main());
        const auto standard = SharedContainer::standardDefaults();
        // Both places must change together. If "ru" went only into the group defaults, the next
        // adoptSystemSetting() would find no outside choice and remove it.
        if (language == system) {
            defaults->remove(QString::fromLatin1(defaultsKey));
            standard->remove(QString::fromLatin1(appleLanguagesKey));
        } else {
            defaults->setValue(QString::fromLatin1(defaultsKey), language.toText());
            // A one-element list is written as a list, never as plain text.
            standard->setValue(QString::fromLatin1(appleLanguagesKey), QVariant(QStringList{language.toText()}));
        }
    }
    return resolvedCode();
}

std::optional<QString> AppLanguage::chosenOutside() {
    const auto standard = SharedContainer::standardDefaults();
    const QVariant value = standard->value(QString::fromLatin1(appleLanguagesKey));
    // The INI file reads a one-element list back as plain text.
    if (value.typeId() == QMetaType::QStringList && !value.toStringList().isEmpty())
        return value.toStringList().first();
    if (value.typeId() == QMetaType::QString && !value.toString().isEmpty()) return value.toString();
    return std::nullopt;
}

QString AppLanguage::outsideCode() {
    const std::optional<QString> chosen = chosenOutside();
    // An outside choice is used alone, even if unsupported: "de-DE" gives "en" although the
    // system's own list may contain "ru-RU".
    return chosen ? systemCode({*chosen}) : systemCode(systemPreferredLanguages());
}

void AppLanguage::adoptSystemSetting() {
    const std::optional<QString> systemSide = chosenOutside();
    const AppLanguage current = stored();
    const auto defaults = SharedContainer::groupDefaults(AppBundle::main());
    // No outside choice means the system's language is wanted, so an explicit choice stored
    // earlier is dropped.
    if (!systemSide) {
        if (current != system) defaults->remove(QString::fromLatin1(defaultsKey));
        return;
    }
    const QString code = systemCode({*systemSide});
    // `code` is "en" or "ru" here, so a stored `system` always differs and is replaced; an equal
    // choice costs no write.
    if (code != current.toText()) defaults->setValue(QString::fromLatin1(defaultsKey), code);
}

QString AppLanguage::resolvedCode() {
    return stored().code();
}

QString AppLanguage::locale(const QString& code) {
    const QString current = currentEnvironment().currentLocale();
    // With the current locale in the key ("en|ru_RU"), a change of locale or environment leads to
    // a new entry, and the cache needs no clearing.
    const QString key = code + QLatin1Char('|') + current;
    auto& cache = localeCache();
    {
        QMutexLocker locker(&cache.lock);
        const auto found = cache.locales.constFind(key);
        if (found != cache.locales.cend()) return *found;
    }
    const QString region = regionOf(current);
    // A locale such as "C" has no region, so "ru" stays "ru"; with "en_US" it becomes "ru_US".
    const QString result = region.isEmpty() ? code : code + QLatin1Char('_') + region;
    QMutexLocker locker(&cache.lock);
    cache.locales.insert(key, result);
    return result;
}

std::shared_ptr<const LocalizationBundle> AppLanguage::bundle(const QString& bundlePath, const QString& code) {
    const QString key = bundlePath + QLatin1Char('|') + code;
    auto& cache = bundleCache();
    {
        // The lock is not held while the file loads, so other lookups don't wait for the disk. Two
        // threads may then load the same table; the later insert replaces the earlier, whose
        // holders keep theirs through the shared pointer.
        QMutexLocker locker(&cache.lock);
        const auto found = cache.bundles.constFind(key);
        if (found != cache.bundles.cend()) return *found;
    }
    std::shared_ptr<const LocalizationBundle> result;
    const QString file = bundlePath + QStringLiteral("/velmora_") + code + QStringLiteral(".qm");
    auto translator = std::make_unique<QTranslator>();
    // The existence check matters because QTranslator::load() tries shorter file names when the
    // given one is absent, and could pick up a table that is not for `code`.
    if (QFileInfo::exists(file) && translator->load(file)) {
        result = std::make_shared<const LocalizationBundle>(std::move(translator), file);
    } else {
        result = std::make_shared<const LocalizationBundle>();
    }
    QMutexLocker locker(&cache.lock);
    cache.bundles.insert(key, result);
    return result;
}

QStringList AppLanguage::systemPreferredLanguages() {
    return currentEnvironment().preferredLanguages();
}

QString AppLanguage::systemCode(const QStringList& preferred) {
    const QStringList codes = supported();
    // The order of `preferred` decides, not that of supported(): {"de-DE", "ru-RU", "en-US"} gives
    // "ru". An empty list falls through to "en".
    for (const QString& identifier : preferred) {
        const QString language = languageOf(identifier);
        if (codes.contains(language)) return language;
    }
    return QStringLiteral("en");
}

void AppLanguage::setEnvironment(Environment value) {
    QMutexLocker locker(&environmentLock);
    environment() = std::move(value);
}

AppLanguage::Environment AppLanguage::defaultEnvironment() {
    // Both functions query QLocale::system() when called, not when the environment is built. Their
    // order must match the members of Environment.
    return {
        [] { return QLocale::system().uiLanguages(); },
        [] { return QLocale::system().name(); },
    };
}

}  // namespace tavlin

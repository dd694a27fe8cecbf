#pragma once

#include "store/shared_container.h"

#include <QString>
#include <QStringList>
#include <QTranslator>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace tavlin {

// One string table: the translations of the Russian keys into one language. A table without entries
// (no file for the language) answers every key with nothing, so callers show the key itself.
class LocalizationBundle {
public:
    LocalizationBundle() = default;
    explicit LocalizationBundle(std::unique_ptr<QTranslator> translator, QString path)
        : translator_(std::move(translator)), path_(std::move(path)) {}

    static constexpr const char* context = "Velmora";

    // The entry of `key`, or no value when the table has none. With `count` >= 0 the plural form for that
    // count is chosen (the entry still holds "%n").
    std::optional<QString> entry(const QString& key, int count = -1) const;
    // The entry of `key` told apart by `disambiguation` (such as a plural category, "one"), or no value when the
    // table has neither it nor an entry of `key` without one.
    std::optional<QString> entry(const QString& key, const char* disambiguation) const;
    // The file the table was read from; empty for the bundle itself.
    const QString& path() const { return path_; }
    bool isEmpty() const { return !translator_; }

private:
    std::unique_ptr<QTranslator> translator_;
    QString path_;
};

// The interface language the user chose inside the application, and what it selects: the language code in
// force, the string table, the locale for dates and numbers and the server's language header.
class AppLanguage {
public:
    enum Case : unsigned char { system, ru, en };

    constexpr AppLanguage(Case value) : value_(value) {}
    constexpr Case value() const { return value_; }
    constexpr bool operator==(const AppLanguage&) const = default;

    static constexpr std::array<Case, 3> allCases{system, ru, en};
    // Exactly "system", "ru" and "en"; anything else gives no value.
    static std::optional<AppLanguage> fromText(const QString& text);
    QString toText() const;
    QString id() const { return toText(); }
    // "ru", "en", or for `system` the code the system's preferred languages give.
    QString code() const;

    // The language codes the application is localised for.
    static QStringList supported();

    static constexpr const char* defaultsKey = "tavlin.appLanguage";
    static constexpr const char* appleLanguagesKey = "AppleLanguages";

    // The stored choice; anything but "ru" or "en" reads as `system`.
    static AppLanguage stored();
    // Saves the choice (clearing it for `system`) and returns the code it resolves to.
    static QString store(AppLanguage language);
    // Follows a language chosen for the application outside it (the application's own "AppleLanguages").
    static void adoptSystemSetting();
    // The language chosen for the application outside it: the first of its "AppleLanguages", if any.
    static std::optional<QString> chosenOutside();
    // The code the interface language resolves to as a process beside the application reads it (the `velmora`
    // command, which has no configuration and writes nothing): the language chosen for the application
    // (which every start of the application adopts), else the system's. Reads one small settings file.
    static QString outsideCode();
    static QString resolvedCode();
    // The "Accept-Language" value of server requests: exactly the resolved code.
    static QString acceptLanguage() { return resolvedCode(); }

    // The current locale with its language replaced by `code`, as an ICU/POSIX locale name such as "ru_US"
    // (language, then the region of the current locale when it has one). Cached per code and current locale.
    static QString locale(const QString& code);
    static QString locale() { return locale(resolvedCode()); }

    // The string table of `code` in the bundle folder `bundlePath` (its file velmora_<code>.qm), or the bundle
    // itself (no entries) when there is none. Cached per folder and code, a missing file included.
    static std::shared_ptr<const LocalizationBundle> bundle(const QString& bundlePath, const QString& code);

    // The system's preferred language identifiers, most preferred first.
    static QStringList systemPreferredLanguages();
    // The first supported code among the identifiers' languages, else "en".
    static QString systemCode(const QStringList& preferred);

    // What the system offers: its preferred languages and the name of its current locale ("en_US").
    // Tests replace it; the default reads QLocale::system().
    struct Environment {
        std::function<QStringList()> preferredLanguages;
        std::function<QString()> currentLocale;
    };
    static void setEnvironment(Environment environment);
    static Environment defaultEnvironment();

private:
    Case value_;
};

}  // namespace tavlin

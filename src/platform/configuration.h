#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tavlin {

// The application's property list: the keys of the configuration file velmora.conf (INI, keys at top level),
// each falling back to its build-time default. Values keep the type the file gives them: a plain INI value is
// text, a comma-separated one a list, and "@Variant(...)" a Boolean or a number, so readers can insist on text.
class Configuration {
public:
    static constexpr const char* fileName = "velmora.conf";

    // The keys this build knows, with their build-time defaults (empty defaults are left out).
    static QVariantMap builtInDefaults();

    // Only the build-time defaults.
    Configuration();
    explicit Configuration(QVariantMap values) : values_(std::move(values)) {}

    using Console = std::function<void(const QString& line)>;

    // The most velmora.conf may hold: a handful of keys; a larger file is not read, and is told.
    static constexpr qint64 sizeLimit = 64 * 1024;

    // The defaults overlaid with the top-level keys of the INI file at `path`. A missing or unreadable file, or
    // one larger than `sizeLimit`, gives the defaults alone. A "TavlinAppGroup" that is not a valid group name is
    // refused, so that a typo never opens a second, empty store: the default stays, and one line "Tavlin error: ..."
    // saying why goes to `console` (as a warning of Qt's message log when none is given).
    static Configuration fromFile(const QString& path, const Console& console = {});

    // A group name: after trimming spaces and tabs at both ends, 1 to 255 ASCII letters, digits, ".", "-"
    // and "_", beginning with a letter or digit and without "..".
    static bool isValidGroupName(const QString& name);

    // Where the configuration file is read from: the value of "--config <path>" or "--config=<path>" in the
    // arguments when given, else velmora.conf in the application's own data folder (XDG data home/velmora).
    static QString path(const QStringList& arguments);

    // A copy of the configuration of the running application (the values are shared, so copying is cheap); the
    // built-in defaults until `setMain` is called. A copy, so a later `setMain` never frees what a caller reads.
    static Configuration main();
    static void setMain(Configuration configuration);

    // The value of a key, or an invalid QVariant when neither the file nor the build sets it.
    QVariant value(const QString& key) const { return values_.value(key); }
    // The text of a key when its value is text; no other type counts.
    std::optional<QString> text(const QString& key) const;
    const QVariantMap& values() const { return values_; }

private:
    QVariantMap values_;
};

}  // namespace tavlin

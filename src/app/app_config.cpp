/*
 * Reads a yes flag and a checked identifier from the main configuration, treating a missing or
 * malformed value as absent.
 */
#include "app/app_config.h"

#include "platform/configuration.h"

#include <QRegularExpression>

namespace tavlin::AppConfig {

bool flag(const QString& key) {
    const auto text = Configuration::main().text(key);
    return text && text->toUpper() == QLatin1String("YES");
}

std::optional<QString> googleClientID() {
    const auto text = Configuration::main().text(QStringLiteral("TavlinGoogleClientID"));
    if (!text) return std::nullopt;
    // The \A and \z anchors refuse an identifier with anything around it, even a trailing line
    // break.
    static const QRegularExpression form(QStringLiteral("\\A[0-9]+-[a-z0-9]+\\.apps\\.googleusercontent\\.com\\z"));
    if (!form.match(*text).hasMatch()) return std::nullopt;
    return text;
}

}  // namespace tavlin::AppConfig

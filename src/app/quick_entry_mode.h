#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tavlin {

// How quick entry captures: typing or speaking.
enum class QuickEntryMode { text, voice };

inline QString toText(QuickEntryMode mode) {
    return mode == QuickEntryMode::voice ? QStringLiteral("voice") : QStringLiteral("text");
}

inline std::optional<QuickEntryMode> quickEntryModeFromText(const QString& text) {
    if (text == QLatin1String("text")) return QuickEntryMode::text;
    if (text == QLatin1String("voice")) return QuickEntryMode::voice;
    return std::nullopt;
}

// The custom URL schemes the application answers (lower case; a URL's scheme matches in any case).
inline QStringList quickEntryUrlSchemes() {
    return {QStringLiteral("tavlin"), QStringLiteral("velmora")};
}

// The Russian keys of the mode's display title ("Текстом", "Голосом") and of the mode's type name, and the
// symbol name shown beside the title.
const char* displayTitleKey(QuickEntryMode mode);
inline constexpr const char* quickEntryModeTypeNameKey = "Способ записи";
QString symbolName(QuickEntryMode mode);

}  // namespace tavlin

#pragma once

#include <QString>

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

}  // namespace tavlin

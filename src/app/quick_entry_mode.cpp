/*
 * Maps a quick-entry mode to its title key and symbol name, with text as the fallback.
 */
#include "app/quick_entry_mode.h"

namespace tavlin {

const char* displayTitleKey(QuickEntryMode mode) {
    return mode == QuickEntryMode::voice ? "Голосом" : "Текстом";
}

QString symbolName(QuickEntryMode mode) {
    return mode == QuickEntryMode::voice ? QStringLiteral("mic") : QStringLiteral("square.and.pencil");
}

}  // namespace tavlin

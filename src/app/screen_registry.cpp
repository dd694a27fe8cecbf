/*
 * Looks up the registered screen factories by section or sheet kind and converts calendar modes to
 * and from text.
 */
#include "app/screen_registry.h"

namespace tavlin {

QString toText(CalendarMode mode) {
    switch (mode) {
        case CalendarMode::day:
            return QStringLiteral("day");
        case CalendarMode::week:
            return QStringLiteral("week");
        case CalendarMode::month:
            return QStringLiteral("month");
    }
    // Reached only by a value outside the enumerators, which then reads as a week.
    return QStringLiteral("week");
}

// The match is exact and case-sensitive: "Day" or an empty text gives nullopt.
std::optional<CalendarMode> calendarModeFromText(const QString& text) {
    if (text == QLatin1String("day")) return CalendarMode::day;
    if (text == QLatin1String("week")) return CalendarMode::week;
    if (text == QLatin1String("month")) return CalendarMode::month;
    return std::nullopt;
}

// The index is cast unchecked, so 0 is newEntry and 5 is account; a reordering on one side alone
// would open the wrong sheet.
ScreenRegistry::SheetKind ScreenRegistry::kindOf(const Presented& request) {
    return static_cast<SheetKind>(request.value().index());
}

ScreenRegistry& ScreenRegistry::shared() {
    static ScreenRegistry registry;
    return registry;
}

const ScreenRegistry::SectionFactory* ScreenRegistry::section(WindowSection::Kind kind) const {
    const auto found = sections_.find(kind);
    // An empty function counts as no factory, so a non-null result can be called. It points into
    // the map and dangles after clear().
    return found == sections_.end() || !found->second ? nullptr : &found->second;
}

const ScreenRegistry::SheetFactory* ScreenRegistry::sheet(SheetKind kind) const {
    const auto found = sheets_.find(kind);
    return found == sheets_.end() || !found->second ? nullptr : &found->second;
}

void ScreenRegistry::addBanners(WindowSection::Kind kind, AppModel* model, QVBoxLayout* slot, QWidget* parent) const {
    if (const auto found = banners_.find(kind); found != banners_.end() && found->second)
        found->second(model, slot, parent);
}

void ScreenRegistry::clear() {
    *this = ScreenRegistry();
}

}  // namespace tavlin

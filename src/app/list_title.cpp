/*
 * Translates the title of the built-in birthdays list and returns other titles as stored.
 */
#include "app/list_title.h"

#include "app/localized.h"
#include "store/app_language.h"

namespace tavlin {

QString shownListTitle(const TavlinList& list, const std::optional<EntityID>& birthdaysListId) {
    constexpr const char* builtIn = "Дни рождения";
    if (!birthdaysListId || list.id != *birthdaysListId) return list.title;
    for (const QString& code : AppLanguage::supported()) {
        // A renamed list matches no language's name and keeps its title.
        if (list.title == localizedIn(code, builtIn)) return localized(builtIn);
    }
    return list.title;
}

}  // namespace tavlin

// The birthdays list: one user list named by a synced setting, created once per store.
#include "store/birthdays_list.h"

#include "records/setting.h"
#include "records/tavlin_list.h"
#include "store/tavlin_store.h"
#include "store/write_forms.h"

namespace tavlin {

namespace {

// Gives an id only when the whole chain holds: a text value, a valid identifier, and a stored list
// that is not deleted. The setting's own deleted flag is not consulted.
std::optional<EntityID> resolve(Database& database, const Setting& setting) {
    const QString* text = setting.value.asString();
    if (!text) return std::nullopt;
    const std::optional<EntityID> id = EntityID::fromString(*text);
    if (!id) return std::nullopt;
    const std::optional<TavlinList> list = WriteForms::stored<TavlinList>(database, id->string());
    if (!list || list->deleted) return std::nullopt;
    return id;
}

}  // namespace

const QString TavlinStore::birthdaysListSetting = QStringLiteral("default_list.birthdays");

std::optional<EntityID> Queries::birthdaysListId(Database& database) {
    const std::optional<Setting> setting = WriteForms::stored<Setting>(database, TavlinStore::birthdaysListSetting);
    if (!setting) return std::nullopt;
    return resolve(database, *setting);
}

std::optional<EntityID> TavlinStore::birthdaysListId() const {
    return read([](Database& database) { return Queries::birthdaysListId(database); });
}

std::optional<EntityID> TavlinStore::ensureBirthdaysList(const QString& title) const {
    // The lookup and both creations share one write transaction, so no other write can add the
    // setting between them. The result can be empty: when the existing setting names a deleted
    // list, that is what the caller gets.
    return write([&](Database& database) -> std::optional<EntityID> {
        // Once the setting exists, whatever it names, this store never makes another list.
        if (const std::optional<Setting> setting = WriteForms::stored<Setting>(database, birthdaysListSetting))
            return resolve(database, *setting);
        const std::optional<DatabaseValue> largest =
            database.fetchValue(QStringLiteral("SELECT MAX(sort) FROM list WHERE deleted = 0"));
        // MAX over no rows yields NULL, which counts as 0, so the first list gets sort 1. With
        // live lists at 2 and 5 the new one gets 6 and comes last.
        const int64_t sort = (largest && !largest->isNull() ? largest->integer().value_or(0) : 0) + 1;
        TavlinList list;
        list.id = EntityID::generate(systemClock()());  // the identifier's time is the real one
        list.title = title;
        list.icon = QStringLiteral("gift");
        list.sort = sort;
        // The list is written before the setting that names it, so the setting never refers to a
        // row that is not there yet.
        WriteForms::create(database, clock_, list);
        WriteForms::create(database, clock_, Setting{birthdaysListSetting, JSONValue(list.id.string()), {}, false});
        return list.id;
    });
}

}  // namespace tavlin

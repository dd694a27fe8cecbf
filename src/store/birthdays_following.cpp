// Following the synced choice of the birthdays list when another device's choice wins.
#include "records/item.h"
#include "records/setting.h"
#include "records/tavlin_list.h"
#include "replication/row_coding.h"
#include "store/tavlin_store.h"
#include "store/write_forms.h"

namespace tavlin {

namespace {

std::optional<EntityID> listIdIn(const std::optional<JSONValue>& value) {
    if (!value) return std::nullopt;
    const QString* text = value->asString();
    if (!text) return std::nullopt;
    return EntityID::fromString(*text);
}

}  // namespace

const QString& TavlinStore::birthdaysSettingKey() {
    return birthdaysListSetting;
}

void TavlinStore::followBirthdaysList(Database& database, const std::optional<JSONValue>& from,
                                      const std::optional<JSONValue>& to) const {
    if (!from || !to || !from->asString() || !to->asString() || *from->asString() == *to->asString()) return;
    const std::optional<EntityID> oldId = listIdIn(from), newId = listIdIn(to);
    if (!oldId || !newId) return;

    const std::vector<Item> items = RecordRows<Item>::select(
        database, QStringLiteral("SELECT * FROM item WHERE list_id = ? AND deleted = 0 ORDER BY id"),
        {oldId->string()});
    // Items move before the old list is retired, so no live item points at a deleted list. Only the
    // list changes: the item writes' normalisation is not applied here.
    for (const Item& item : items)
        WriteForms::updateStored<Item>(database, clock_, item.id.string(), [&](Item& moved) { moved.listId = *newId; });

    const std::optional<TavlinList> oldList = RecordRows<TavlinList>::fetch(database, oldId->string());
    if (!oldList || oldList->deleted) return;
    ChangeLedger::tombstoneRecord<TavlinList>(database, clock_, oldId->string());
    dropIfNeverSent(database, QStringLiteral("list"), oldId->string());
}

// Unlike Queries::birthdaysListId, a deleted setting names no list here: the application follows only a
// live choice.
std::optional<EntityID> TavlinStore::birthdaysListId(Database& database) {
    const std::optional<Setting> setting = RecordRows<Setting>::fetch(database, birthdaysListSetting);
    if (!setting || setting->deleted) return std::nullopt;
    const std::optional<EntityID> id = listIdIn(setting->value);
    if (!id) return std::nullopt;
    const std::optional<TavlinList> list = RecordRows<TavlinList>::fetch(database, id->string());
    if (!list || list->deleted) return std::nullopt;
    return id;
}

Observation TavlinStore::observeBirthdaysListId(Executor executor,
                                                std::function<void(const std::optional<EntityID>&)> onValue,
                                                ErrorHandler onError) const {
    return observe<std::optional<EntityID>>([](Database& db) { return birthdaysListId(db); }, std::move(executor),
                                            std::move(onValue), std::move(onError));
}

}  // namespace tavlin

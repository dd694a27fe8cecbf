/*
 * Writes lists, and removes a list without deleting its items. create and update take the caller's
 * whole list, while edit and setPositions alter the stored record inside updateStored. The
 * functions that loop write one record at a time and rely on the caller's transaction to make the
 * batch all or nothing.
 */
#include "store/list_writes.h"

#include "records/item.h"
#include "store/write_forms.h"

namespace tavlin::ListWrites {

TavlinList create(Database& database, const StoreClock& clock, const TavlinList& list) {
    return WriteForms::create(database, clock, list);
}

TavlinList update(Database& database, const StoreClock& clock, const TavlinList& list) {
    return WriteForms::update(database, clock, list);
}

void updateAll(Database& database, const StoreClock& clock, const std::vector<TavlinList>& lists) {
    for (const auto& list : lists) WriteForms::update(database, clock, list);
}

TavlinList edit(Database& database, const StoreClock& clock, const EntityID& id,
                const std::function<void(TavlinList&)>& change) {
    return WriteForms::updateStored<TavlinList>(database, clock, id.string(), [&](TavlinList& list) {
        change(list);
        list.id = id;  // the key is not the change's to alter
    });
}

void setPositions(Database& database, const StoreClock& clock,
                  const std::vector<std::pair<EntityID, int64_t>>& positions) {
    // Pairs are applied in order and stored as given, gaps included; for a repeated id the last
    // wins, so (A, 1), (A, 3) leaves A at 3.
    for (const auto& [id, sort] : positions) {
        WriteForms::updateStored<TavlinList>(database, clock, id.string(),
                                             [sort = sort](TavlinList& list) { list.sort = sort; });
    }
}

void remove(Database& database, const StoreClock& clock, const EntityID& id) {
    // Removing the list first means a missing or deleted one fails before its items are detached.
    ChangeLedger::tombstoneRecord<TavlinList>(database, clock, id);
    // Ordered by id so the detach changes queue in the same order on every run.
    const auto itemIds =
        database.fetchAll(QStringLiteral("SELECT id FROM item WHERE list_id = ? AND deleted = 0 ORDER BY id"),
                          {id.string()}, [](const Row& row) { return row.value(0).text().value_or(QString()); });
    // The ids were collected beforehand because each pass clears the list_id the query selects on.
    // Items already deleted are not selected and keep their list id.
    for (const QString& itemId : itemIds) {
        WriteForms::updateStored<Item>(database, clock, itemId, [](Item& item) {
            item.listId.reset();
            item = item.normalized();
        });
    }
}

}  // namespace tavlin::ListWrites

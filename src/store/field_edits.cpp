/*
 * Runs each edit of an item or a list inside one store.write call, so the read, the caller's
 * change and the save belong together. Items are saved through the store's saveItem, lists through
 * ListWrites with the store's clock.
 */
#include "store/field_edits.h"

#include "store/list_writes.h"
#include "store/tavlin_store.h"
#include "store/write_forms.h"

namespace tavlin::FieldEdits {

Item editItem(const TavlinStore& store, const EntityID& id, const std::function<void(Item&)>& change) {
    return store.write([&](Database& database) {
        Item item = WriteForms::live<Item>(database, id.string());
        change(item);
        // The caller's function may have overwritten the id; restoring it keeps the save on the
        // row that was read.
        item.id = id;
        return store.saveItem(database, item);
    });
}

TavlinList editList(const TavlinStore& store, const EntityID& id, const std::function<void(TavlinList&)>& change) {
    return store.write([&](Database& database) { return ListWrites::edit(database, store.clock(), id, change); });
}

void setListPositions(const TavlinStore& store, const std::vector<std::pair<EntityID, int64_t>>& positions) {
    store.write([&](Database& database) { ListWrites::setPositions(database, store.clock(), positions); });
}

}  // namespace tavlin::FieldEdits

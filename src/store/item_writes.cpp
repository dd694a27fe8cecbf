/*
 * Applies item changes as a comparison of the stored item with a candidate. The field edits go
 * through editStored, which changes a copy of the live record; save takes its candidate from the
 * caller, and create has no earlier record to compare. Functions returning Change hand back both
 * sides, the others only the stored result.
 */
#include "store/item_writes.h"

#include "store/write_forms.h"

namespace tavlin::ItemWrites {

namespace {

template <class Edit>
Change editStored(Database& database, const StoreClock& clock, const EntityID& id, Edit&& edit) {
    Item before = WriteForms::live<Item>(database, id.string());
    // The edit works on a copy because `before` must stay as read, both for the comparison and for
    // the returned Change.
    Item candidate = before;
    edit(candidate);
    // Normalising comes before the comparison, so an edit that normalises back to the stored
    // values counts as no change.
    Item after = WriteForms::writeIfChanged(database, clock, before, candidate.normalized());
    return {std::move(before), std::move(after)};
}

}  // namespace

Change save(Database& database, const StoreClock& clock, const Item& item) {
    Item before = WriteForms::live<Item>(database, item.id.string());
    // Every field comes from the caller's item, so an outdated copy puts its old values back;
    // editStored starts from the stored ones instead.
    Item after = WriteForms::writeIfChanged(database, clock, before, item.normalized());
    return {std::move(before), std::move(after)};
}

Item create(Database& database, const StoreClock& clock, const Item& item) {
    return WriteForms::create(database, clock, item.normalized());
}

Item setDone(Database& database, const StoreClock& clock, const EntityID& id, bool done) {
    return editStored(database, clock, id,
                      [&](Item& item) {
                          if (done) {
                              item.status = ItemStatus::done;
                              // The clock is read on each call, so marking a done item done again
                              // at a later time moves doneAt.
                              item.doneAt = clock();
                          } else {
                              item.status = ItemStatus::open;
                              item.doneAt.reset();
                          }
                      })
        .after;
}

Item move(Database& database, const StoreClock& clock, const EntityID& id, const std::optional<EntityID>& toList) {
    return editStored(database, clock, id,
                      [&](Item& item) {
                          item.listId = toList;
                          // Without a target list the inbox flag is left alone: taking an item out
                          // of its list does not put it in the inbox.
                          if (toList) item.inInbox = false;
                      })
        .after;
}

Item setKind(Database& database, const StoreClock& clock, const EntityID& id, ItemKind kind) {
    return editStored(database, clock, id, [&](Item& item) { item.kind = kind; }).after;
}

Change setTiming(Database& database, const StoreClock& clock, const EntityID& id, const ItemTiming& timing,
                 std::optional<int64_t> durationMin) {
    return editStored(database, clock, id, [&](Item& item) {
        item.timing = timing;
        // An absent duration clears the stored one.
        item.durationMin = durationMin;
    });
}

}  // namespace tavlin::ItemWrites

// The core writes of TavlinStore: each opens one write transaction and runs the matching
// operation of item_writes, list_writes, item_deletion, subtask_reminder_writes or day_writes.
// Item saves and timing changes end with followSeriesChange in the same transaction, so a repeating
// item's exceptions follow its new rule or start.
#include "store/day_writes.h"
#include "store/item_deletion.h"
#include "store/item_writes.h"
#include "store/list_writes.h"
#include "store/subtask_reminder_writes.h"
#include "store/tavlin_store.h"

namespace tavlin {

// Opens no transaction of its own: the caller must already be inside a write and pass its
// database. This lets the save be one step of a larger write, as updateItem shows in the simplest
// form.
Item TavlinStore::saveItem(Database& database, const Item& item) const {
    const ItemWrites::Change change = ItemWrites::save(database, clock_, item);
    // The save has to come first, because it yields both states of the item. Comparing the one
    // before with the one after is what tells how the series changed.
    followSeriesChange(database, change.before, change.after);
    // The caller gets the item as the save left it, which may differ from the one passed in.
    return change.after;
}

// A new item has no earlier state to compare with, so followSeriesChange is not called.
Item TavlinStore::createItem(const Item& item) const {
    return write([&](Database& database) { return ItemWrites::create(database, clock_, item); });
}

Item TavlinStore::updateItem(const Item& item) const {
    return write([&](Database& database) { return saveItem(database, item); });
}

// Works from the id alone, so the caller needs no current copy of the item. The done flag is not
// part of the rule or start, and no series step follows.
Item TavlinStore::setDone(const EntityID& id, bool done) const {
    return write([&](Database& database) { return ItemWrites::setDone(database, clock_, id, done); });
}

Item TavlinStore::moveItem(const EntityID& id, const std::optional<EntityID>& toList) const {
    return write([&](Database& database) { return ItemWrites::move(database, clock_, id, toList); });
}

Item TavlinStore::setKind(const EntityID& id, ItemKind kind) const {
    return write([&](Database& database) { return ItemWrites::setKind(database, clock_, id, kind); });
}

// Takes the same two steps as saveItem, but changes just the timing and duration of the item named
// by id. Leaving out followSeriesChange here would let the exceptions keep to the old start.
Item TavlinStore::setTiming(const EntityID& id, const ItemTiming& timing, std::optional<int64_t> durationMin) const {
    return write([&](Database& database) {
        const ItemWrites::Change change = ItemWrites::setTiming(database, clock_, id, timing, durationMin);
        followSeriesChange(database, change.before, change.after);
        return change.after;
    });
}

TavlinList TavlinStore::createList(const TavlinList& list) const {
    return write([&](Database& database) { return ListWrites::create(database, clock_, list); });
}

TavlinList TavlinStore::updateList(const TavlinList& list) const {
    return write([&](Database& database) { return ListWrites::update(database, clock_, list); });
}

// The whole batch shares one transaction, unlike a loop over updateList, which would open one for
// each list.
void TavlinStore::updateLists(const std::vector<TavlinList>& lists) const {
    write([&](Database& database) { ListWrites::updateAll(database, clock_, lists); });
}

void TavlinStore::deleteList(const EntityID& id) const {
    write([&](Database& database) { ListWrites::remove(database, clock_, id); });
}

// The returned records are what restore takes to undo the deletion, so a caller that offers undo
// must keep them.
DeletedRecords TavlinStore::deleteItem(const EntityID& id) const {
    return write([&](Database& database) { return ItemDeletion::deleteItem(database, clock_, id); });
}

// Runs as a separate, later write, so other changes may have been made since the deletion.
void TavlinStore::restore(const DeletedRecords& records) const {
    write([&](Database& database) { ItemDeletion::restore(database, clock_, records); });
}

Subtask TavlinStore::createSubtask(const Subtask& subtask) const {
    return write([&](Database& database) { return SubtaskWrites::create(database, clock_, subtask); });
}

Subtask TavlinStore::updateSubtask(const Subtask& subtask) const {
    return write([&](Database& database) { return SubtaskWrites::update(database, clock_, subtask); });
}

Subtask TavlinStore::setSubtaskDone(const EntityID& id, bool done) const {
    return write([&](Database& database) { return SubtaskWrites::setDone(database, clock_, id, done); });
}

// Passes just the new title, whereas updateSubtask hands over a whole record that may carry older
// values of other fields.
Subtask TavlinStore::renameSubtask(const EntityID& id, const QString& title) const {
    return write([&](Database& database) { return SubtaskWrites::rename(database, clock_, id, title); });
}

void TavlinStore::deleteSubtask(const EntityID& id) const {
    write([&](Database& database) { SubtaskWrites::remove(database, clock_, id); });
}

Reminder TavlinStore::createReminder(const Reminder& reminder) const {
    return write([&](Database& database) { return ReminderWrites::create(database, clock_, reminder); });
}

Reminder TavlinStore::updateReminder(const Reminder& reminder) const {
    return write([&](Database& database) { return ReminderWrites::update(database, clock_, reminder); });
}

void TavlinStore::deleteReminder(const EntityID& id) const {
    write([&](Database& database) { ReminderWrites::remove(database, clock_, id); });
}

void TavlinStore::setDayNote(const LocalDate& date, const QString& text) const {
    write([&](Database& database) { DayWrites::setDayNote(database, clock_, date, text); });
}

// The work is in writeDayOff, and this method adds the transaction around it.
void TavlinStore::setDayOff(const LocalDate& date, bool isOff) const {
    write([&](Database& database) { writeDayOff(database, date, isOff); });
}

// Like saveItem, it expects to be called inside a write and does not open one, so it can be
// combined with other changes.
void TavlinStore::writeDayOff(Database& database, const LocalDate& date, bool isOff) const {
    DayWrites::writeDayOff(database, clock_, date, isOff);
}

void TavlinStore::setSetting(const QString& key, const JSONValue& value) const {
    write([&](Database& database) { DayWrites::setSetting(database, clock_, key, value); });
}

// Removal is given the clock too, just as saving a setting is.
void TavlinStore::deleteSetting(const QString& key) const {
    write([&](Database& database) { DayWrites::deleteSetting(database, clock_, key); });
}

}  // namespace tavlin

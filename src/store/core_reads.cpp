// The core one-time reads, observers and search of TavlinStore: thin wrappers of the Queries,
// run in one read transaction or tracked by an observation.
#include "replication/record_rows.h"
#include "replication/row_coding.h"
#include "store/core_queries.h"
#include "store/item_search.h"
#include "store/tavlin_store.h"

namespace tavlin {

namespace {

// Overdue items come first, followed by the day's own scheduled items, each part in the order its
// query gave. Nothing is sorted again or checked for duplicates, so an item returned by both
// queries would be listed twice. todayItems and observeTodayItems share this function, which keeps
// their order the same.
std::vector<Item> dayList(Database& database, const LocalDate& day, const Calendar& calendar) {
    std::vector<Item> result = Queries::overdue(database, day, calendar);
    // The day is passed as both ends of the range, which narrows the general range query to one
    // day.
    std::vector<Item> scheduled = Queries::scheduled(database, day, day, calendar);
    // The items are moved rather than copied, so scheduled holds only emptied-out values
    // afterwards and must not be read again.
    result.insert(result.end(), std::make_move_iterator(scheduled.begin()), std::make_move_iterator(scheduled.end()));
    return result;
}

}  // namespace

// Matching happens in memory: each item not marked deleted is loaded, then filtered by ItemSearch.
// The cost therefore grows with the number of live items, whatever the limit is.
std::vector<Item> TavlinStore::searchItems(const QString& query, int64_t limit) const {
    // The words are split before the read: a query without words never touches the database.
    if (ItemSearch::words(query).isEmpty()) return {};
    // The limit is kept out of this statement on purpose of the result: with a limit of 20 in the
    // SQL, the first 20 ids would be taken before a single word was compared, and later matches
    // would be lost.
    std::vector<Item> live = read([](Database& database) {
        // Ordered by id so items equal on status and edit time keep one fixed order.
        return RecordRows<Item>::select(database, QStringLiteral("SELECT * FROM item WHERE deleted = 0 ORDER BY id"));
    });
    // By now the read has returned, so the selection works on plain values and does not hold the
    // read transaction open.
    return ItemSearch::select(std::move(live), query, limit);
}

std::vector<TavlinList> TavlinStore::lists() const {
    return read([](Database& db) { return Queries::lists(db); });
}

// Capturing by reference is enough in the one-time reads, because the fetch has finished before
// read returns its result. The observers below cannot do this.
std::optional<Item> TavlinStore::item(const EntityID& id) const {
    return read([&](Database& db) { return Queries::item(db, id); });
}

std::vector<Item> TavlinStore::items(const EntityID& inList) const {
    return read([&](Database& db) { return Queries::items(db, inList); });
}

// The same query feeds observeInboxItems, so a one-time read and an observation agree on what
// belongs to the inbox.
std::vector<Item> TavlinStore::inboxItems() const {
    return read([](Database& db) { return Queries::inbox(db); });
}

// The range and the calendar go to the query unchanged; a reversed range is not checked or swapped
// here.
std::vector<Item> TavlinStore::scheduledItems(const LocalDate& from, const LocalDate& through,
                                              const Calendar& calendar) const {
    return read([&](Database& db) { return Queries::scheduled(db, from, through, calendar); });
}

// Both queries of dayList run inside one read. With two separate reads, an item rescheduled
// between them could show up in both parts or in neither.
std::vector<Item> TavlinStore::todayItems(const LocalDate& day, const Calendar& calendar) const {
    return read([&](Database& db) { return dayList(db, day, calendar); });
}

std::vector<Subtask> TavlinStore::subtasks(const EntityID& of) const {
    return read([&](Database& db) { return Queries::subtasks(db, of); });
}

std::vector<Reminder> TavlinStore::reminders(const EntityID& of) const {
    return read([&](Database& db) { return Queries::reminders(db, of); });
}

std::optional<DayNote> TavlinStore::dayNote(const LocalDate& day) const {
    return read([&](Database& db) { return Queries::dayNote(db, day); });
}

// Like scheduledItems, this hands both ends of the range on as given, but it needs no calendar.
std::vector<DayOff> TavlinStore::daysOff(const LocalDate& from, const LocalDate& through) const {
    return read([&](Database& db) { return Queries::daysOff(db, from, through); });
}

std::optional<Setting> TavlinStore::setting(const QString& key) const {
    return read([&](Database& db) { return Queries::setting(db, key); });
}

// Each observer captures its arguments by value into the fetch.

Observation TavlinStore::observeItem(const EntityID& id, Executor executor,
                                     std::function<void(const std::optional<Item>&)> onValue,
                                     ErrorHandler onError) const {
    // The id is copied because the fetch can run again long after this call, when the caller's
    // reference may no longer be valid. The executor and both handlers were taken by value, so
    // they are moved on.
    return observe<std::optional<Item>>([id](Database& db) { return Queries::item(db, id); }, std::move(executor),
                                        std::move(onValue), std::move(onError));
}

Observation TavlinStore::observeLists(Executor executor, std::function<void(const std::vector<TavlinList>&)> onValue,
                                      ErrorHandler onError) const {
    // The template argument names the fetched type and has to agree with the parameter of onValue.
    return observe<std::vector<TavlinList>>([](Database& db) { return Queries::lists(db); }, std::move(executor),
                                            std::move(onValue), std::move(onError));
}

Observation TavlinStore::observeItems(const EntityID& inList, Executor executor, ItemsHandler onValue,
                                      ErrorHandler onError) const {
    // The list is fixed when the observation starts. Showing another list takes a new observation.
    return observe<std::vector<Item>>([inList](Database& db) { return Queries::items(db, inList); },
                                      std::move(executor), std::move(onValue), std::move(onError));
}

Observation TavlinStore::observeInboxItems(Executor executor, ItemsHandler onValue, ErrorHandler onError) const {
    return observe<std::vector<Item>>([](Database& db) { return Queries::inbox(db); }, std::move(executor),
                                      std::move(onValue), std::move(onError));
}

Observation TavlinStore::observeInboxCount(Executor executor, std::function<void(const int64_t&)> onValue,
                                           ErrorHandler onError) const {
    // The number comes from its own query, so an observer that needs just the count does not load
    // the inbox items.
    return observe<int64_t>([](Database& db) { return Queries::inboxCount(db); }, std::move(executor),
                            std::move(onValue), std::move(onError));
}

Observation TavlinStore::observeOpenNotes(Executor executor, ItemsHandler onValue, ErrorHandler onError) const {
    return observe<std::vector<Item>>([](Database& db) { return Queries::openNotes(db); }, std::move(executor),
                                      std::move(onValue), std::move(onError));
}

Observation TavlinStore::observeTodayItems(const LocalDate& day, const Calendar& calendar, Executor executor,
                                           ItemsHandler onValue, ErrorHandler onError) const {
    // The day is a copied value and does not advance at midnight: later fetches still ask for the
    // day given at the start. A caller that follows the current date has to observe again when the
    // date or the calendar changes.
    return observe<std::vector<Item>>([day, calendar](Database& db) { return dayList(db, day, calendar); },
                                      std::move(executor), std::move(onValue), std::move(onError));
}

Observation TavlinStore::observeOpenItemCounts(Executor executor,
                                               std::function<void(const std::map<EntityID, int64_t>&)> onValue,
                                               ErrorHandler onError) const {
    // One fetch returns the counts of different lists together in a map, so a caller does not need
    // an observation per list.
    return observe<std::map<EntityID, int64_t>>([](Database& db) { return Queries::openItemCounts(db); },
                                                std::move(executor), std::move(onValue), std::move(onError));
}

Observation TavlinStore::observeSubtasks(const EntityID& of, Executor executor,
                                         std::function<void(const std::vector<Subtask>&)> onValue,
                                         ErrorHandler onError) const {
    // The owner's id is copied for the same reason as in observeItem.
    return observe<std::vector<Subtask>>([of](Database& db) { return Queries::subtasks(db, of); }, std::move(executor),
                                         std::move(onValue), std::move(onError));
}

Observation TavlinStore::observeDayNote(const LocalDate& day, Executor executor,
                                        std::function<void(const std::optional<DayNote>&)> onValue,
                                        ErrorHandler onError) const {
    return observe<std::optional<DayNote>>([day](Database& db) { return Queries::dayNote(db, day); },
                                           std::move(executor), std::move(onValue), std::move(onError));
}

Observation TavlinStore::observeDaysOff(const LocalDate& from, const LocalDate& through, Executor executor,
                                        std::function<void(const std::vector<DayOff>&)> onValue,
                                        ErrorHandler onError) const {
    // Both ends of the range are copied and stay fixed, so a view that scrolls to other dates
    // needs a new observation.
    return observe<std::vector<DayOff>>([from, through](Database& db) { return Queries::daysOff(db, from, through); },
                                        std::move(executor), std::move(onValue), std::move(onError));
}

}  // namespace tavlin

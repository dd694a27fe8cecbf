// Place and car-connection triggers: the triggers of an item, the active ones with their items, the
// recently used places, adding and deleting.
#include "store/place_triggers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <unordered_map>

#include "replication/change_ledger.h"
#include "replication/record_rows.h"
#include "replication/row_coding.h"
#include "store/tavlin_store.h"
#include "store/write_forms.h"

namespace tavlin {

// Looks at the trigger's own deleted flag alone; unlike activeTriggers, it does not ask whether
// the item is live or open.
std::vector<TriggerReminder> Queries::triggers(Database& database, const EntityID& itemId) {
    return RecordRows<TriggerReminder>::select(
        database, QStringLiteral("SELECT * FROM trigger_reminder WHERE item_id = ? AND deleted = 0 ORDER BY id"),
        {itemId.string()});
}

// Joins in memory from two queries: first the live triggers, then the items they name. The result
// follows the first query, hence the order by trigger id.
std::vector<ActiveTrigger> Queries::activeTriggers(Database& database) {
    const std::vector<TriggerReminder> triggers = RecordRows<TriggerReminder>::select(
        database, QStringLiteral("SELECT * FROM trigger_reminder WHERE deleted = 0 ORDER BY id"), {});
    if (triggers.empty()) return {};
    // A set, so an item with three triggers is asked for once.
    QSet<QString> itemIds;
    for (const TriggerReminder& trigger : triggers) itemIds.insert(trigger.itemId.string());
    // The ids travel as one JSON array in a single bound argument, which json_each unpacks, so
    // their number cannot run into SQLite's argument limit.
    QJsonArray array;
    for (const QString& id : itemIds) array.append(id);
    std::unordered_map<EntityID, Item> items;
    for (Item& item : RecordRows<Item>::select(
             database,
             QStringLiteral("SELECT * FROM item WHERE id IN (SELECT value FROM json_each(?)) AND deleted = 0 "
                            "AND status = 'open' ORDER BY id"),
             {QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact))}))
        items.try_emplace(item.id, std::move(item));
    std::vector<ActiveTrigger> result;
    for (const TriggerReminder& trigger : triggers) {
        const auto found = items.find(trigger.itemId);
        // A trigger whose item is deleted or not open finds no entry and is left out. The item is
        // copied, not moved, because a later trigger may need the same entry.
        if (found != items.end()) result.push_back({trigger, found->second});
    }
    return result;
}

// Walks the rows from newest to oldest and keeps the first one met for each name, which is
// therefore the newest.
std::vector<TriggerReminder> Queries::recentPlaces(Database& database, int64_t limit) {
    std::vector<TriggerReminder> result;
    // The loop stops only when the size equals the limit, so a limit of 0 or less would never stop
    // it and has to be caught here.
    if (limit <= 0) return result;
    QSet<QString> seen;
    // Ties on updated_at end on the id, so the answer does not depend on the database's row order.
    for (TriggerReminder& trigger : RecordRows<TriggerReminder>::select(
             database,
             QStringLiteral("SELECT * FROM trigger_reminder WHERE lat IS NOT NULL AND place_name <> '' "
                            "ORDER BY updated_at DESC, id DESC"),
             {})) {
        // Folded for comparison only: "Home" and "HOME" count as one place, while the returned
        // trigger keeps its own spelling.
        const QString name = trigger.placeName.toLower();
        if (seen.contains(name)) continue;
        seen.insert(name);
        result.push_back(std::move(trigger));
        // The limit counts distinct names, which is why it is not in the SQL. Rows Home, home,
        // Work, Gym with a limit of 2 give Home and Work; a LIMIT 2 in the query would have given
        // Home alone.
        if (int64_t(result.size()) == limit) break;
    }
    return result;
}

std::vector<TriggerReminder> TavlinStore::triggers(const EntityID& of) const {
    return read([&](Database& database) { return Queries::triggers(database, of); });
}

Observation TavlinStore::observeTriggers(const EntityID& of, Executor executor,
                                         std::function<void(const std::vector<TriggerReminder>&)> onValue,
                                         ErrorHandler onError) const {
    // The id is captured by value because the fetch can run again after this call has returned,
    // when the caller's reference may be gone.
    return observe<std::vector<TriggerReminder>>([of](Database& database) { return Queries::triggers(database, of); },
                                                 std::move(executor), std::move(onValue), std::move(onError));
}

std::vector<ActiveTrigger> TavlinStore::activeTriggers() const {
    return read([](Database& database) { return Queries::activeTriggers(database); });
}

Observation TavlinStore::observeActiveTriggers(Executor executor,
                                               std::function<void(const std::vector<ActiveTrigger>&)> onValue,
                                               ErrorHandler onError) const {
    return observe<std::vector<ActiveTrigger>>([](Database& database) { return Queries::activeTriggers(database); },
                                               std::move(executor), std::move(onValue), std::move(onError));
}

std::vector<TriggerReminder> TavlinStore::recentPlaces(int64_t limit) const {
    return read([&](Database& database) { return Queries::recentPlaces(database, limit); });
}

void TavlinStore::addTrigger(const TriggerReminder& trigger) const {
    write([&](Database& database) { WriteForms::create(database, clock_, trigger); });
}

// Leaves a tombstone instead of removing the row, so the place of a deleted trigger can still turn
// up in recentPlaces.
void TavlinStore::deleteTrigger(const EntityID& id) const {
    write([&](Database& database) { ChangeLedger::tombstoneRecord<TriggerReminder>(database, clock_, id); });
}

}  // namespace tavlin

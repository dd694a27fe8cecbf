// The alert-planning snapshot: its query, the one-time read, the changes after a journal position and the
// observation of that position.
#include "store/alert_inputs.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

#include "records/day_off.h"
#include "replication/hlc.h"
#include "replication/record_rows.h"
#include "replication/row_coding.h"
#include "replication/sync_state.h"
#include "store/occurrence_queries.h"
#include "store/settings_map.h"
#include "store/tavlin_store.h"

namespace tavlin {

namespace {

// A snapshot is kept for as long as the application runs: its vectors hold little more than their records,
// where growing by doubling would leave up to half of each unused.
template <class R>
void fit(std::vector<R>& records) {
    if (records.capacity() - records.size() > records.size() / 8 + 16) records.shrink_to_fit();
}

// A snapshot is kept for as long as the application runs: its items' texts keep no room beyond their characters
// (decoding reserves one for every byte, almost twice what a title in Cyrillic needs).
void fitTexts(std::vector<Item>& items) {
    for (Item& item : items) {
        item.title.squeeze();
        item.body.squeeze();
        if (item.rrule) item.rrule->squeeze();
    }
}

// The exceptions of the repeating ones of `inputs.items`, the days off and the settings.
void readTheRest(Database& database, const LocalDate& today, const Calendar& calendar, AlertInputs& inputs) {
    std::vector<EntityID> repeating;
    for (const Item& item : inputs.items) {
        if (item.rrule) repeating.push_back(item.id);
    }
    inputs.exceptions = OccurrenceQueries::exceptions(database, repeating);  // no query for no items

    // Days off from yesterday on, with no upper bound: stored date texts compare as dates.
    const LocalDate yesterday = today.adding(-1, calendar);
    for (const DayOff& dayOff :
         RecordRows<DayOff>::select(database, QStringLiteral("SELECT * FROM day_off WHERE deleted = 0 AND date >= ?"),
                                    {yesterday.toString()})) {
        inputs.daysOff.insert(dayOff.date);
    }

    inputs.settings = AlertQueries::settings(database);
}

}  // namespace

AlertInputs AlertQueries::inputs(Database& database, const LocalDate& today, const Calendar& calendar) {
    AlertInputs inputs;
    inputs.items = RecordRows<Item>::select(database,
                                            QStringLiteral("SELECT * FROM item WHERE deleted = 0 AND id IN\n"
                                                           "  (SELECT item_id FROM reminder WHERE deleted = 0)\n"
                                                           "ORDER BY id"),
                                            {});

    // Reminders are matched to the items in memory: reminders of deleted or missing items fall out.
    QSet<EntityID> itemIds;
    itemIds.reserve(qsizetype(inputs.items.size()));
    for (const Item& item : inputs.items) itemIds.insert(item.id);
    for (Reminder& reminder : RecordRows<Reminder>::select(
             database, QStringLiteral("SELECT * FROM reminder WHERE deleted = 0 ORDER BY id"), {})) {
        if (itemIds.contains(reminder.itemId)) inputs.reminders.push_back(std::move(reminder));
    }

    readTheRest(database, today, calendar, inputs);
    fit(inputs.items);
    fitTexts(inputs.items);
    fit(inputs.reminders);
    fit(inputs.exceptions);
    // The snapshot's pages are the greater part of the store's: they are not kept for a read that comes next.
    database.releaseCachedPages();
    return inputs;
}

namespace {

// More changed items than this are read as a whole snapshot.
constexpr qsizetype wholeReadAbove = 512;

QString jsonArray(const QSet<EntityID>& ids) {
    QJsonArray array;
    for (const EntityID& id : ids) array.append(id.string());
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Replaces the records of `items` in `sorted` (ordered by `key`) with `fresh` (ordered the same way).
template <class R, class Key, class Owner>
void replaceRecords(std::vector<R>& sorted, std::vector<R>&& fresh, const QSet<EntityID>& items, Key key, Owner owner) {
    std::erase_if(sorted, [&](const R& record) { return items.contains(owner(record)); });
    const size_t needed = sorted.size() + fresh.size();
    if (needed > sorted.capacity()) sorted.reserve(needed + needed / 16);
    for (R& record : fresh) {
        const auto at = std::lower_bound(sorted.begin(), sorted.end(), key(record),
                                         [&](const R& held, const EntityID& id) { return key(held) < id; });
        sorted.insert(at, std::move(record));
    }
    fit(sorted);
}

}  // namespace

int64_t AlertQueries::changePosition(Database& database) {
    const auto value = database.fetchValue(QStringLiteral("SELECT coalesce(max(seq), 0) FROM alert_input_change"));
    return value ? value->integer().value_or(0) : 0;
}

AlertQueries::InstantClocks AlertQueries::instantClocks(Database& database, const EntityID& reminderId,
                                                        const EntityID& itemId,
                                                        const std::optional<EntityID>& exceptionId) {
    // The field clocks are the writers' own: they say when the time was set, not when it reached this device. A
    // clock that once ran ahead (a device's, or this one's before it was set back) keeps every later stamp ahead
    // too, so a stamp counts no later than the writer's own time of the record's last write, its "updated_at".
    InstantClocks clocks;
    const auto look = [&](std::optional<Instant>& latest, const QString& entity, const QString& id,
                          std::optional<Instant> updatedAt, std::initializer_list<const char*> fields) {
        const std::optional<RecordState> state = SyncState::load(database, entity, id);
        if (!state || !updatedAt) return;
        std::optional<HLC> set;
        for (const char* name : fields) {
            const auto field = state->fields.find(QString::fromLatin1(name));
            if (field == state->fields.end()) continue;
            const std::optional<HLC> stamp = HLC::fromString(field->second.hlc);
            if (stamp && (!set || *stamp > *set)) set = stamp;
        }
        if (!set) return;
        const Instant at = std::min(Instant::fromUnixSeconds(double(set->wallMs) / 1000.0), *updatedAt);
        if (!latest || at > *latest) latest = at;
    };
    const auto at = [](const auto& row) { return row ? std::optional<Instant>(row->updatedAt) : std::nullopt; };
    look(clocks.time, QStringLiteral("reminder"), reminderId.string(),
         at(RecordRows<Reminder>::fetch(database, reminderId.string())), {"offset_min", "at"});
    const std::optional<Instant> itemUpdated = at(RecordRows<Item>::fetch(database, itemId.string()));
    look(clocks.time, QStringLiteral("item"), itemId.string(), itemUpdated, {"start_at", "tz", "date"});
    look(clocks.rule, QStringLiteral("item"), itemId.string(), itemUpdated, {"rrule"});
    if (exceptionId)
        look(clocks.time, QStringLiteral("occurrence"), exceptionId->string(),
             at(RecordRows<OccurrenceException>::fetch(database, exceptionId->string())),
             {"new_start", "new_tz", "new_date"});
    return clocks;
}

AlertInputChanges AlertQueries::changes(Database& database, std::optional<int64_t> position, const LocalDate& today,
                                        const Calendar& calendar, const QSet<EntityID>& alsoRead) {
    AlertInputChanges changes;
    changes.position = changePosition(database);
    const auto whole = [&] {
        changes.complete = true;
        changes.inputs = inputs(database, today, calendar);
        return std::move(changes);
    };
    if (!position || *position > changes.position) return whole();
    const auto oldest = database.fetchValue(QStringLiteral("SELECT min(seq) FROM alert_input_change"));
    if (oldest && !oldest->isNull() && *position < *oldest->integer() - 1) return whole();
    database.forEachRow(
        QStringLiteral("SELECT DISTINCT item_id FROM alert_input_change WHERE seq > ? AND item_id <> ''"),
        {qint64(*position)}, [&](const Row& row) {
            if (const auto id = EntityID::fromString(row.value(0).text().value_or(QString())))
                changes.items.insert(*id);
        });
    changes.items.unite(alsoRead);
    if (changes.items.size() > wholeReadAbove) return whole();

    AlertInputs& read = changes.inputs;
    if (!changes.items.isEmpty()) {
        // Each named item looks its reminders up by the index: an IN list of every reminder's item would scan
        // the whole reminder table for one change.
        const QString named = jsonArray(changes.items);
        read.items =
            RecordRows<Item>::select(database,
                                     QStringLiteral("SELECT * FROM item WHERE deleted = 0\n"
                                                    "  AND id IN (SELECT value FROM json_each(?))\n"
                                                    "  AND EXISTS (SELECT 1 FROM reminder\n"
                                                    "    WHERE reminder.item_id = item.id AND reminder.deleted = 0)\n"
                                                    "ORDER BY id"),
                                     {named});
        fitTexts(read.items);
        QSet<EntityID> itemIds;
        for (const Item& item : read.items) itemIds.insert(item.id);
        for (Reminder& reminder : RecordRows<Reminder>::select(
                 database,
                 QStringLiteral(
                     "SELECT * FROM reminder WHERE deleted = 0 AND item_id IN (SELECT value FROM json_each(?)) "
                     "ORDER BY id"),
                 {named})) {
            if (itemIds.contains(reminder.itemId)) read.reminders.push_back(std::move(reminder));
        }
    }
    readTheRest(database, today, calendar, read);
    return changes;
}

void AlertQueries::apply(AlertInputs& snapshot, AlertInputChanges changes) {
    if (changes.complete) {
        snapshot = std::move(changes.inputs);
        return;
    }
    AlertInputs& read = changes.inputs;
    replaceRecords(
        snapshot.items, std::move(read.items), changes.items, [](const Item& r) { return r.id; },
        [](const Item& r) { return r.id; });
    replaceRecords(
        snapshot.reminders, std::move(read.reminders), changes.items, [](const Reminder& r) { return r.id; },
        [](const Reminder& r) { return r.itemId; });
    replaceRecords(
        snapshot.exceptions, std::move(read.exceptions), changes.items,
        [](const OccurrenceException& r) { return r.id; }, [](const OccurrenceException& r) { return r.itemId; });
    snapshot.daysOff = std::move(read.daysOff);
    snapshot.settings = std::move(read.settings);
}

AlertInputs TavlinStore::alertInputs(const LocalDate& today, const Calendar& calendar) const {
    return read([&](Database& database) { return AlertQueries::inputs(database, today, calendar); });
}

AlertInputChanges TavlinStore::alertInputChanges(std::optional<int64_t> position, const LocalDate& today,
                                                 const Calendar& calendar, const QSet<EntityID>& alsoRead) const {
    return read(
        [&](Database& database) { return AlertQueries::changes(database, position, today, calendar, alsoRead); });
}

Observation TavlinStore::observeAlertInputChanges(Executor executor, std::function<void(int64_t)> onValue,
                                                  ErrorHandler onError) const {
    return observe<int64_t>([](Database& database) { return AlertQueries::changePosition(database); },
                            std::move(executor), std::move(onValue), std::move(onError));
}

}  // namespace tavlin

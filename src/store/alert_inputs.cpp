// The alert-planning snapshot: its query, the one-time read and the observation.
#include "store/alert_inputs.h"

#include "records/day_off.h"
#include "replication/record_rows.h"
#include "replication/row_coding.h"
#include "store/occurrence_queries.h"
#include "store/settings_map.h"
#include "store/tavlin_store.h"

namespace tavlin {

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
    for (Reminder& reminder :
         RecordRows<Reminder>::select(database, QStringLiteral("SELECT * FROM reminder WHERE deleted = 0 ORDER BY id"), {})) {
        if (itemIds.contains(reminder.itemId)) inputs.reminders.push_back(std::move(reminder));
    }

    // Days off from yesterday on, with no upper bound: stored date texts compare as dates.
    const LocalDate yesterday = today.adding(-1, calendar);
    for (const DayOff& dayOff : RecordRows<DayOff>::select(
             database, QStringLiteral("SELECT * FROM day_off WHERE deleted = 0 AND date >= ?"), {yesterday.toString()})) {
        inputs.daysOff.insert(dayOff.date);
    }

    inputs.settings = AlertQueries::settings(database);

    std::vector<EntityID> repeating;
    for (const Item& item : inputs.items) {
        if (item.rrule) repeating.push_back(item.id);
    }
    inputs.exceptions = OccurrenceQueries::exceptions(database, repeating);  // no query for no items
    return inputs;
}

AlertInputs TavlinStore::alertInputs(const LocalDate& today, const Calendar& calendar) const {
    return read([&](Database& database) { return AlertQueries::inputs(database, today, calendar); });
}

Observation TavlinStore::observeAlertInputs(const LocalDate& today, const Calendar& calendar, Executor executor,
                                            std::function<void(const AlertInputs&)> onValue,
                                            ErrorHandler onError) const {
    // The day and calendar are fixed when the observation starts and never advanced.
    return observe<AlertInputs>(
        [today, calendar](Database& database) { return AlertQueries::inputs(database, today, calendar); },
        std::move(executor), std::move(onValue), std::move(onError));
}

}  // namespace tavlin

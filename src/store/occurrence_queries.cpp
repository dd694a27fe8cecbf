// The dated lists of the store and their one-shot reads and observations.
#include "store/occurrence_queries.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>

#include "replication/record_rows.h"
#include "replication/row_coding.h"
#include "scheduling/recurrence.h"
#include "store/core_queries.h"
#include "store/tavlin_store.h"

namespace tavlin {

namespace {

template <StoreRecord R>
std::vector<R> fetchRows(Database& database, const QString& sql, const Arguments& arguments) {
    const auto columns = RowCoding::columns(database, RecordRows<R>::table());
    return database.fetchAll(sql, arguments, [&](const Row& row) { return RecordRows<R>::decode(row, columns); });
}

// One-off items of the candidates, in their order; an item with any rule text is a series.
void appendOneOffs(std::vector<Occurrence>& into, std::vector<Item> candidates) {
    for (Item& item : candidates)
        if (!item.rrule) into.emplace_back(std::move(item));
}

// The live exceptions of the live series that can change the days [from, through]: those whose original
// start or new timing falls near them (a text that is not a plain four-digit-year date or instant counts
// as near), and every exception of an item with one moved near them, so that the first exception of
// each original start is the same as among all of them. Instants are stored in UTC: a day's instants
// lie within a day of it, two days of margin keep clear of any zone.
std::vector<OccurrenceException> windowExceptions(Database& database, const LocalDate& from,
                                                  const LocalDate& through) {
    static const QString near = QStringLiteral(
        "(%1 IS NOT NULL AND (substr(%1, 1, 10) BETWEEN ?1 AND ?2 "
        "OR %1 NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*'))");
    static const QString movedNear =
        near.arg(QStringLiteral("new_start")) + QStringLiteral(" OR ") + near.arg(QStringLiteral("new_date"));
    static const QString sql =
        QStringLiteral(
            "WITH live AS (SELECT * FROM occurrence WHERE deleted = 0 AND item_id IN "
            "(SELECT id FROM item WHERE rrule IS NOT NULL AND deleted = 0)) "
            "SELECT * FROM live WHERE ") +
        near.arg(QStringLiteral("original_start")) + QStringLiteral(" OR ") + movedNear +
        QStringLiteral(" OR item_id IN (SELECT item_id FROM live WHERE ") + movedNear +
        QStringLiteral(") ORDER BY id");
    return fetchRows<OccurrenceException>(database, sql,
                                          {from.plus(-2).toString(), through.plus(2).toString()});
}

void appendSeries(Database& database, std::vector<Occurrence>& into, const LocalDate& from, const LocalDate& through,
                  const Calendar& calendar) {
    const std::vector<Item> series = OccurrenceQueries::recurringItems(database);
    if (series.empty()) return;
    std::vector<Occurrence> expanded =
        Recurrence::expand(series, windowExceptions(database, from, through), from, through, calendar);
    into.insert(into.end(), std::make_move_iterator(expanded.begin()), std::make_move_iterator(expanded.end()));
}

}  // namespace

std::vector<OccurrenceException> OccurrenceQueries::exceptions(Database& database,
                                                               const std::vector<EntityID>& itemIds) {
    if (itemIds.empty()) return {};
    // One statement whatever the number of items: the identifiers travel as one JSON array.
    QJsonArray array;
    for (const EntityID& id : itemIds) array.append(id.string());
    return fetchRows<OccurrenceException>(
        database,
        QStringLiteral("SELECT * FROM occurrence WHERE deleted = 0 AND item_id IN (SELECT value FROM json_each(?)) "
                       "ORDER BY id"),
        {QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact))});
}

std::vector<Item> OccurrenceQueries::recurringItems(Database& database) {
    return fetchRows<Item>(database, QStringLiteral("SELECT * FROM item WHERE rrule IS NOT NULL AND deleted = 0 ORDER BY id"),
                           {});
}

std::vector<Occurrence> OccurrenceQueries::scheduled(Database& database, const LocalDate& from,
                                                     const LocalDate& through, const Calendar& calendar) {
    std::vector<Occurrence> result;
    appendOneOffs(result, Queries::scheduled(database, from, through, calendar));
    appendSeries(database, result, from, through, calendar);
    return sorted(std::move(result), calendar);
}

std::vector<Occurrence> OccurrenceQueries::today(Database& database, const LocalDate& day, const Calendar& calendar) {
    std::vector<Occurrence> result;
    appendOneOffs(result, Queries::overdue(database, day, calendar));
    appendOneOffs(result, Queries::scheduled(database, day, day, calendar));
    appendSeries(database, result, day.adding(-7, calendar), day, calendar);
    return sorted(std::move(result), calendar);
}

std::vector<Occurrence> OccurrenceQueries::sorted(std::vector<Occurrence> occurrences, const Calendar& calendar) {
    struct Keyed {
        double start;
        int64_t sort;
        size_t index;
    };
    // Keys are computed once per occurrence, and the first instant of a day once per date.
    std::map<LocalDate, double> dayStarts;
    std::vector<Keyed> keys;
    keys.reserve(occurrences.size());
    for (size_t i = 0; i < occurrences.size(); ++i) {
        const ItemTiming& timing = occurrences[i].item.timing;
        double start = std::numeric_limits<double>::infinity();  // untimed: after every real instant
        if (const auto* day = timing.asAllDay()) {
            auto found = dayStarts.find(day->date);
            if (found == dayStarts.end())
                found = dayStarts.emplace(day->date, day->date.startOfDay(calendar).seconds).first;
            start = found->second;
        } else if (const auto* at = timing.asAt()) {
            start = at->instant.seconds;
        }
        keys.push_back({start, occurrences[i].item.sort, i});
    }
    // The id text is built only for ties of start and sort, and once per occurrence.
    std::vector<std::optional<QString>> ids(occurrences.size());
    auto id = [&](size_t index) -> const QString& {
        if (!ids[index]) ids[index] = occurrences[index].id();
        return *ids[index];
    };
    std::stable_sort(keys.begin(), keys.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.start != b.start) return a.start < b.start;
        if (a.sort != b.sort) return a.sort < b.sort;
        return id(a.index) < id(b.index);
    });
    std::vector<Occurrence> result;
    result.reserve(occurrences.size());
    for (const Keyed& key : keys) result.push_back(std::move(occurrences[key.index]));
    return result;
}

std::vector<Occurrence> TavlinStore::scheduledOccurrences(const LocalDate& from, const LocalDate& through,
                                                          const Calendar& calendar) const {
    return read([&](Database& database) { return OccurrenceQueries::scheduled(database, from, through, calendar); });
}

std::vector<Occurrence> TavlinStore::todayOccurrences(const LocalDate& day, const Calendar& calendar) const {
    return read([&](Database& database) { return OccurrenceQueries::today(database, day, calendar); });
}

std::vector<OccurrenceException> TavlinStore::occurrenceExceptions(const EntityID& of) const {
    return read([&](Database& database) { return OccurrenceQueries::exceptions(database, {of}); });
}

Observation TavlinStore::observeScheduledOccurrences(const LocalDate& from, const LocalDate& through,
                                                     const Calendar& calendar, Executor executor,
                                                     OccurrencesHandler onValue, ErrorHandler onError) const {
    return observe<std::vector<Occurrence>>(
        [from, through, calendar](Database& database) {
            return OccurrenceQueries::scheduled(database, from, through, calendar);
        },
        std::move(executor), std::move(onValue), std::move(onError));
}

Observation TavlinStore::observeTodayOccurrences(const LocalDate& day, const Calendar& calendar, Executor executor,
                                                 OccurrencesHandler onValue, ErrorHandler onError) const {
    return observe<std::vector<Occurrence>>(
        [day, calendar](Database& database) { return OccurrenceQueries::today(database, day, calendar); },
        std::move(executor), std::move(onValue), std::move(onError));
}

}  // namespace tavlin

// Habit data and writes: the snapshot and its lookups, saving a habit, the delete cascade, the
// day-log write and the single-task writes.
#include "store/habit_data.h"

#include <algorithm>

#include "replication/change_ledger.h"
#include "replication/record_rows.h"
#include "replication/row_coding.h"
#include "store/tavlin_store.h"
#include "store/write_forms.h"

namespace tavlin {

namespace {

template <StoreRecord R>
std::vector<R> fetchRows(Database& database, const QString& condition, const Arguments& arguments) {
    return RecordRows<R>::select(
        database, QStringLiteral("SELECT * FROM \"%1\" WHERE %2").arg(RecordRows<R>::table(), condition), arguments);
}

template <class R>
std::vector<R> ofHabit(const std::vector<R>& rows, const EntityID& habitId) {
    std::vector<R> result;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(result),
                 [&](const R& row) { return row.habitId == habitId; });
    // Identifiers order by their lowercase text, so comparing them compares the texts.
    std::stable_sort(result.begin(), result.end(), [](const R& a, const R& b) {
        return a.sort != b.sort ? a.sort < b.sort : a.id < b.id;
    });
    return result;
}

// Soft-deletes every live row of R that hangs on the habit, in database order, each with a delete change.
template <StoreRecord R>
void tombstoneChildren(Database& database, const StoreClock& clock, const EntityID& habitId) {
    for (const R& row : fetchRows<R>(database, QStringLiteral("habit_id = ? AND deleted = 0"), {habitId.string()}))
        ChangeLedger::tombstoneRecord<R>(database, clock, row.id);
}

// Stages, tasks and logs first, then the habit: a missing or deleted habit rolls the children back.
void deleteHabitCascade(Database& database, const StoreClock& clock, const EntityID& habitId) {
    tombstoneChildren<HabitStage>(database, clock, habitId);
    tombstoneChildren<HabitTask>(database, clock, habitId);
    tombstoneChildren<HabitLog>(database, clock, habitId);
    ChangeLedger::tombstoneRecord<Habit>(database, clock, habitId);
}

}  // namespace

std::vector<HabitStage> HabitData::stagesOf(const EntityID& habitId) const { return ofHabit(stages, habitId); }

std::vector<HabitTask> HabitData::tasksOf(const EntityID& habitId) const { return ofHabit(tasks, habitId); }

HabitData Queries::habitData(Database& database, const LocalDate& from, const LocalDate& through) {
    HabitData data;
    data.habits = fetchRows<Habit>(database, QStringLiteral("deleted = 0 ORDER BY archived, sort, created_at"), {});
    data.stages = fetchRows<HabitStage>(database, QStringLiteral("deleted = 0"), {});
    data.tasks = fetchRows<HabitTask>(database, QStringLiteral("deleted = 0"), {});
    for (HabitLog& log : fetchRows<HabitLog>(database, QStringLiteral("deleted = 0 AND date >= ? AND date <= ?"),
                                             {from.toString(), through.toString()})) {
        const EntityID habitId = log.habitId;
        const LocalDate date = log.date;
        data.logs[habitId].insert_or_assign(date, std::move(log));
    }
    return data;
}

HabitData TavlinStore::habitData(const LocalDate& from, const LocalDate& through) const {
    return read([&](Database& database) { return Queries::habitData(database, from, through); });
}

Observation TavlinStore::observeHabitData(const LocalDate& from, const LocalDate& through, Executor executor,
                                          std::function<void(const HabitData&)> onValue, ErrorHandler onError) const {
    return observe<HabitData>([from, through](Database& database) { return Queries::habitData(database, from, through); },
                              std::move(executor), std::move(onValue), std::move(onError));
}

void TavlinStore::saveHabit(const Habit& habit) const {
    write([&](Database& database) {
        // A habit saved as deleted is deleted with everything that hangs on it, never left with live
        // stages, tasks and logs.
        if (habit.deleted) {
            deleteHabitCascade(database, clock_, habit.id);
            return;
        }
        const std::optional<Habit> stored = WriteForms::stored<Habit>(database, habit.id.string());
        if (!stored) {
            WriteForms::create(database, clock_, habit);  // created_at as the caller gave it
            return;
        }
        // A save never revives a deleted habit.
        if (stored->deleted) throw StoreError::notFound(RecordRows<Habit>::table(), habit.id.string());
        Habit candidate = habit;
        candidate.createdAt = stored->createdAt;
        WriteForms::writeIfChanged(database, clock_, *stored, std::move(candidate));
    });
}

void TavlinStore::deleteHabit(const EntityID& id) const {
    write([&](Database& database) { deleteHabitCascade(database, clock_, id); });
}

void TavlinStore::updateHabitLog(const EntityID& habitId, const LocalDate& date,
                                 const std::function<void(HabitLog&)>& edit) const {
    write([&](Database& database) {
        const HabitLog fresh(habitId, date, 0, false, QString(), QString(), Instant{}, false);
        // The log of a habit and a day keeps the identity computed from them, whatever the edit does.
        const auto applyEdit = [&](HabitLog& log) {
            edit(log);
            log.id = fresh.id;
            log.habitId = fresh.habitId;
            log.date = fresh.date;
        };
        const std::optional<HabitLog> stored = WriteForms::stored<HabitLog>(database, fresh.id.string());
        if (!stored) {
            HabitLog log = fresh;
            applyEdit(log);
            WriteForms::create(database, clock_, std::move(log));  // live and stamped, whatever the edit did
            return;
        }
        // Live or soft-deleted: the edit starts from the stored values with deleted cleared.
        WriteForms::revive<HabitLog>(database, clock_, fresh.id.string(), applyEdit);
    });
}

void TavlinStore::saveHabitTask(const HabitTask& task) const {
    write([&](Database& database) {
        const std::optional<HabitTask> stored = WriteForms::stored<HabitTask>(database, task.id.string());
        if (!stored) {
            WriteForms::create(database, clock_, task);
            return;
        }
        // A deleted task is revived (or stays deleted) as the given task says.
        WriteForms::writeIfChanged(database, clock_, *stored, task);
    });
}

void TavlinStore::deleteHabitTask(const EntityID& id) const {
    write([&](Database& database) { ChangeLedger::tombstoneRecord<HabitTask>(database, clock_, id); });
}

}  // namespace tavlin

// Habit data and writes: the snapshot and its lookups, saving a habit, the delete cascade, the
// day-log write and the single-task writes.
#include "store/habit_data.h"

#include <algorithm>
#include <iterator>

#include "records/iso8601.h"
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
    std::stable_sort(result.begin(), result.end(),
                     [](const R& a, const R& b) { return a.sort != b.sort ? a.sort < b.sort : a.id < b.id; });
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

// The habit_log columns in table order, with the forms their declared types give.
struct LogColumn {
    QLatin1String name;
    ColumnInfo::Form form;
};
using Form = ColumnInfo::Form;
const LogColumn kLogColumns[] = {
    {QLatin1String("id"), Form::Text},         {QLatin1String("habit_id"), Form::Text},
    {QLatin1String("date"), Form::Text},       {QLatin1String("count"), Form::Integer},
    {QLatin1String("relapse"), Form::Boolean}, {QLatin1String("tasks_done"), Form::Text},
    {QLatin1String("note"), Form::Text},       {QLatin1String("updated_at"), Form::DateTime},
    {QLatin1String("deleted"), Form::Boolean},
};
enum LogIndex { lId, lHabitId, lDate, lCount, lRelapse, lTasksDone, lNote, lUpdatedAt, lDeleted, lColumns };
static_assert(std::size(kLogColumns) == lColumns);

bool isLogTable(const std::vector<ColumnInfo>& columns) {
    if (columns.size() != lColumns) return false;
    for (int i = 0; i < lColumns; ++i)
        if (columns[i].form != kLogColumns[i].form || columns[i].name != kLogColumns[i].name) return false;
    return true;
}

// A text column of at most 36 ASCII characters widened into `buffer` and seen through a view of it
// (nothing on the heap); none for anything else.
std::optional<QStringView> shortAscii(const Row& row, int column, char16_t (&buffer)[36]) {
    const auto bytes = row.utf8(column);
    if (!bytes || bytes->size() > qsizetype(std::size(buffer))) return std::nullopt;
    for (qsizetype i = 0; i < bytes->size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes->at(i));
        if (byte >= 0x80) return std::nullopt;
        buffer[i] = byte;
    }
    return QStringView(buffer, bytes->size());
}

// The log of a row of a statement with exactly the table's columns in table order (SELECT *), read
// straight from its columns: the same log as the JSON path gives. Absent for anything out of the ordinary
// (another storage class, texts that are not short ASCII where they are parsed, an instant in another
// form, a value that does not read), which the JSON path then reads or reports with its own error.
std::optional<HabitLog> readLog(const Row& row) {
    char16_t buffer[36];
    const auto idText = shortAscii(row, lId, buffer);
    const auto id = idText ? EntityID::fromString(*idText) : std::nullopt;
    const auto habitText = id ? shortAscii(row, lHabitId, buffer) : std::nullopt;
    const auto habitId = habitText ? EntityID::fromString(*habitText) : std::nullopt;
    const auto dateText = habitId ? shortAscii(row, lDate, buffer) : std::nullopt;
    const auto date = dateText ? LocalDate::fromString(*dateText) : std::nullopt;
    if (!date) return std::nullopt;
    // The instant in the form the store writes, "2025-01-31 08:05:09.250", read as its ISO text.
    const auto stamp = row.utf8(lUpdatedAt);
    if (!stamp || stamp->size() != 23 || stamp->at(10) != ' ') return std::nullopt;
    char16_t iso[24];
    for (int i = 0; i < 23; ++i) {
        const auto byte = static_cast<unsigned char>(stamp->at(i));
        if (byte >= 0x80) return std::nullopt;
        iso[i] = byte;
    }
    iso[10] = u'T';
    iso[23] = u'Z';
    const auto updatedAt = ISO8601::parse(QStringView(iso, 24), ISO8601::Fraction::allowed);
    const auto count = row.value(lCount).integer();
    const auto relapse = row.value(lRelapse).integer();
    const auto deleted = row.value(lDeleted).integer();
    auto tasksDone = row.value(lTasksDone).text();
    auto note = row.value(lNote).text();
    if (!updatedAt || !count || !relapse || !deleted || !tasksDone || !note) return std::nullopt;
    HabitLog log;
    log.id = *id;
    log.habitId = *habitId;
    log.date = *date;
    log.count = *count;
    log.relapse = *relapse != 0;
    log.tasksDone = std::move(*tasksDone);
    log.note = std::move(*note);
    log.updatedAt = *updatedAt;
    log.deleted = *deleted != 0;
    return log;
}

}  // namespace

HabitLogs Queries::habitLogs(Database& database, const LocalDate& from, const LocalDate& through) {
    const auto columns = RowCoding::columns(database, RecordRows<HabitLog>::table());
    const bool byPosition = isLogTable(columns);
    HabitLogs logs;
    std::map<LocalDate, HabitLog>* days = nullptr;  // the last row's habit: rows come by date, habits in turn
    EntityID daysOf;
    database.forEachRow(QStringLiteral("SELECT * FROM \"habit_log\" WHERE deleted = 0 AND date >= ? AND date <= ?"),
                        {from.toString(), through.toString()}, [&](const Row& row) {
                            std::optional<HabitLog> direct;
                            if (byPosition && row.columnCount() == lColumns) direct = readLog(row);
                            HabitLog log = direct ? std::move(*direct) : RecordRows<HabitLog>::decode(row, columns);
                            if (!days || log.habitId != daysOf) {
                                days = &logs[log.habitId];
                                daysOf = log.habitId;
                            }
                            const LocalDate date = log.date;
                            days->insert_or_assign(date, std::move(log));
                        });
    return logs;
}

std::vector<HabitStage> HabitData::stagesOf(const EntityID& habitId) const {
    return ofHabit(stages, habitId);
}

std::vector<HabitTask> HabitData::tasksOf(const EntityID& habitId) const {
    return ofHabit(tasks, habitId);
}

HabitData Queries::habitData(Database& database, const LocalDate& from, const LocalDate& through) {
    HabitData data;
    data.habits = fetchRows<Habit>(database, QStringLiteral("deleted = 0 ORDER BY archived, sort, created_at"), {});
    data.stages = fetchRows<HabitStage>(database, QStringLiteral("deleted = 0"), {});
    data.tasks = fetchRows<HabitTask>(database, QStringLiteral("deleted = 0"), {});
    data.logs = habitLogs(database, from, through);
    return data;
}

HabitData TavlinStore::habitData(const LocalDate& from, const LocalDate& through) const {
    return read([&](Database& database) { return Queries::habitData(database, from, through); });
}

Observation TavlinStore::observeHabitData(const LocalDate& from, const LocalDate& through, Executor executor,
                                          std::function<void(const HabitData&)> onValue, ErrorHandler onError) const {
    return observe<HabitData>(
        [from, through](Database& database) { return Queries::habitData(database, from, through); },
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

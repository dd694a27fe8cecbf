/*
 * Checks the habit side of the store: the snapshot habitData builds for a range of days, saving
 * and deleting habits, tasks and day logs, and the observation that delivers new snapshots.
 * Ordinary rows go in through the store's calls, while put() and raw SQL plant what those calls
 * would not write, such as logs without a habit, two rows for one day or badly typed values. The
 * tests then look at the stored rows, at the order of the outbox entries, or at both. The clock
 * stands still until setClock moves it, so updated_at shows which write last touched a row.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>

#include "db/value_queue.h"
#include "replication/row_coding.h"
#include "store/habit_data.h"
#include "store/store_feature_fixture.h"

namespace tavlin {
namespace {

using namespace testsupport;

// The id and title come from n and the rest from fixed defaults, so two calls with the same
// arguments give equal habits. Tests that save an unchanged habit depend on this.
Habit habit(int n, int64_t sort = 0, bool archived = false, Instant createdAt = utcInstant(2026, 1, 1)) {
    Habit h;
    h.id = id(n);
    h.title = QStringLiteral("habit %1").arg(n);
    h.kind = HabitKind::program;
    h.startDate = {2026, 1, 1};
    h.archived = archived;
    h.sort = sort;
    h.createdAt = createdAt;
    return h;
}

// habitN is just a reference: no habit with that number has to be stored, which lets tests plant
// stages without a habit. The same goes for task() and log().
HabitStage stage(int n, int habitN, int64_t sort = 0) {
    HabitStage s;
    s.id = id(n);
    s.habitId = id(habitN);
    s.title = QStringLiteral("stage %1").arg(n);
    s.sort = sort;
    return s;
}

HabitTask task(int n, int habitN, int64_t sort = 0) {
    HabitTask t;
    t.id = id(n);
    t.habitId = id(habitN);
    t.title = QStringLiteral("task %1").arg(n);
    t.sort = sort;
    return t;
}

// No id is passed in: the constructor derives it from the habit and the date, the same one
// HabitLog::makeID gives. Two logs made here for one habit and day would therefore share an id.
HabitLog log(int habitN, const LocalDate& date, int64_t count = 1, bool deleted = false) {
    return HabitLog(id(habitN), date, count, false, QString(), QString(), utcInstant(2026, 1, 1), deleted);
}

class HabitDataTest : public StoreFeatureTest {
protected:
    // Inserts the records as they are, deleted flag included, whereas saveHabit refuses an unknown
    // habit that is marked deleted. Tests that compare outbox entries take their starting size
    // after calling this.
    template <StoreRecord... R>
    void put(const R&... records) {
        // The fold over the comma operator inserts the records in argument order, all within one
        // write.
        store.write([&](Database& database) { (RecordRows<R>::insert(database, records), ...); });
    }
};

TEST_F(HabitDataTest, TheSnapshotOrdersHabitsAndKeepsLogsOfTheRange) {
    // Habits 3 and 4 tie on sort 1, so created_at decides and 4 comes first. Habit 2 also has sort
    // 1 but is archived, which puts it even behind habit 1 with sort 2.
    put(habit(1, 2), habit(2, 1, true), habit(3, 1, false, utcInstant(2026, 1, 2)), habit(4, 1), habit(5, 0, false),
        stage(10, 1), task(20, 1));
    // With sort -1 this habit would head the list if deleted habits were not left out.
    Habit gone = habit(6, -1);
    gone.deleted = true;
    // Both ends of the range count: 1 and 31 March are kept, while 28 February and 1 April, one
    // day outside, are not.
    put(gone, log(1, {2026, 3, 1}), log(1, {2026, 3, 31}), log(1, {2026, 2, 28}), log(1, {2026, 4, 1}),
        log(4, {2026, 3, 15}, 2), log(4, {2026, 3, 16}, 1, true), log(9, {2026, 3, 10}));  // no habit 9: kept

    const HabitData data = store.habitData({2026, 3, 1}, {2026, 3, 31});
    std::vector<EntityID> order;
    for (const Habit& h : data.habits) order.push_back(h.id);
    // Not archived by sort, then created_at; archived last.
    EXPECT_EQ(order, (std::vector<EntityID>{id(5), id(4), id(3), id(1), id(2)}));
    EXPECT_EQ(data.stages, std::vector<HabitStage>{stage(10, 1)});
    EXPECT_EQ(data.tasks, std::vector<HabitTask>{task(20, 1)});

    // Counts habits, not logs: the outer map has one entry each for habits 1, 4 and 9.
    ASSERT_EQ(data.logs.size(), 3u);
    std::vector<LocalDate> days;
    for (const auto& [day, entry] : data.logs.at(id(1))) days.push_back(day);
    EXPECT_EQ(days, (std::vector<LocalDate>{{2026, 3, 1}, {2026, 3, 31}}));
    // The log of 16 March lies in the range but is deleted, so just the one of 15 March is left.
    EXPECT_EQ(data.logs.at(id(4)).size(), 1u);
    EXPECT_EQ(data.logs.at(id(4)).at({2026, 3, 15}).count, 2);
    EXPECT_EQ(data.logs.count(id(9)), 1u);

    // A range whose end comes before its start is no error; it simply holds no logs.
    EXPECT_TRUE(store.habitData({2026, 3, 31}, {2026, 3, 1}).logs.empty());
}

// The logs of the snapshot are the records the JSON form of each row gives, under their habit and date, or
// its error: rows the store writes and rows other writers stored, read straight or left to the JSON path.
TEST_F(HabitDataTest, LogsReadAsTheirJsonFormsGiveThem) {
    struct Case {
        const char* what;
        // SQL text for one row in the column order of the table, as the insert below names no
        // columns. %1 becomes the id of the log and %2 that of the habit.
        const char* values;  // id, habit_id, date, count, relapse, tasks_done, note, updated_at, deleted
    };
    // A case does not say whether its row can be read or must fail. The JSON path decides that for
    // each row, and habitData has to agree with it.
    const Case cases[] = {
        {"as written", "'%1', '%2', '2026-03-05', 3, 0, '', '', '2026-03-05 10:00:00.250', 0"},
        {"ids in capitals, tasks, note",
         "upper('%1'), upper('%2'), '2026-03-05', 1, 1, '%2,%1', 'Заметка', "
         "'2026-03-05 10:00:00.000', 0"},
        {"flag written as 7, negative count", "'%1', '%2', '2026-03-05', -2, 7, '', '', '2026-03-05 10:00:00.000', 0"},
        {"short instant", "'%1', '%2', '2026-03-05', 1, 0, '', '', '2026-03-05 10:00', 0"},
        {"ISO instant", "'%1', '%2', '2026-03-05', 1, 0, '', '', '2026-03-05T10:00:00.5Z', 0"},
        {"instant with Z", "'%1', '%2', '2026-03-05', 1, 0, '', '', '2026-03-05 10:00:00.25Z', 0"},
        {"id as a UTF-8 blob", "CAST('%1' AS BLOB), '%2', '2026-03-05', 1, 0, '', '', '2026-03-05 10:00:00.000', 0"},
        {"note that is no UTF-8", "'%1', '%2', '2026-03-05', 1, 0, '', X'FF', '2026-03-05 10:00:00.000', 0"},
        {"count with a fraction", "'%1', '%2', '2026-03-05', 2.5, 0, '', '', '2026-03-05 10:00:00.000', 0"},
        {"count as text", "'%1', '%2', '2026-03-05', 'three', 0, '', '', '2026-03-05 10:00:00.000', 0"},
        {"flag as text", "'%1', '%2', '2026-03-05', 1, 'yes', '', '', '2026-03-05 10:00:00.000', 0"},
        {"tasks as a UTF-8 blob",
         "'%1', '%2', '2026-03-05', 1, 0, CAST('%2' AS BLOB), '', '2026-03-05 10:00:00.000', 0"},
        {"habit that is no id", "'%1', 'report', '2026-03-05', 1, 0, '', '', '2026-03-05 10:00:00.000', 0"},
        {"day with a wide digit", "'%1', '%2', '2026-03-0５', 1, 0, '', '', '2026-03-05 10:00:00.000', 0"},
        {"instant that is not a date", "'%1', '%2', '2026-03-05', 1, 0, '', '', '2026-03-05 10:00:00.000 CET', 0"},
    };
    // What the JSON path makes of the table's live rows of March, or its error text.
    const auto jsonPath = [&] {
        // The first alternative holds the logs and the second the error text. The exception is
        // caught inside the read, so that a failing row becomes a value to compare with.
        return store.read([](Database& database)
                              -> std::variant<std::map<EntityID, std::map<LocalDate, HabitLog>>, std::string> {
            std::map<EntityID, std::map<LocalDate, HabitLog>> logs;
            try {
                const auto columns = RowCoding::columns(database, QStringLiteral("habit_log"));
                database.forEachRow(
                    QStringLiteral(
                        "SELECT * FROM habit_log WHERE deleted = 0 AND date >= '2026-03-01' AND date <= '2026-03-31'"),
                    {}, [&](const Row& row) {
                        HabitLog log = HabitLog::fromJSON(QJsonValue(RowCoding::read(row, columns)));
                        // Copied first, so that the map key does not refer into the log that is
                        // being moved from.
                        const LocalDate day = log.date;
                        logs[log.habitId].insert_or_assign(day, std::move(log));
                    });
            } catch (const std::exception& error) {
                return std::string(error.what());
            }
            return logs;
        });
    };
    const EntityID logId = HabitLog::makeID(id(1), {2026, 3, 5});
    for (const auto& c : cases) {
        store.write([&](Database& database) {
            // Leaves exactly one row in the table for each case, so a bad row cannot make the
            // cases after it fail.
            database.execute(QStringLiteral("DELETE FROM habit_log"));
            // The inner arg takes both ids at once and replaces %1 and %2 in a single pass; the
            // outer one then puts the finished values into the statement.
            database.execute(QStringLiteral("INSERT INTO habit_log VALUES (%1)")
                                 .arg(QString::fromUtf8(c.values).arg(logId.string(), id(1).string())));
        });
        const auto expected = jsonPath();
        // If the JSON path fails on the row, habitData must fail as well and with the same text.
        // Reading the row without an error counts as a failure of the test.
        if (const auto* error = std::get_if<std::string>(&expected)) {
            try {
                store.habitData({2026, 3, 1}, {2026, 3, 31});
                ADD_FAILURE() << c.what << ": read, the JSON path fails with " << *error;
            } catch (const std::exception& thrown) {
                EXPECT_EQ(std::string(thrown.what()), *error) << c.what;
            }
            continue;
        }
        const auto& logs = std::get<0>(expected);
        // Guards the dereferences below, which need one habit with at least one log.
        ASSERT_EQ(logs.size(), 1u) << c.what;
        EXPECT_EQ(store.habitData({2026, 3, 1}, {2026, 3, 31}).logs, logs) << c.what;
        // Comparing the two paths would not show an id that both read wrongly, so it is checked
        // against the expected one too.
        EXPECT_EQ(logs.begin()->second.begin()->second.id, logId) << c.what;
    }
}

// Two rows of one habit and day (a peer that made its own id): the later row is the day's log, whichever
// way each row is read; the days of several habits each keep their own.
TEST_F(HabitDataTest, ALaterRowOfTheSameHabitAndDayReplacesTheEarlier) {
    store.updateHabitLog(id(1), {2026, 3, 5}, [](HabitLog& l) { l.count = 1; });
    store.updateHabitLog(id(2), {2026, 3, 5}, [](HabitLog& l) { l.count = 4; });
    // The planted row has an id of its own, so it does not collide with the id the store derived
    // for the same habit and day. Its instant is short, without seconds, so the two rows of the
    // day are stored in different forms.
    store.write([&](Database& database) {
        database.execute(QStringLiteral("INSERT INTO habit_log VALUES ('%1', '%2', '2026-03-05', 2, 0, '', '', "
                                        "'2026-03-05 10:00', 0)")
                             .arg(id(50).string(), id(1).string()));
    });
    // These writes mix the two habits and put the 4th after the 5th for habit 2. Rows of one habit
    // are thus neither next to each other nor in date order when the snapshot gathers them.
    store.updateHabitLog(id(1), {2026, 3, 6}, [](HabitLog& l) { l.count = 3; });
    store.updateHabitLog(id(2), {2026, 3, 4}, [](HabitLog& l) { l.count = 5; });

    const HabitData data = store.habitData({2026, 3, 1}, {2026, 3, 31});
    ASSERT_EQ(data.logs.size(), 2u);
    const auto& first = data.logs.at(id(1));
    ASSERT_EQ(first.size(), 2u);
    // The planted row came later and replaces the store's own row as a whole, with its id as well
    // as its count.
    EXPECT_EQ(first.at({2026, 3, 5}).id, id(50));
    EXPECT_EQ(first.at({2026, 3, 5}).count, 2);
    EXPECT_EQ(first.at({2026, 3, 6}).count, 3);
    const auto& second = data.logs.at(id(2));
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second.at({2026, 3, 4}).count, 5);
    EXPECT_EQ(second.at({2026, 3, 5}).count, 4);
}

TEST(HabitDataLookups, StagesAndTasksOfOneHabitBySortThenIdText) {
    HabitData data;
    // The lookups work on plain data, so no store is needed. Stages 3 and 1 tie on sort 1 and fall
    // back to the id text, 1 before 3; stage 4 with sort 2 comes last, and stage 2 belongs to
    // habit 9.
    data.stages = {stage(4, 1, 2), stage(3, 1, 1), stage(2, 9, 0), stage(1, 1, 1)};
    // A negative sort is valid and comes first, so task 5 with -1 precedes task 7 with 5. Task 6
    // belongs to another habit.
    data.tasks = {task(7, 1, 5), task(6, 2, 0), task(5, 1, -1)};
    std::vector<EntityID> stages, tasks;
    for (const HabitStage& s : data.stagesOf(id(1))) stages.push_back(s.id);
    for (const HabitTask& t : data.tasksOf(id(1))) tasks.push_back(t.id);
    EXPECT_EQ(stages, (std::vector<EntityID>{id(1), id(3), id(4)}));
    EXPECT_EQ(tasks, (std::vector<EntityID>{id(5), id(7)}));
}

TEST_F(HabitDataTest, SavingAHabitInsertsUpdatesOrLeavesIt) {
    store.saveHabit(habit(1));
    std::optional<Habit> stored = row<Habit>(id(1));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->updatedAt, clockNow());
    EXPECT_EQ(stored->createdAt, utcInstant(2026, 1, 1));
    EXPECT_EQ(outboxSince(0), std::vector<std::string>{change("create", "habit", id(1))});

    // Moving the clock makes a needless write visible, as it would stamp the row with 2 March.
    setClock(utcInstant(2026, 3, 2));
    Habit sameButDates = habit(1);
    // The two dates differ from the stored row, but they do not count as a change, so this save
    // must write nothing.
    sameButDates.createdAt = utcInstant(2025, 6, 1);
    sameButDates.updatedAt = utcInstant(2025, 6, 1);
    store.saveHabit(sameButDates);
    EXPECT_EQ(outbox().size(), 1u);
    EXPECT_EQ(row<Habit>(id(1))->updatedAt, utcInstant(2026, 3, 1, 10));

    // Built from the copy with the changed dates, so the save that does write also shows that the
    // caller's createdAt is ignored.
    Habit archived = sameButDates;
    archived.archived = true;
    store.saveHabit(archived);
    stored = row<Habit>(id(1));
    EXPECT_TRUE(stored->archived);
    EXPECT_EQ(stored->createdAt, utcInstant(2026, 1, 1)) << "created_at stays as stored";
    EXPECT_EQ(stored->updatedAt, utcInstant(2026, 3, 2));
    EXPECT_EQ(outboxSince(1), std::vector<std::string>{change("update", "habit", id(1))});
}

TEST_F(HabitDataTest, ADeletedHabitIsNeverSavedBack) {
    store.saveHabit(habit(1));
    store.deleteHabit(id(1));
    const size_t before = outbox().size();
    // A live habit saved over its tombstone is refused as not found, unlike a habit task, which
    // the same kind of save revives.
    expectFeatureNotFound([&] { store.saveHabit(habit(1)); }, QStringLiteral("habit"), id(1).string());
    EXPECT_TRUE(row<Habit>(id(1))->deleted);
    EXPECT_EQ(outbox().size(), before);
}

TEST_F(HabitDataTest, DeletingAHabitDeletesStagesTasksAndLogsInOrder) {
    // Stage 12 and task 23 belong to habit 2 and must survive. The ten logs that follow go through
    // the store, which gives them their derived ids.
    put(habit(1), stage(10, 1), stage(11, 1), task(20, 1), task(21, 1), task(22, 1), stage(12, 2), task(23, 2));
    for (int day = 1; day <= 10; ++day) store.updateHabitLog(id(1), {2026, 3, day}, [](HabitLog& l) { l.count = 1; });
    const size_t before = outbox().size();
    setClock(utcInstant(2026, 3, 2));

    store.deleteHabit(id(1));

    const std::vector<std::string> changes = outboxSince(before);
    // Two stages, three tasks, ten logs and the habit itself make 16 entries.
    ASSERT_EQ(changes.size(), 16u);
    // "delete " is 7 characters long, so the entity name runs from position 7 to the next space.
    // For "delete habit_stage ..." that space is at 18, which leaves 18 - 7 = 11 characters.
    auto entityOf = [](const std::string& line) { return line.substr(7, line.find(' ', 7) - 7); };
    std::vector<std::string> entities;
    for (const std::string& line : changes) {
        EXPECT_EQ(line.rfind("delete ", 0), 0u) << line;
        entities.push_back(entityOf(line));
    }
    // The order is part of what is checked: stages, tasks and logs go before the habit they hang
    // on, whose own entry comes last.
    std::vector<std::string> expected(2, "habit_stage");
    expected.insert(expected.end(), 3, "habit_task");
    expected.insert(expected.end(), 10, "habit_log");
    expected.push_back("habit");
    EXPECT_EQ(entities, expected);
    // A tombstone is stamped with the time of the delete, not with the time the row was planted.
    EXPECT_EQ(row<HabitStage>(id(10))->updatedAt, utcInstant(2026, 3, 2));
    EXPECT_FALSE(row<HabitStage>(id(12))->deleted) << "another habit's stage";
    EXPECT_FALSE(row<HabitTask>(id(23))->deleted);
    EXPECT_TRUE(store.habitData({2026, 3, 1}, {2026, 3, 31}).logs.empty());
}

TEST_F(HabitDataTest, DeletingAMissingHabitChangesNothing) {
    put(stage(10, 5), task(20, 5));  // rows of a habit that has no row
    // An edit that does nothing still creates the log of a new day, even for a habit that has no
    // row.
    store.updateHabitLog(id(5), {2026, 3, 1}, [](HabitLog&) {});
    store.saveHabit(habit(1));
    store.deleteHabit(id(1));
    const size_t before = outbox().size();
    // Habit 5 never had a row and habit 1 is already a tombstone; both are reported as not found.
    for (const EntityID& missing : {id(5), id(1)}) {
        expectFeatureNotFound([&] { store.deleteHabit(missing); }, QStringLiteral("habit"), missing.string());
    }
    // The rows that point to habit 5 must still be live, so a delete that ends in the error may
    // not leave them deleted.
    EXPECT_FALSE(row<HabitStage>(id(10))->deleted);
    EXPECT_FALSE(row<HabitTask>(id(20))->deleted);
    EXPECT_FALSE(row<HabitLog>(HabitLog::makeID(id(5), {2026, 3, 1}))->deleted);
    EXPECT_EQ(outbox().size(), before);
}

TEST_F(HabitDataTest, SavingAHabitMarkedDeletedDeletesItWithEverythingOnIt) {
    put(habit(1), stage(10, 1), task(20, 1));
    store.updateHabitLog(id(1), {2026, 3, 1}, [](HabitLog& l) { l.count = 3; });
    const size_t before = outbox().size();
    // Saving with the flag set has to act like deleteHabit, taking the stages, tasks and logs
    // along in the same order. Marking just the habit row would leave those behind as live rows.
    Habit deleted = habit(1);
    deleted.deleted = true;
    store.saveHabit(deleted);
    EXPECT_EQ(outboxSince(before),
              (std::vector<std::string>{change("delete", "habit_stage", id(10)), change("delete", "habit_task", id(20)),
                                        change("delete", "habit_log", HabitLog::makeID(id(1), {2026, 3, 1})),
                                        change("delete", "habit", id(1))}));
    const HabitData data = store.habitData({2026, 3, 1}, {2026, 3, 1});
    EXPECT_TRUE(data.habits.empty() && data.stages.empty() && data.tasks.empty() && data.logs.empty());

    // With no stored row there is nothing to delete, so the save fails instead of inserting the
    // habit.
    Habit unknown = habit(7);
    unknown.deleted = true;
    expectFeatureNotFound([&] { store.saveHabit(unknown); }, QStringLiteral("habit"), id(7).string());
    EXPECT_EQ(row<Habit>(id(7)), std::nullopt) << "never inserted live";
}

TEST_F(HabitDataTest, TheDayLogIsCreatedEditedOrRevived) {
    const LocalDate day{2026, 3, 5};
    const EntityID logId = HabitLog::makeID(id(1), day);

    // A new day: inserted live with the defaults, even when the edit changes nothing (or tries to delete).
    store.updateHabitLog(id(1), day, [](HabitLog& l) {
        l.deleted = true;
        l.updatedAt = utcInstant(1999, 1, 1);
    });
    // Neither of the edit's two values gets through on an insert: the row is live and carries the
    // time of the store clock. The count is 0, so a new log does not start as a done day.
    EXPECT_EQ(row<HabitLog>(logId), HabitLog(id(1), day, 0, false, QString(), QString(), clockNow(), false));
    EXPECT_EQ(outboxSince(0), std::vector<std::string>{change("create", "habit_log", logId)});

    store.updateHabitLog(id(1), day, [](HabitLog& l) { l.count = 0; });  // leaves it as it is
    EXPECT_EQ(outbox().size(), 1u);

    setClock(utcInstant(2026, 3, 5, 20));
    store.updateHabitLog(id(1), day, [](HabitLog& l) {
        // The edit is handed the stored log, so the addition works on its count: 0 + 2 = 2.
        l.count += 2;
        l.tasksDone = QStringLiteral("a,b");
    });
    EXPECT_EQ(row<HabitLog>(logId)->count, 2);
    EXPECT_EQ(row<HabitLog>(logId)->updatedAt, utcInstant(2026, 3, 5, 20));

    // The flag is obeyed here because the row exists and is live; on the insert above it was
    // ignored.
    store.updateHabitLog(id(1), day, [](HabitLog& l) { l.deleted = true; });  // a live log can be deleted
    EXPECT_TRUE(row<HabitLog>(logId)->deleted);
    const size_t before = outbox().size();
    // The edit changes nothing, yet a write is needed because the tombstone has to become live
    // again. Count and tasks come back as they were before the delete.
    store.updateHabitLog(id(1), day, [](HabitLog&) {});  // revived from its old values by a no-op edit
    const std::optional<HabitLog> revived = row<HabitLog>(logId);
    EXPECT_FALSE(revived->deleted);
    EXPECT_EQ(revived->count, 2);
    EXPECT_EQ(revived->tasksDone, QStringLiteral("a,b"));
    EXPECT_EQ(outboxSince(before), std::vector<std::string>{change("update", "habit_log", logId)});
}

TEST_F(HabitDataTest, AnEditCannotMoveTheLogToAnotherIdHabitOrDay) {
    const LocalDate day{2026, 3, 5};
    // The id of a log is derived from its habit and day, so letting an edit change any of the
    // three would break that link. The count is a normal field and has to get through.
    const auto moveAway = [](HabitLog& l) {
        l.id = id(77);
        l.habitId = id(2);
        l.date = {2030, 1, 1};
        l.count = 4;
    };
    store.updateHabitLog(id(1), day, moveAway);  // on insert
    // The second edit uses another count to show that the update really was written and that just
    // the identity was put back.
    store.updateHabitLog(id(1), day, [&](HabitLog& l) {
        moveAway(l);
        l.count = 5;
    });  // on update
    const std::vector<HabitLog> logs = rows<HabitLog>();
    // A single row means that no stray log was made for habit 2, for id 77 or for the day in 2030.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].id, HabitLog::makeID(id(1), day));
    EXPECT_EQ(logs[0].habitId, id(1));
    EXPECT_EQ(logs[0].date, day);
    EXPECT_EQ(logs[0].count, 5);
}

TEST_F(HabitDataTest, SingleTasksAreSavedRevivedAndDeleted) {
    store.saveHabitTask(task(20, 1));
    EXPECT_EQ(row<HabitTask>(id(20))->updatedAt, clockNow());
    store.deleteHabitTask(id(20));
    const size_t before = outbox().size();
    // The deleted task is taken up again under its id, so the outbox shows an update and not a
    // second create.
    store.saveHabitTask(task(20, 1));
    EXPECT_FALSE(row<HabitTask>(id(20))->deleted);
    EXPECT_EQ(outboxSince(before), std::vector<std::string>{change("update", "habit_task", id(20))});

    // As with habits, saving a record marked deleted works as a delete.
    HabitTask removed = task(20, 1);
    removed.deleted = true;
    store.saveHabitTask(removed);
    EXPECT_TRUE(row<HabitTask>(id(20))->deleted);
    // Task 20 has been deleted by now and task 21 was never saved; both give the same error.
    for (const EntityID& gone : {id(20), id(21)}) {
        expectFeatureNotFound([&] { store.deleteHabitTask(gone); }, QStringLiteral("habit_task"), gone.string());
    }
}

TEST_F(HabitDataTest, TheObservationDeliversChangedSnapshotsOnly) {
    store.saveHabit(habit(1));
    ValueQueue<HabitData> queue;
    const Observation observation =
        store.observeHabitData({2026, 3, 5}, {2026, 3, 5}, immediateExecutor(), queue.onValue(), queue.onError());
    // The first value is the present state and arrives without any write after the start of the
    // observation.
    const auto first = queue.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->habits.size(), 1u);

    store.updateHabitLog(id(1), {2026, 3, 6}, [](HabitLog& l) { l.count = 1; });  // outside the range
    store.saveHabit(habit(1));                                                    // unchanged
    store.updateHabitLog(id(1), {2026, 3, 5}, [](HabitLog& l) { l.count = 1; });
    // Of the three writes above just the last changes the snapshot for 5 March. The next value
    // must therefore already hold that log, and nothing may be left in the queue after it.
    const auto second = queue.next();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->logs.at(id(1)).at({2026, 3, 5}).count, 1);
    EXPECT_EQ(queue.pending(), 0u);
}

}  // namespace
}  // namespace tavlin

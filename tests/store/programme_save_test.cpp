/*
 * Checks how saveProgram turns the complete wanted lists of a habit's stages and tasks into row
 * writes and outbox entries. The fixture saves programmes for two habits, moves the clock on and
 * notes the outbox length, so a test can look at just the entries its own saves add. In the
 * expected lists stages come before tasks, and within a kind the rows left out of the list are
 * deleted first, then the wanted ones are updated or created in list order. Tests must pass every
 * row they want kept, because leaving one out is itself a request to delete it.
 */
#include <gtest/gtest.h>

#include "db/database_error.h"
#include "store/store_feature_fixture.h"

namespace tavlin {
namespace {

using namespace testsupport;

// Leaves updatedAt at its default and fixes days at 7, so two calls with the same arguments
// describe the same content. The sort has to be repeated as well: stage 11 is saved with sort 1 in
// SetUp, so tests that want it unchanged pass 1 again.
HabitStage programmeStage(int n, int habitN, int64_t sort = 0) {
    HabitStage s;
    s.id = id(n);
    s.habitId = id(habitN);
    s.title = QStringLiteral("stage %1").arg(n);
    s.days = 7;
    s.sort = sort;
    return s;
}

// The third argument is a stage number and not a sort: programmeTask(20, 1, 10) places task 20 in
// stage 10. Without it stageId stays unset and the task belongs to the habit alone.
HabitTask programmeTask(int n, int habitN, std::optional<int> stageN = std::nullopt, int64_t sort = 0) {
    HabitTask t;
    t.id = id(n);
    t.habitId = id(habitN);
    if (stageN) t.stageId = id(*stageN);
    t.title = QStringLiteral("task %1").arg(n);
    t.sort = sort;
    return t;
}

class ProgrammeSaveTest : public StoreFeatureTest {
protected:
    // Habit 1: stages 10, 11 and tasks 20 (of stage 10), 21; habit 2: stage 12 and task 22.
    void SetUp() override {
        store.saveProgram(id(1), {programmeStage(10, 1, 0), programmeStage(11, 1, 1)},
                          {programmeTask(20, 1, 10), programmeTask(21, 1)});
        store.saveProgram(id(2), {programmeStage(12, 2)}, {programmeTask(22, 2)});
        // Moved only after both saves, so a row rewritten by a test is stamped 2 March while an
        // untouched one keeps its stamp of 1 March, 10:00.
        setClock(utcInstant(2026, 3, 2));
        before = outbox().size();
    }
    // Outbox length after SetUp, which is 6: three stage creates and three task creates. A test
    // that makes a further preparatory save has to take it again.
    size_t before = 0;
};

// Reads the outbox from position 0 to see what SetUp itself wrote: two saves, each with its stages
// before its tasks.
TEST_F(ProgrammeSaveTest, TheFirstSaveInsertsEveryRow) {
    EXPECT_EQ(outboxSince(0), (std::vector<std::string>{
                                  change("create", "habit_stage", id(10)), change("create", "habit_stage", id(11)),
                                  change("create", "habit_task", id(20)), change("create", "habit_task", id(21)),
                                  change("create", "habit_stage", id(12)), change("create", "habit_task", id(22))}));
    EXPECT_EQ(row<HabitStage>(id(10))->updatedAt, utcInstant(2026, 3, 1, 10));
}

// Both lists are passed in reverse order and stage 11 claims a 2030 stamp. Neither the position in
// the list nor updatedAt counts as a difference, so nothing is queued and the stored stamp stays
// as it was.
TEST_F(ProgrammeSaveTest, UnchangedListsWriteNothingWhateverTheirStamps) {
    HabitStage restamped = programmeStage(11, 1, 1);
    restamped.updatedAt = utcInstant(2030, 1, 1);
    store.saveProgram(id(1), {restamped, programmeStage(10, 1, 0)}, {programmeTask(21, 1), programmeTask(20, 1, 10)});
    EXPECT_EQ(outbox().size(), before);
    EXPECT_EQ(row<HabitStage>(id(11))->updatedAt, utcInstant(2026, 3, 1, 10));
}

TEST_F(ProgrammeSaveTest, TheSaveWritesTheFewestChangesInOrder) {
    HabitStage renamed = programmeStage(10, 1, 0);
    renamed.title = QStringLiteral("Неделя 1");
    // Stage 11 and task 21 go, stage 10 and task 20 change, stage 13 and task 23 are new.
    HabitTask moved = programmeTask(20, 1, 13);
    // Task 20 differs from its row only in stageId, 10 before and 13 now, and that alone makes it
    // an update. Stage 13 is created ahead of both tasks that point to it.
    store.saveProgram(id(1), {renamed, programmeStage(13, 1, 2)}, {moved, programmeTask(23, 1, 13)});
    EXPECT_EQ(
        outboxSince(before),
        (std::vector<std::string>{change("delete", "habit_stage", id(11)), change("update", "habit_stage", id(10)),
                                  change("create", "habit_stage", id(13)), change("delete", "habit_task", id(21)),
                                  change("update", "habit_task", id(20)), change("create", "habit_task", id(23))}));
    EXPECT_EQ(row<HabitStage>(id(10))->title, QStringLiteral("Неделя 1"));
    // The stamp comes from the clock at the time of the save; the wanted row carried none of its
    // own.
    EXPECT_EQ(row<HabitStage>(id(10))->updatedAt, utcInstant(2026, 3, 2));
    EXPECT_TRUE(row<HabitStage>(id(11))->deleted);
    EXPECT_EQ(row<HabitTask>(id(20))->stageId, id(13));
    // Other habits' rows are never touched.
    EXPECT_FALSE(row<HabitStage>(id(12))->deleted);
    EXPECT_FALSE(row<HabitTask>(id(22))->deleted);
}

// Task 20 goes on naming stage 10 after that stage is deleted. The save neither clears the
// reference nor refuses it, and since both tasks match their rows the two stage deletes are the
// only entries.
TEST_F(ProgrammeSaveTest, AnEmptyStageListLeavesTheTasksAndTheirStageIds) {
    store.saveProgram(id(1), {}, {programmeTask(20, 1, 10), programmeTask(21, 1)});
    EXPECT_EQ(outboxSince(before), (std::vector<std::string>{change("delete", "habit_stage", id(10)),
                                                             change("delete", "habit_stage", id(11))}));
    EXPECT_EQ(row<HabitTask>(id(20))->stageId, id(10));
}

TEST_F(ProgrammeSaveTest, ADeletedRowOfThisHabitIsRevivedAsAnUpdate) {
    // Leaving stage 11 out marks its row deleted but keeps the row, which is why bringing it back
    // below is an update and not a create.
    store.saveProgram(id(1), {programmeStage(10, 1, 0)}, {programmeTask(20, 1, 10), programmeTask(21, 1)});
    const size_t afterDelete = outbox().size();
    HabitStage back = programmeStage(11, 1, 5);
    back.deleted = true;  // the wanted row's own flag does not keep it deleted
    store.saveProgram(id(1), {programmeStage(10, 1, 0), back}, {programmeTask(20, 1, 10), programmeTask(21, 1)});
    EXPECT_EQ(outboxSince(afterDelete), std::vector<std::string>{change("update", "habit_stage", id(11))});
    EXPECT_FALSE(row<HabitStage>(id(11))->deleted);
    EXPECT_EQ(row<HabitStage>(id(11))->sort, 5);
}

// The deleted flag of a wanted row counts only where a live row exists. Task 21 has one, so the
// flag is stored as an ordinary field change and queued as an update. Task 24 has no row, so it is
// created live in spite of its flag.
TEST_F(ProgrammeSaveTest, AWantedRowMarkedDeletedDeletesItsLiveRowThroughAnUpdate) {
    HabitTask removed = programmeTask(21, 1);
    removed.deleted = true;
    HabitTask fresh = programmeTask(24, 1);
    fresh.deleted = true;
    store.saveProgram(id(1), {programmeStage(10, 1, 0), programmeStage(11, 1, 1)},
                      {programmeTask(20, 1, 10), removed, fresh});
    EXPECT_EQ(outboxSince(before), (std::vector<std::string>{change("update", "habit_task", id(21)),
                                                             change("create", "habit_task", id(24))}));
    EXPECT_TRUE(row<HabitTask>(id(21))->deleted);
    EXPECT_FALSE(row<HabitTask>(id(24))->deleted);
}

TEST_F(ProgrammeSaveTest, RowsOfAnotherHabitAreNeverTakenOver) {
    // Deletes stage 12 so that the last case below meets a deleted row. An id stays bound to its
    // habit even then, unlike a deleted row of the same habit, which can be revived.
    store.saveProgram(id(2), {}, {programmeTask(22, 2)});  // stage 12 of habit 2 is now deleted
    before = outbox().size();
    const std::optional<HabitTask> task22 = row<HabitTask>(id(22));
    const std::optional<HabitStage> stage12 = row<HabitStage>(id(12));
    struct Case {
        const char* name;
        std::vector<HabitStage> stages;
        std::vector<HabitTask> tasks;
        const char* entity;
        // Number of the row that the error must name; the entity says whether it is a stage or a
        // task.
        int refused;
    };
    const Case cases[] = {
        {"a live task of habit 2",
         {programmeStage(10, 1, 0), programmeStage(11, 1, 1)},
         {programmeTask(20, 1, 10), programmeTask(21, 1), programmeTask(22, 1)},
         "habit_task",
         22},
        {"a live task of habit 2 naming it as its habit",
         {programmeStage(10, 1, 0), programmeStage(11, 1, 1)},
         {programmeTask(20, 1, 10), programmeTask(21, 1), programmeTask(22, 2)},
         "habit_task",
         22},
        {"a deleted stage of habit 2",
         {programmeStage(10, 1, 0), programmeStage(11, 1, 1), programmeStage(12, 1)},
         {programmeTask(20, 1, 10), programmeTask(21, 1)},
         "habit_stage",
         12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectFeatureNotFound([&] { store.saveProgram(id(1), c.stages, c.tasks); }, QString::fromLatin1(c.entity),
                              id(c.refused).string());
    }
    // Whole rows are compared, so a change to any compared field of habit 2's rows would show, not
    // just a new habitId.
    EXPECT_EQ(row<HabitTask>(id(22)), task22);
    EXPECT_EQ(row<HabitStage>(id(12)), stage12);
    EXPECT_FALSE(row<HabitStage>(id(10))->deleted) << "the refused save left habit 1 as it was";
    EXPECT_EQ(outbox().size(), before);
}

// Stage 14 names habit 2 but is saved through habit 1. The id passed to saveProgram wins, so habit
// 2 is left with stage 12 as its single stage.
TEST_F(ProgrammeSaveTest, NewRowsAreWrittenUnderTheHabitBeingSaved) {
    store.saveProgram(id(1), {programmeStage(10, 1, 0), programmeStage(11, 1, 1), programmeStage(14, 2)},
                      {programmeTask(20, 1, 10), programmeTask(21, 1)});
    EXPECT_EQ(row<HabitStage>(id(14))->habitId, id(1));
    EXPECT_EQ(store.habitData({2026, 3, 1}, {2026, 3, 1}).stagesOf(id(2)).size(), 1u);
}

// Each entry is compared with what the one before it left behind, and the last one wins. Stage 11
// goes from "stage 11" to "first" to "second", giving two updates; stage 15 is created and then
// updated with its note.
TEST_F(ProgrammeSaveTest, AnIdTwiceIsAppliedInTurn) {
    HabitStage first = programmeStage(11, 1, 1);
    first.title = QStringLiteral("first");
    HabitStage second = programmeStage(11, 1, 1);
    second.title = QStringLiteral("second");
    HabitStage newOnce = programmeStage(15, 1);
    HabitStage newTwice = programmeStage(15, 1);
    newTwice.note = QStringLiteral("again");
    store.saveProgram(id(1), {programmeStage(10, 1, 0), first, second, newOnce, newTwice},
                      {programmeTask(20, 1, 10), programmeTask(21, 1)});
    EXPECT_EQ(
        outboxSince(before),
        (std::vector<std::string>{change("update", "habit_stage", id(11)), change("update", "habit_stage", id(11)),
                                  change("create", "habit_stage", id(15)), change("update", "habit_stage", id(15))}));
    EXPECT_EQ(row<HabitStage>(id(11))->title, QStringLiteral("second"));
    EXPECT_EQ(row<HabitStage>(id(15))->note, QStringLiteral("again"));
}

TEST_F(ProgrammeSaveTest, AFailureAmongTheTasksUndoesTheStages) {
    // RAISE(ABORT) undoes just the failing statement. The stages can come back only if the save
    // runs as one transaction that is rolled back as a whole.
    store.write([](Database& database) {
        database.execute(
            QStringLiteral("CREATE TEMP TRIGGER refuse_task BEFORE INSERT ON habit_task "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    });
    // Without the failure this save would delete stages 10 and 11, create stage 13 and delete task
    // 21. The trigger fires on the insert of task 25, after the stages have been handled.
    EXPECT_THROW(store.saveProgram(id(1), {programmeStage(13, 1)}, {programmeTask(20, 1, 10), programmeTask(25, 1)}),
                 DatabaseError);
    EXPECT_FALSE(row<HabitStage>(id(10))->deleted);
    EXPECT_EQ(row<HabitStage>(id(13)), std::nullopt);
    EXPECT_FALSE(row<HabitTask>(id(21))->deleted);
    EXPECT_EQ(outbox().size(), before);
}

}  // namespace
}  // namespace tavlin

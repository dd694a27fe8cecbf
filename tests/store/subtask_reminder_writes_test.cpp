/*
 * Exercises the store's writes for single subtasks and reminders: create, update, delete and the
 * two narrow subtask setters. The tests compare what a write returns with the stored row and with
 * the changes queued in the outbox. Writes that must be refused or skipped are bracketed by two
 * snapshots, which have to be equal. Records are built by two small helpers, so a second call with
 * the same number gives the same record again, ready to be altered in one field.
 */
#include <gtest/gtest.h>

#include "core_store_fixture.h"
#include "db/database_error.h"

namespace tavlin {
namespace {

using testsupport::CoreStoreTest;
using testsupport::expectNotFound;
using testsupport::utcInstant;

class SubtaskReminderWritesTest : public CoreStoreTest {
protected:
    // The item id is a bare reference: the helper creates no item, and a test can name one that
    // was never stored.
    Subtask makeSubtask(int n, int item = 1) {
        Subtask subtask;
        subtask.id = id(n);
        subtask.itemId = id(item);
        subtask.title = QStringLiteral("step");
        subtask.sort = n;
        return subtask;
    }
    // Starts with a relative trigger, so the update test can switch the same reminder to an
    // absolute one.
    Reminder makeReminder(int n, int item = 1) {
        Reminder reminder;
        reminder.id = id(n);
        reminder.itemId = id(item);
        reminder.trigger = ReminderTrigger::offset(-15);
        return reminder;
    }
};

// Item 404 is never created here, yet both creates succeed and each queues one change.
TEST_F(SubtaskReminderWritesTest, CreateNeedsNoItemAndRefusesAStoredId) {
    const Subtask subtask = store.createSubtask(makeSubtask(1, 404));
    const Reminder reminder = store.createReminder(makeReminder(2, 404));
    EXPECT_EQ(row<Subtask>(id(1)), subtask);
    EXPECT_EQ(row<Reminder>(id(2)), reminder);
    EXPECT_EQ(outboxSummary(), (QStringList{"create subtask " + id(1).string(), "create reminder " + id(2).string()}));

    // Covers both holders of an id: subtask 1 is soft-deleted by now and reminder 2 is still live.
    // Creating either again must throw and leave the snapshot as it was.
    store.deleteSubtask(id(1));
    const QStringList before = snapshot();
    EXPECT_THROW(store.createSubtask(makeSubtask(1)), DatabaseError);
    EXPECT_THROW(store.createReminder(makeReminder(2)), DatabaseError);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(SubtaskReminderWritesTest, UnchangedSubtaskWritesAreSkipped) {
    const Subtask stored = store.createSubtask(makeSubtask(1));
    // Differs from the stored record in its update time alone, which does not count as a change:
    // the call returns the stored record with its old stamp.
    Subtask onlyStamp = stored;
    onlyStamp.updatedAt = utcInstant(2031, 1, 1);
    const QStringList before = snapshot();
    EXPECT_EQ(store.setSubtaskDone(id(1), false), stored);
    EXPECT_EQ(store.renameSubtask(id(1), QStringLiteral("step")), stored);
    EXPECT_EQ(store.updateSubtask(onlyStamp), stored);
    EXPECT_EQ(snapshot(), before);

    EXPECT_TRUE(store.setSubtaskDone(id(1), true).done);
    // A null QString compares equal to an empty one, so this accepts either form of the empty
    // title.
    EXPECT_EQ(store.renameSubtask(id(1), QString()).title, QString());  // stored as given
    EXPECT_EQ(row<Subtask>(id(1))->title, QString());
    // One create, one done change and one rename. The three skipped writes above added nothing.
    EXPECT_EQ(outbox().size(), 3u);
}

TEST_F(SubtaskReminderWritesTest, UpdateTakesTheCallersRecordWhole) {
    store.createSubtask(makeSubtask(1));
    // Same id, but under item 2 and flagged as deleted; updateSubtask has to store both as given.
    Subtask moved = makeSubtask(1, 2);
    moved.deleted = true;
    const Subtask written = store.updateSubtask(moved);
    EXPECT_EQ(written.itemId, id(2));
    EXPECT_TRUE(row<Subtask>(id(1))->deleted);
    EXPECT_EQ(outbox().back().op, OutboxOp::Update);  // not a delete change

    store.createReminder(makeReminder(5));
    Reminder absolute = makeReminder(5);
    // Replacing the offset with an instant must also clear offset_min. Otherwise the row would
    // hold two triggers at once, so the columns are read directly.
    absolute.trigger = ReminderTrigger::at(utcInstant(2025, 3, 9, 8));
    absolute.level = ReminderLevel::alarm;
    store.updateReminder(absolute);
    const auto columns = store.read([&](Database& db) {
        return db.fetchOne(
            QStringLiteral("SELECT offset_min, at, level FROM reminder WHERE id = ?"), {id(5).string()},
            [](const Row& r) {
                return QStringList{r.value(0).description(), r.value(1).description(), r.value(2).description()};
            });
    });
    EXPECT_EQ(columns, (QStringList{"NULL", "'2025-03-09 08:00:00.000'", "'alarm'"}));
    // Two creates and two updates.
    EXPECT_EQ(outbox().size(), 4u);
}

TEST_F(SubtaskReminderWritesTest, DeletedOrMissingRecordsAreNotFound) {
    store.createSubtask(makeSubtask(1));
    store.createReminder(makeReminder(2));
    store.deleteSubtask(id(1));
    store.deleteReminder(id(2));
    // Skips the two create lines at the front of the outbox.
    EXPECT_EQ(outboxSummary().mid(2),
              (QStringList{"delete subtask " + id(1).string(), "delete reminder " + id(2).string()}));
    const QStringList before = snapshot();
    // Id 1 is soft-deleted and id 3 was never stored; callers get the same error for both.
    for (int n : {1, 3}) {
        SCOPED_TRACE(n);
        const QString text = id(n).string();
        expectNotFound([&] { store.deleteSubtask(id(n)); }, QStringLiteral("subtask"), text);
        expectNotFound([&] { store.setSubtaskDone(id(n), true); }, QStringLiteral("subtask"), text);
        expectNotFound([&] { store.renameSubtask(id(n), QStringLiteral("x")); }, QStringLiteral("subtask"), text);
        expectNotFound([&] { store.updateSubtask(makeSubtask(n)); }, QStringLiteral("subtask"), text);
    }
    // The same pair for reminders: 2 is deleted, 3 never existed.
    for (int n : {2, 3}) {
        SCOPED_TRACE(n);
        expectNotFound([&] { store.deleteReminder(id(n)); }, QStringLiteral("reminder"), id(n).string());
        expectNotFound([&] { store.updateReminder(makeReminder(n)); }, QStringLiteral("reminder"), id(n).string());
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(SubtaskReminderWritesTest, DeletingAReminderLeavesItsLocalAlertRowsAlone) {
    store.createReminder(makeReminder(2));
    // The row is written with plain SQL, and the delete below must leave it in place.
    store.write([&](Database& db) {
        db.execute(QStringLiteral("INSERT INTO snooze_reminder (reminder_id, item_id) VALUES (?, ?)"),
                   {id(2).string(), id(1).string()});
    });
    store.deleteReminder(id(2));
    const auto count = store.read(
        [](Database& db) { return db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM snooze_reminder"))->integer(); });
    EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace tavlin

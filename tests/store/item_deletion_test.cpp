/*
 * Checks that deleting an item also marks its live dependents as deleted, and that the
 * DeletedRecords value returned by deleteItem is what restore needs to bring the same rows back.
 * The store tests build rows, call deleteItem or restore, then compare single rows, the outbox
 * entries and snapshots taken before and after. A restore that names a missing record must leave
 * the snapshot as it was.
 */
#include <gtest/gtest.h>

#include "core_store_fixture.h"
#include "records/attachment.h"
#include "records/occurrence_exception.h"
#include "store/write_forms.h"

namespace tavlin {
namespace {

using testsupport::CoreStoreTest;
using testsupport::expectNotFound;

class ItemDeletionTest : public CoreStoreTest {
protected:
    // Goes through WriteForms::create inside store.write, so row and transaction are handled here
    // rather than by a store method as for subtasks. The hash is the same for each call, so tell
    // attachments apart by id.
    void addAttachment(int n, int item) {
        Attachment attachment;
        attachment.id = id(n);
        attachment.itemId = id(item);
        attachment.sha256 = QString(64, u'a');
        attachment.mime = QStringLiteral("image/png");
        store.write([&](Database& db) { WriteForms::create(db, store.clock(), attachment); });
    }
    // The constructor gets no id for the exception itself, so the id is returned for later
    // lookups. The day falls in March 2025 and must be 1 to 31.
    EntityID addException(int item, int day) {
        const OccurrenceException exception(id(item), OccurrenceStart::date(LocalDate{2025, 3, day}),
                                            ItemTiming::none(), std::nullopt, false, std::nullopt, true, Instant{},
                                            false);
        store.write([&](Database& db) { WriteForms::create(db, store.clock(), exception); });
        return exception.id;
    }
    void addSubtask(int n, int item) {
        Subtask subtask;
        subtask.id = id(n);
        subtask.itemId = id(item);
        subtask.title = QStringLiteral("step %1").arg(n);
        store.createSubtask(subtask);
    }
    void addReminder(int n, int item) {
        Reminder reminder;
        reminder.id = id(n);
        reminder.itemId = id(item);
        reminder.trigger = ReminderTrigger::offset(-10);
        store.createReminder(reminder);
    }
};

TEST_F(ItemDeletionTest, DeleteTurnsOffTheItemAndItsLiveDependentsAndRestoreBringsThemBack) {
    createItem(1, ItemKind::task, [](Item& i) { i.rrule = QStringLiteral("FREQ=DAILY"); });
    addAttachment(21, 1);
    const EntityID exception = addException(1, 4);
    // Subtask 32 is created before 31, so the expected order 31, 32 can come only from sorting by
    // id and not from the order of creation.
    addSubtask(32, 1);
    addSubtask(31, 1);
    addSubtask(33, 1);
    store.deleteSubtask(id(33));  // deleted before: not part of this deletion
    addReminder(41, 1);
    createItem(2);
    addSubtask(34, 2);  // another item's subtask stays
    const Item itemBefore = *row<Item>(id(1));
    const Subtask subtaskBefore = *row<Subtask>(id(31));
    // Marks where the setup entries end, so the check after the deletion sees only what deleteItem
    // recorded.
    const size_t changesBefore = outbox().size();

    const DeletedRecords deleted = store.deleteItem(id(1));

    DeletedRecords expected;
    expected.items = {id(1)};
    expected.attachments = {id(21)};
    expected.exceptions = {exception};
    expected.subtasks = {id(31), id(32)};  // by id
    expected.reminders = {id(41)};
    EXPECT_EQ(deleted, expected);
    EXPECT_TRUE(row<Item>(id(1))->deleted);
    EXPECT_TRUE(row<Attachment>(id(21))->deleted);
    EXPECT_TRUE(row<OccurrenceException>(exception)->deleted);
    EXPECT_TRUE(row<Subtask>(id(31))->deleted);
    EXPECT_TRUE(row<Reminder>(id(41))->deleted);
    EXPECT_FALSE(row<Subtask>(id(34))->deleted);
    // The item comes first, then its dependents grouped by kind, with ids ascending inside a kind.
    // Subtasks 33 and 34 must not appear.
    EXPECT_EQ(outboxSummary().mid(int(changesBefore)),
              (QStringList{"delete item " + id(1).string(), "delete attachment " + id(21).string(),
                           "delete occurrence " + exception.string(), "delete subtask " + id(31).string(),
                           "delete subtask " + id(32).string(), "delete reminder " + id(41).string()}));

    const size_t changesAfterDelete = outbox().size();
    store.restore(deleted);

    const Item itemAfter = *row<Item>(id(1));
    EXPECT_FALSE(itemAfter.deleted);
    EXPECT_GT(itemAfter.updatedAt, itemBefore.updatedAt);
    // A restore is a new write with a later updatedAt. Copying the old stamp into a copy lets one
    // comparison cover the other fields.
    Item compared = itemAfter;
    compared.updatedAt = itemBefore.updatedAt;
    EXPECT_EQ(compared, itemBefore);  // its old values
    EXPECT_EQ(row<Subtask>(id(31))->title, subtaskBefore.title);
    EXPECT_FALSE(row<Attachment>(id(21))->deleted);
    EXPECT_FALSE(row<OccurrenceException>(exception)->deleted);
    EXPECT_FALSE(row<Subtask>(id(31))->deleted);
    EXPECT_FALSE(row<Subtask>(id(32))->deleted);
    EXPECT_FALSE(row<Reminder>(id(41))->deleted);
    // Subtask 33 was deleted on its own before the item, so it is not in the returned value and
    // restore leaves it alone.
    EXPECT_TRUE(row<Subtask>(id(33))->deleted);
    const auto changes = outbox();
    // Six is one item, one attachment, one exception, two subtasks and one reminder. Revived rows
    // are recorded as updates, not as creates.
    ASSERT_EQ(changes.size(), changesAfterDelete + 6);
    for (size_t i = changesAfterDelete; i < changes.size(); ++i) EXPECT_EQ(changes[i].op, OutboxOp::Update);

    const QStringList before = snapshot();
    store.restore(deleted);  // everything is live already
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ItemDeletionTest, AnItemWithoutDependentsGivesOneChangeAndDeletingTwiceFails) {
    createItem(1);
    DeletedRecords expected;
    expected.items = {id(1)};
    EXPECT_EQ(store.deleteItem(id(1)), expected);
    // One create and one delete: a deletion without dependents adds nothing else.
    EXPECT_EQ(outbox().size(), 2u);
    const QStringList before = snapshot();
    expectNotFound([&] { store.deleteItem(id(1)); }, QStringLiteral("item"), id(1).string());
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ItemDeletionTest, RestoreNamingAMissingRecordRevivesNothing) {
    createItem(1);
    DeletedRecords deleted = store.deleteItem(id(1));
    // The item itself could be revived, so finding it still deleted afterwards proves that restore
    // is all or nothing.
    deleted.attachments = {id(99)};
    const QStringList before = snapshot();
    expectNotFound([&] { store.restore(deleted); }, QStringLiteral("attachment"), id(99).string());
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(row<Item>(id(1))->deleted);

    // An empty value is valid input and writes nothing.
    store.restore(DeletedRecords{});
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ItemDeletionTest, OrderMattersForEquality) {
    // Equality compares the id vectors position by position. The deletion test above relies on
    // this to check the order of subtasks 31 and 32.
    DeletedRecords a, b;
    a.subtasks = {id(1), id(2)};
    b.subtasks = {id(2), id(1)};
    EXPECT_NE(a, b);
    b.subtasks = a.subtasks;
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace tavlin

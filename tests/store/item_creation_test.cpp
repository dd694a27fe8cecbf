/*
 * Checks the calls that write an item together with what hangs on it: createItem and updateItem
 * with reminders and attachments, and replaceSnoozeReminder. The builders hand in records that
 * point to a wrong item, and the tests check that the store links them to the right one. Each call
 * has to succeed or fail as a whole, so after a failure the row counts and the outbox size must be
 * the same as before. On success the outbox gives the order of the writes: the item before its
 * reminders and attachments, and a retired snooze reminder before the new one.
 */
#include <gtest/gtest.h>

#include "db/database_error.h"
#include "db/value_queue.h"
#include "records/attachment.h"
#include "records/reminder.h"
#include "store/store_feature_fixture.h"

namespace tavlin {
namespace {

using namespace testsupport;

// A note is the plain starting point; tests change the kind or add fields where they need more.
Item note(const EntityID& itemId) {
    Item item;
    item.id = itemId;
    item.kind = ItemKind::note;
    item.title = QStringLiteral("Позвонить маме");
    item.createdAt = utcInstant(2026, 2, 1);
    return item;
}

// The level defaults to notify, so an alarm level found later must have been set by the store.
Reminder reminder(const EntityID& reminderId, ReminderTrigger trigger, ReminderLevel level = ReminderLevel::notify) {
    Reminder r;
    r.id = reminderId;
    r.itemId = id(999);  // overwritten by the store
    r.trigger = trigger;
    r.level = level;
    return r;
}

Attachment photo(const EntityID& attachmentId) {
    Attachment a;
    a.id = attachmentId;
    // No test creates an item with this number, so a link left unchanged would show up in the
    // stored row.
    a.itemId = id(999);
    a.kind = AttachmentKind::photo;
    a.sha256 = QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    a.mime = QStringLiteral("image/jpeg");
    a.size = 3;
    a.filename = QStringLiteral("photo.jpg");
    return a;
}

using ItemCreationTest = StoreFeatureTest;

TEST_F(ItemCreationTest, CreatesTheNormalizedItemWithItsRemindersAndAttachmentsUnderIt) {
    // All three records are handed in marked as deleted. Creating them must clear the flag, or
    // they would be stored as tombstones from the start.
    Item item = note(id(1));
    item.durationMin = 30;  // a note keeps no duration
    item.deleted = true;
    Reminder handed = reminder(id(2), ReminderTrigger::offset(-10));
    handed.deleted = true;
    Attachment attached = photo(id(3));
    attached.deleted = true;

    const Item created = store.createItem(item, {handed}, {attached});

    EXPECT_EQ(created.durationMin, std::nullopt);
    EXPECT_FALSE(created.deleted);
    EXPECT_EQ(created.updatedAt, clockNow());
    // The returned item is compared as a whole with the row, so callers may go on with it without
    // reading it again.
    EXPECT_EQ(row<Item>(id(1)), created);

    const std::optional<Reminder> storedReminder = row<Reminder>(id(2));
    ASSERT_TRUE(storedReminder);
    EXPECT_EQ(storedReminder->itemId, id(1));
    EXPECT_FALSE(storedReminder->deleted);
    EXPECT_EQ(storedReminder->trigger, ReminderTrigger::offset(-10));

    const std::optional<Attachment> storedAttachment = row<Attachment>(id(3));
    ASSERT_TRUE(storedAttachment);
    EXPECT_EQ(storedAttachment->itemId, id(1));
    EXPECT_FALSE(storedAttachment->deleted);
    EXPECT_EQ(storedAttachment->sha256, attached.sha256);

    // The item comes first, so whoever applies the entries in order knows it before the reminder
    // and the attachment that refer to it.
    EXPECT_EQ(outboxSince(0),
              (std::vector<std::string>{change("create", "item", id(1)), change("create", "reminder", id(2)),
                                        change("create", "attachment", id(3))}));
}

TEST_F(ItemCreationTest, AnOpenReminderWithoutListOrTimingLandsInTheInbox) {
    Item item = note(id(1));
    item.kind = ItemKind::reminder;
    // The test sets no inbox flag itself; the store works it out while creating the item and
    // returns it.
    EXPECT_TRUE(store.createItem(item, {}, {}).inInbox);
    EXPECT_EQ(outboxSince(0), std::vector<std::string>{change("create", "item", id(1))});
}

TEST_F(ItemCreationTest, AFailureAnywhereStoresNothing) {
    // Leaves one item and one attachment behind, whose ids the cases below run into.
    store.createItem(note(id(1)), {}, {photo(id(50))});
    const size_t before = outbox().size();

    struct Case {
        const char* name;
        Item item;
        std::vector<Reminder> reminders;
        std::vector<Attachment> attachments;
    };
    // The cases fail at different depths: at the item itself, at the second reminder, and at the
    // attachment after the item and its reminder were accepted. The last one shows best that
    // earlier inserts are undone.
    const Case cases[] = {
        {"duplicate item id", note(id(1)), {reminder(id(10), ReminderTrigger::offset(0))}, {photo(id(11))}},
        {"duplicate reminder id within the call",
         note(id(2)),
         {reminder(id(20), ReminderTrigger::offset(0)), reminder(id(20), ReminderTrigger::offset(5))},
         {}},
        {"attachment id already taken", note(id(3)), {reminder(id(30), ReminderTrigger::offset(0))}, {photo(id(50))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(store.createItem(c.item, c.reminders, c.attachments), DatabaseError);
    }
    // Still just the item and the attachment from the start, and no reminder at all. The outbox
    // entries of the failed calls must be gone along with their rows.
    EXPECT_EQ(rows<Item>().size(), 1u);
    EXPECT_TRUE(rows<Reminder>().empty());
    EXPECT_EQ(rows<Attachment>().size(), 1u);
    EXPECT_EQ(outbox().size(), before);
}

TEST_F(ItemCreationTest, UpdatingAnUnchangedItemWritesOnlyTheNewReminders) {
    const Item stored = store.createItem(note(id(1)), {}, {});
    const size_t before = outbox().size();
    setClock(utcInstant(2026, 3, 2));

    // The item differs from the stored one in updatedAt alone. That does not count as a change, so
    // the item must get no outbox entry.
    Item same = stored;
    same.updatedAt = utcInstant(2030, 1, 1);  // not a synced value
    const Item result = store.updateItem(same, {reminder(id(2), ReminderTrigger::offset(0)),
                                                reminder(id(3), ReminderTrigger::at(utcInstant(2026, 3, 5, 9)))});

    // The result is the stored item, not the caller's copy with the time of 2030.
    EXPECT_EQ(result, stored);
    EXPECT_EQ(row<Item>(id(1))->updatedAt, stored.updatedAt);
    EXPECT_EQ(outboxSince(before),
              (std::vector<std::string>{change("create", "reminder", id(2)), change("create", "reminder", id(3))}));
    const std::vector<Reminder> added = store.reminders(id(1));
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[1].trigger, ReminderTrigger::at(utcInstant(2026, 3, 5, 9)));
    // The new reminders take the moved clock, while the item keeps its old time. That shows which
    // rows were written.
    EXPECT_EQ(added[1].updatedAt, utcInstant(2026, 3, 2));
}

TEST_F(ItemCreationTest, UpdatingAChangedItemSavesItBeforeAddingReminders) {
    const Item stored = store.createItem(note(id(1)), {}, {});
    const size_t before = outbox().size();
    Item edited = stored;
    edited.title = QStringLiteral("Позвонить папе");
    // Here the title differs, so the item is written too, and its entry has to come before that of
    // the reminder.
    const Item result = store.updateItem(edited, {reminder(id(2), ReminderTrigger::offset(0))});
    EXPECT_EQ(result.title, edited.title);
    EXPECT_EQ(outboxSince(before),
              (std::vector<std::string>{change("update", "item", id(1)), change("create", "reminder", id(2))}));
}

TEST_F(ItemCreationTest, UpdatingAMissingOrDeletedItemAddsNothing) {
    store.createItem(note(id(1)), {}, {});
    store.deleteItem(id(1));
    const size_t before = outbox().size();
    // Item 1 is a tombstone and item 5 was never created; for both the error must come without
    // leaving the reminder behind.
    for (const EntityID& missing : {id(1), id(5)}) {
        expectFeatureNotFound([&] { store.updateItem(note(missing), {reminder(id(2), ReminderTrigger::offset(0))}); },
                              QStringLiteral("item"), missing.string());
    }
    EXPECT_TRUE(rows<Reminder>().empty());
    EXPECT_EQ(outbox().size(), before);
}

class SnoozeTest : public StoreFeatureTest {
protected:
    // Reads the snooze_reminder table directly, as it records which reminder of an item is its
    // snooze. The query sets no order, which is enough for tests that expect a single row.
    std::vector<QString> snoozeRows(const EntityID& itemId) const {
        return store.read([&](Database& database) {
            return database.fetchAll(QStringLiteral("SELECT reminder_id FROM snooze_reminder WHERE item_id = ?"),
                                     {itemId.string()}, [](const Row& r) { return *r.value(0).text(); });
        });
    }
};

TEST_F(SnoozeTest, ASecondSnoozeRetiresTheFirstAndLeavesOneSnoozeRow) {
    // The item's own reminder has the level notify, so the alarm level of the snooze cannot have
    // been copied from it.
    store.createItem(note(id(1)), {reminder(id(2), ReminderTrigger::offset(0), ReminderLevel::notify)}, {});
    // The quarter of a second checks that the moment is kept exactly and not cut to whole seconds.
    const Instant firstFire = utcInstant(2026, 3, 1, 10, 10, 0.25);
    const Reminder first = store.replaceSnoozeReminder(id(1), firstFire);
    EXPECT_EQ(first.trigger, ReminderTrigger::at(firstFire));
    EXPECT_EQ(first.level, ReminderLevel::alarm) << "alarm-level whatever the other reminders are";
    EXPECT_EQ(first.itemId, id(1));
    EXPECT_EQ(first.updatedAt, clockNow()) << "the store clock, even when it stands still";
    EXPECT_EQ(snoozeRows(id(1)), std::vector<QString>{first.id.string()});

    const size_t before = outbox().size();
    const Reminder second = store.replaceSnoozeReminder(id(1), utcInstant(2026, 3, 1, 10, 20));
    EXPECT_NE(second.id, first.id);
    // Replacing means deleting the old reminder and creating one under a new id, in that order,
    // not moving the old one to the new time.
    EXPECT_EQ(outboxSince(before), (std::vector<std::string>{change("delete", "reminder", first.id),
                                                             change("create", "reminder", second.id)}));
    EXPECT_TRUE(row<Reminder>(first.id)->deleted);
    EXPECT_EQ(snoozeRows(id(1)), std::vector<QString>{second.id.string()});
    // The item's own reminder is left alone.
    const std::vector<Reminder> live = store.reminders(id(1));
    // The first snooze reminder is a tombstone and no longer listed, which leaves the item's own
    // reminder and the second snooze.
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].id, id(2));
    EXPECT_EQ(live[1], second);
}

TEST_F(SnoozeTest, AnEarlierSnoozeReminderAlreadyDeletedIsNotDeletedAgain) {
    store.createItem(note(id(1)), {}, {});
    const Reminder first = store.replaceSnoozeReminder(id(1), utcInstant(2026, 3, 1, 11));
    // The reminder is already a tombstone when the next snooze replaces it, so another delete
    // entry would be one too many.
    store.deleteReminder(first.id);
    // A row that names no reminder, and one that is no identifier, are skipped too.
    store.write([&](Database& database) {
        database.execute(QStringLiteral("INSERT INTO snooze_reminder (reminder_id, item_id) VALUES (?, ?), (?, ?)"),
                         {id(77).string(), id(1).string(), QStringLiteral("not an id"), id(1).string()});
    });
    const size_t before = outbox().size();

    const Reminder second = store.replaceSnoozeReminder(id(1), utcInstant(2026, 3, 1, 12));
    EXPECT_EQ(outboxSince(before), std::vector<std::string>{change("create", "reminder", second.id)});
    // The rows that were skipped as reminders are still cleared from the table, so the item ends
    // up with a single snooze row.
    EXPECT_EQ(snoozeRows(id(1)), std::vector<QString>{second.id.string()});
}

TEST_F(SnoozeTest, SnoozesOfOtherItemsStay) {
    store.createItem(note(id(1)), {}, {});
    store.createItem(note(id(2)), {}, {});
    const Reminder other = store.replaceSnoozeReminder(id(2), utcInstant(2026, 3, 1, 11));
    store.replaceSnoozeReminder(id(1), utcInstant(2026, 3, 1, 11));
    // The second snooze of item 1 is the one that has something to retire. If it were not limited
    // to its own item, it would take the snooze of item 2 with it.
    store.replaceSnoozeReminder(id(1), utcInstant(2026, 3, 1, 12));
    EXPECT_FALSE(row<Reminder>(other.id)->deleted);
    EXPECT_EQ(snoozeRows(id(2)), std::vector<QString>{other.id.string()});
}

TEST_F(ItemCreationTest, ObservedRemindersFollowAddsAndDeletes) {
    store.createItem(note(id(1)), {}, {});
    ValueQueue<std::vector<Reminder>> queue;
    const Observation observation =
        store.observeReminders(id(1), immediateExecutor(), queue.onValue(), queue.onError());
    // The first value is the present state, an empty list, and not a missing value.
    EXPECT_EQ(queue.next(), std::vector<Reminder>{});

    // Read back from the store so that the update finds the item unchanged and adds just the
    // reminders.
    const Item item = *store.item(id(1));
    store.updateItem(item, {reminder(id(2), ReminderTrigger::offset(0)), reminder(id(3), ReminderTrigger::offset(5))});
    // Both reminders are written by one call and must arrive together, without a value in between
    // that holds a single one.
    const auto both = queue.next();
    ASSERT_TRUE(both);
    ASSERT_EQ(both->size(), 2u);

    store.deleteReminder(id(2));
    const auto one = queue.next();
    ASSERT_TRUE(one);
    ASSERT_EQ(one->size(), 1u);
    EXPECT_EQ((*one)[0].id, id(3));
}

}  // namespace
}  // namespace tavlin

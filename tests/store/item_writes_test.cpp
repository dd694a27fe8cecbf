/*
 * Checks the store's item writes: create, update, done, move, kind, timing, and edits applied to
 * the stored row. The writes normalize the item, stamp updatedAt from the clock and record an
 * outbox change, all in one transaction, and they skip an update that changes nothing. The tests
 * therefore compare three things: the returned item, the row read back, and the outbox or a whole
 * snapshot. A snapshot taken before a failing call must equal the one taken after it.
 */
#include <gtest/gtest.h>

#include "core_store_fixture.h"
#include "db/database_error.h"
#include "records/occurrence_exception.h"
#include "store/field_edits.h"
#include "store/write_forms.h"

namespace tavlin {
namespace {

using testsupport::CoreStoreTest;
using testsupport::expectNotFound;
using testsupport::utcInstant;

class ItemWritesTest : public CoreStoreTest {};

TEST_F(ItemWritesTest, CreateNormalizesStampsLiveAndRecordsOneCreate) {
    Item item = makeItem(1, ItemKind::reminder);
    item.durationMin = 30;  // only tasks keep a duration
    // Creation ignores the caller's deleted flag and updatedAt: the item is stored live, and the
    // 1999 stamp gives way to a clock reading. The caller's createdAt is kept.
    item.deleted = true;
    item.updatedAt = utcInstant(1999, 1, 1);

    const Item created = store.createItem(item);

    EXPECT_TRUE(created.inInbox);  // open reminder, no list, no timing
    EXPECT_FALSE(created.durationMin);
    EXPECT_FALSE(created.deleted);
    EXPECT_EQ(created.createdAt, item.createdAt);
    EXPECT_GE(created.updatedAt, start());
    // The returned item equals the stored row, so a caller can go on with it without reading
    // again.
    EXPECT_EQ(row<Item>(id(1)), created);
    EXPECT_EQ(outboxSummary(), QStringList{"create item " + id(1).string()});
}

TEST_F(ItemWritesTest, CreateWithAStoredIdFailsAndLeavesNothing) {
    createItem(1);
    createItem(2);
    store.deleteItem(id(2));
    const QStringList before = snapshot();
    // Item 1 is live and item 2 deleted. A deleted row still occupies its id, so creating either
    // one again fails.
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        EXPECT_THROW(store.createItem(makeItem(n)), DatabaseError);
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(ItemWritesTest, UpdateWritesOnlyWhenAReplicatedValueOrTheDeletedFlagChanges) {
    struct Case {
        const char* name;
        std::function<void(Item&)> edit;
        bool written;
    };
    // A changed createdAt counts as a change, while updatedAt alone does not, since the store sets
    // that stamp itself.
    const Case cases[] = {
        {"only updatedAt", [](Item& i) { i.updatedAt = utcInstant(2030, 1, 1); }, false},
        {"nothing", [](Item&) {}, false},
        {"title", [](Item& i) { i.title = QStringLiteral("renamed"); }, true},
        {"only createdAt", [](Item& i) { i.createdAt = i.createdAt + 1.0; }, true},
        {"deleted", [](Item& i) { i.deleted = true; }, true},
        // Normalization puts the item back where it was: nothing to write.
        {"duration of a note", [](Item& i) { i.durationMin = 15; }, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own item, with ids 1 to 6, so a write in one case cannot influence
        // the next.
        const Item stored = createItem(++n, ItemKind::note);
        const size_t changesBefore = outbox().size();
        Item edited = stored;
        c.edit(edited);

        const Item result = store.updateItem(edited);

        if (c.written) {
            EXPECT_GT(result.updatedAt, stored.updatedAt);
            EXPECT_EQ(result.deleted, edited.deleted);
            EXPECT_EQ(outbox().size(), changesBefore + 1);
            EXPECT_EQ(outbox().back().op, OutboxOp::Update);  // also for the deleted flag
        } else {
            EXPECT_EQ(result, stored);  // the stored row with its old updated_at
            EXPECT_EQ(outbox().size(), changesBefore);
        }
        EXPECT_EQ(row<Item>(id(n)), result);
    }
}

TEST_F(ItemWritesTest, UpdateNormalizesTheCandidate) {
    createItem(1);
    Item edited = *row<Item>(id(1));
    // A repeating item cannot stay done. Normalization keeps the rule, sets the status back to
    // open and clears doneAt, so the result differs from the candidate passed in.
    edited.rrule = QStringLiteral("FREQ=DAILY");
    edited.status = ItemStatus::done;
    edited.doneAt = utcInstant(2025, 2, 1);
    edited.listId = id(50);

    const Item result = store.updateItem(edited);

    EXPECT_EQ(result.status, ItemStatus::open);
    EXPECT_FALSE(result.doneAt);
    EXPECT_EQ(result.rrule, QStringLiteral("FREQ=DAILY"));
    EXPECT_TRUE(result.inInbox);  // normalization never clears the flag it set at creation
    EXPECT_EQ(row<Item>(id(1)), result);
}

TEST_F(ItemWritesTest, EveryItemWriteOnAMissingOrDeletedItemFailsWithNotFound) {
    // Item 2 exists as a deleted row, while the other id used below was never created. Callers get
    // the same error for both.
    createItem(2);
    store.deleteItem(id(2));
    const std::vector<std::pair<const char*, std::function<void(const EntityID&)>>> writes = {
        {"updateItem",
         [&](const EntityID& i) {
             // Only the id matters here. updateItem finds its row by the id inside the item, so
             // the one from makeItem is replaced.
             Item item = makeItem(0);
             item.id = i;
             store.updateItem(item);
         }},
        {"setDone", [&](const EntityID& i) { store.setDone(i, true); }},
        {"moveItem", [&](const EntityID& i) { store.moveItem(i, id(9)); }},
        {"setKind", [&](const EntityID& i) { store.setKind(i, ItemKind::note); }},
        {"setTiming", [&](const EntityID& i) { store.setTiming(i, ItemTiming::none(), 5); }},
        {"deleteItem", [&](const EntityID& i) { store.deleteItem(i); }},
    };
    // The id is reported in lowercase whatever case it was written in.
    const EntityID upper = *EntityID::fromString(u"ABCDEF01-0000-7000-8000-00000000000A");
    // Taken once and compared after each of the twelve calls (six writes, two ids), so a stray
    // change is reported at the write that caused it.
    const QStringList before = snapshot();
    for (const auto& [name, write] : writes) {
        for (const EntityID& missing : {upper, id(2)}) {
            SCOPED_TRACE(std::string(name) + " " + missing.string().toStdString());
            expectNotFound([&] { write(missing); }, QStringLiteral("item"), missing.string());
            EXPECT_EQ(snapshot(), before);
        }
    }
    EXPECT_EQ(upper.string(), QStringLiteral("abcdef01-0000-7000-8000-00000000000a"));
}

TEST_F(ItemWritesTest, SetDoneStampsDoneAtFromTheClockEveryTime) {
    createItem(1);
    const Item done = store.setDone(id(1), true);
    EXPECT_EQ(done.status, ItemStatus::done);
    ASSERT_TRUE(done.doneAt);
    EXPECT_LT(*done.doneAt, done.updatedAt);  // one reading for done_at, the next for updated_at

    // Marking a done item as done again is not skipped: doneAt takes a fresh clock reading, which
    // makes the item differ. The outbox then holds the create and two updates, three in all.
    const Item again = store.setDone(id(1), true);
    EXPECT_GT(*again.doneAt, *done.doneAt);
    EXPECT_EQ(outbox().size(), 3u);

    const Item open = store.setDone(id(1), false);
    EXPECT_EQ(open.status, ItemStatus::open);
    EXPECT_FALSE(open.doneAt);
    EXPECT_EQ(row<Item>(id(1)), open);
}

TEST_F(ItemWritesTest, SetDoneOnARepeatingOpenItemWritesNothing) {
    const Item stored = createItem(1, ItemKind::task, [](Item& i) { i.rrule = QStringLiteral("FREQ=WEEKLY"); });
    const QStringList before = snapshot();
    // The rule keeps the item open, so the normalized result equals the stored item. There is no
    // write, no new stamp and no outbox entry, and the caller gets the stored item back instead of
    // an error.
    EXPECT_EQ(store.setDone(id(1), true), stored);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ItemWritesTest, MoveItemSetsTheInboxFlagByNormalization) {
    struct Case {
        const char* name;
        ItemKind kind;
        std::optional<EntityID> toList;
        bool inInbox;
    };
    // Without a list, an open reminder or task with no timing enters the inbox, but a note does
    // not. Inside a list the flag stays off.
    const Case cases[] = {
        {"reminder out of its list", ItemKind::reminder, std::nullopt, true},
        {"task out of its list", ItemKind::task, std::nullopt, true},
        {"note out of its list", ItemKind::note, std::nullopt, false},
        {"reminder into a list", ItemKind::reminder, id(77), false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The item starts in a list, so its inbox flag is off and a true flag afterwards must come
        // from the move.
        createItem(++n, c.kind, [&](Item& i) { i.listId = id(60); });
        const Item moved = store.moveItem(id(n), c.toList);
        EXPECT_EQ(moved.listId, c.toList);
        EXPECT_EQ(moved.inInbox, c.inInbox);
        EXPECT_EQ(row<Item>(id(n)), moved);
    }
    // Out of the inbox into a list: the flag goes and normalization does not bring it back.
    createItem(10, ItemKind::reminder);
    // Stops the test if the item is not in the inbox to begin with, because the check after the
    // move would then pass without showing anything.
    ASSERT_TRUE(row<Item>(id(10))->inInbox);
    EXPECT_FALSE(store.moveItem(id(10), id(61)).inInbox);
}

TEST_F(ItemWritesTest, SetKindKeepsADurationOnlyForTasks) {
    createItem(1, ItemKind::task, [](Item& i) {
        i.durationMin = 45;
        i.timing = ItemTiming::allDay(LocalDate{2025, 3, 2});
    });
    // Setting the kind an item already has is no change, so the duration of 45 stays and the
    // outbox still holds just the create.
    EXPECT_EQ(store.setKind(id(1), ItemKind::task).durationMin, 45);
    EXPECT_EQ(outbox().size(), 1u);  // unchanged
    // Leaving the task kind drops the duration for good, in the returned item and in the row.
    EXPECT_FALSE(store.setKind(id(1), ItemKind::note).durationMin);
    EXPECT_FALSE(row<Item>(id(1))->durationMin);
}

TEST_F(ItemWritesTest, SetTimingReplacesTimingAndDuration) {
    // The default kind here has to be a task: with another kind, normalization would drop the 20
    // minutes set below.
    createItem(1);
    const ItemTiming at = ItemTiming::at(utcInstant(2025, 3, 5, 9, 30), QStringLiteral("Europe/Berlin"));
    const Item timed = store.setTiming(id(1), at, 20);
    EXPECT_EQ(timed.timing, at);
    EXPECT_EQ(timed.durationMin, 20);
    EXPECT_EQ(row<Item>(id(1)), timed);
    EXPECT_EQ(store.setTiming(id(1), at, 20), timed);  // unchanged: no write
    // One create and one timing change; the repeated call with equal values added nothing.
    EXPECT_EQ(outbox().size(), 2u);
}

TEST_F(ItemWritesTest, AFailureOfTheChangeRecordingRollsTheRowBack) {
    createItem(1);
    // Recording a change needs this key. With it gone, the item write fails at the recording step,
    // and the error names the missing key instead of the item.
    store.write([](Database& db) { db.execute(QStringLiteral("DELETE FROM sync_meta WHERE key = 'hlc_node'")); });
    // Taken after the key is removed, so only the two failing writes lie between this snapshot and
    // the comparison.
    const QStringList before = snapshot();
    Item edited = *row<Item>(id(1));
    edited.title = QStringLiteral("lost");
    expectNotFound([&] { store.updateItem(edited); }, QStringLiteral("sync_meta"), QStringLiteral("hlc_node"));
    expectNotFound([&] { store.createItem(makeItem(2)); }, QStringLiteral("sync_meta"), QStringLiteral("hlc_node"));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ItemWritesTest, SaveItemRunsInTheCallersTransaction) {
    createItem(1);
    Item edited = *row<Item>(id(1));
    edited.title = QStringLiteral("inside");
    const QStringList before = snapshot();
    // saveItem works on the Database it is handed and commits nothing itself. An exception thrown
    // later in the same callback therefore undoes the save, although saveItem had already
    // succeeded.
    EXPECT_THROW(store.write([&](Database& db) {
        store.saveItem(db, edited);
        throw std::runtime_error("caller fails later");
    }),
                 std::runtime_error);
    EXPECT_EQ(snapshot(), before);
    // The same save, in a callback that returns normally, is kept.
    store.write([&](Database& db) { store.saveItem(db, edited); });
    EXPECT_EQ(row<Item>(id(1))->title, QStringLiteral("inside"));
}

TEST_F(ItemWritesTest, ItemSavesAndTimingChangesBringTheSeriesExceptionsAlong) {
    // A repeating item loses its rule through updateItem, another its timing through setTiming: the
    // exceptions of either no longer belong to a series and go in the same transaction.
    std::vector<EntityID> exceptions;
    // Two separate series, each with one skipped day. Changing the first must leave the second
    // one's exception live, which shows that the cleanup is limited to the item being saved.
    for (int n : {1, 2}) {
        createItem(n, ItemKind::task, [](Item& i) {
            i.rrule = QStringLiteral("FREQ=DAILY");
            i.timing = ItemTiming::allDay(LocalDate{2025, 3, 1});
        });
        const OccurrenceException skipped(id(n), OccurrenceStart::date(LocalDate{2025, 3, 3}), ItemTiming::none(),
                                          std::nullopt, false, std::nullopt, true, Instant{}, false);
        store.write([&](Database& db) { WriteForms::create(db, store.clock(), skipped); });
        exceptions.push_back(skipped.id);
    }
    Item noRule = *row<Item>(id(1));
    noRule.rrule.reset();
    // The item keeps its timing but has no rule any more, which is enough to end the series.
    store.updateItem(noRule);
    EXPECT_TRUE(row<OccurrenceException>(exceptions[0])->deleted);
    EXPECT_FALSE(row<OccurrenceException>(exceptions[1])->deleted);

    // The reverse case: the rule is still set, but without a timing there is no day the exception
    // could belong to.
    store.setTiming(id(2), ItemTiming::none(), std::nullopt);
    EXPECT_TRUE(row<OccurrenceException>(exceptions[1])->deleted);
}

TEST_F(ItemWritesTest, EditItemChangesTheStoredItemInOneTransaction) {
    createItem(1, ItemKind::task, [](Item& i) { i.title = QStringLiteral("old"); });
    // Another writer changes the body after an editor read the item.
    Item meanwhile = *row<Item>(id(1));
    meanwhile.body = QStringLiteral("from elsewhere");
    store.updateItem(meanwhile);

    // editItem applies the callback to the row as stored now, not to a copy read earlier. The
    // title changes and the other writer's body survives; saving an older copy through updateItem
    // would have put the old body back.
    const Item edited = FieldEdits::editItem(store, id(1), [](Item& item) { item.title = QStringLiteral("new"); });
    EXPECT_EQ(edited.title, QStringLiteral("new"));
    EXPECT_EQ(edited.body, QStringLiteral("from elsewhere"));
    EXPECT_EQ(row<Item>(id(1)), edited);

    const QStringList before = snapshot();
    // The title is already "new", so the callback leaves the item equal to the row and nothing is
    // written.
    FieldEdits::editItem(store, id(1), [](Item& item) { item.title = QStringLiteral("new"); });
    EXPECT_EQ(snapshot(), before);
    // A change that fails part-way leaves nothing.
    EXPECT_THROW(FieldEdits::editItem(store, id(1),
                                      [](Item& item) {
                                          // The title is assigned before the throw on purpose: the
                                          // half-made edit must not reach the row.
                                          item.title = QStringLiteral("half");
                                          throw std::runtime_error("stop");
                                      }),
                 std::runtime_error);
    EXPECT_EQ(snapshot(), before);

    store.deleteItem(id(1));
    const QStringList afterDelete = snapshot();
    // A deleted item cannot be edited. It fails with the same not-found error as the direct
    // writes.
    expectNotFound([&] { FieldEdits::editItem(store, id(1), [](Item& item) { item.title = QStringLiteral("x"); }); },
                   QStringLiteral("item"), id(1).string());
    EXPECT_EQ(snapshot(), afterDelete);
}

}  // namespace
}  // namespace tavlin

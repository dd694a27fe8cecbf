/*
 * Checks the store's list writes: creating, updating one or several lists, deleting with the
 * detaching of items, and edits applied to the stored row. Deleting a list also rewrites its live
 * items in the same transaction, so a failure in one item undoes the deletion of the list. Writes
 * of several lists are all or nothing and are recorded in the order given. As with items, a write
 * that changes nothing leaves no stamp and no outbox entry.
 */
#include <gtest/gtest.h>

#include "core_store_fixture.h"
#include "db/database_error.h"
#include "store/field_edits.h"

namespace tavlin {
namespace {

using testsupport::CoreStoreTest;
using testsupport::expectNotFound;
using testsupport::utcInstant;

class ListWritesTest : public CoreStoreTest {
protected:
    // Builds a value without storing it. The same helper serves for creation and for the
    // replacement records passed to updateLists.
    TavlinList makeList(int n, int64_t sort = 0) {
        TavlinList list;
        list.id = id(n);
        list.title = QStringLiteral("list %1").arg(n);
        list.icon = QStringLiteral("list.bullet");
        list.sort = sort;
        return list;
    }
};

TEST_F(ListWritesTest, CreateStampsAndRecordsAndADuplicateIdFails) {
    TavlinList list = makeList(1);
    // Creation ignores this flag: the list is stored live.
    list.deleted = true;
    const TavlinList created = store.createList(list);
    EXPECT_FALSE(created.deleted);
    EXPECT_EQ(row<TavlinList>(id(1)), created);
    EXPECT_EQ(outboxSummary(), QStringList{"create list " + id(1).string()});

    const QStringList before = snapshot();
    EXPECT_THROW(store.createList(makeList(1)), DatabaseError);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ListWritesTest, UpdateSkipsAnUnchangedListAndWritesTheDeletedFlagAsAnUpdate) {
    const TavlinList stored = store.createList(makeList(1));
    TavlinList same = stored;
    same.updatedAt = utcInstant(2040, 1, 1);
    // A differing updatedAt alone is no change, so the stored list comes back with its old stamp
    // instead of the 2040 one.
    EXPECT_EQ(store.updateList(same), stored);
    EXPECT_EQ(outbox().size(), 1u);

    // The item shows the difference from deleteList: setting the flag through updateList is
    // recorded as an update and leaves the item attached, while deleteList detaches items and
    // records a delete.
    createItem(5, ItemKind::task, [&](Item& i) { i.listId = id(1); });
    TavlinList gone = stored;
    gone.deleted = true;
    const TavlinList written = store.updateList(gone);
    EXPECT_TRUE(written.deleted);
    EXPECT_EQ(outbox().back().op, OutboxOp::Update);
    EXPECT_EQ(row<Item>(id(5))->listId, id(1));  // items keep their list here
    // The list is deleted by now, so even the same update is refused.
    expectNotFound([&] { store.updateList(gone); }, QStringLiteral("list"), id(1).string());
}

TEST_F(ListWritesTest, UpdateListsIsAllOrNothing) {
    store.createList(makeList(1, 1));
    store.createList(makeList(3, 3));
    const QStringList before = snapshot();
    expectNotFound(
        [&] {
            // List 2 was never created. It stands in the middle so that list 1, which precedes it,
            // could already have been given sort 10; the unchanged snapshot shows that nothing of
            // that remains.
            store.updateLists({makeList(1, 10), makeList(2, 20), makeList(3, 30)});
        },
        QStringLiteral("list"), id(2).string());
    EXPECT_EQ(snapshot(), before);

    store.updateLists({makeList(3, 30), makeList(1, 10)});
    EXPECT_EQ(row<TavlinList>(id(1))->sort, 10);
    EXPECT_EQ(row<TavlinList>(id(3))->sort, 30);
    // Changes follow the order of the argument, 3 before 1, and not the ids. Skipping two entries
    // leaves out the creates.
    EXPECT_EQ(outboxSummary().mid(2), (QStringList{"update list " + id(3).string(), "update list " + id(1).string()}));

    const QStringList after = snapshot();
    // An empty set of lists is valid and writes nothing.
    store.updateLists({});
    EXPECT_EQ(snapshot(), after);
}

TEST_F(ListWritesTest, DeleteListDetachesItsLiveItemsWithNormalization) {
    store.createList(makeList(1));
    auto inList = [&](Item& i) { i.listId = id(1); };
    createItem(10, ItemKind::reminder, inList);  // open, no timing: enters the inbox
    // Items 11, 12 and 13 each miss a different condition for the inbox: 11 has a timing, 12 is a
    // note, and 13 is done.
    createItem(11, ItemKind::task, [&](Item& i) {
        inList(i);
        i.timing = ItemTiming::allDay(LocalDate{2025, 3, 3});
    });
    createItem(12, ItemKind::note, inList);
    createItem(13, ItemKind::reminder, [&](Item& i) {
        inList(i);
        i.status = ItemStatus::done;
    });
    createItem(14, ItemKind::reminder, inList);
    store.deleteItem(id(14));  // deleted items keep their list id
    createItem(15, ItemKind::task, [&](Item& i) { i.listId = id(2); });
    const size_t changesBefore = outbox().size();

    store.deleteList(id(1));

    EXPECT_TRUE(row<TavlinList>(id(1))->deleted);
    // These four lose the list, but only item 10 meets all the inbox conditions.
    for (int n : {10, 11, 12, 13}) {
        SCOPED_TRACE(n);
        const Item item = *row<Item>(id(n));
        EXPECT_FALSE(item.listId);
        EXPECT_EQ(item.inInbox, n == 10);
    }
    EXPECT_EQ(row<Item>(id(14))->listId, id(1));
    EXPECT_EQ(row<Item>(id(15))->listId, id(2));
    // The list's own deletion is recorded first, then one update for each detached item from 10 to
    // 13. The deleted item 14 and item 15 of the other list get no entry.
    QStringList expected{"delete list " + id(1).string()};
    for (int n : {10, 11, 12, 13}) expected << "update item " + id(n).string();
    EXPECT_EQ(outboxSummary().mid(int(changesBefore)), expected);

    const QStringList before = snapshot();
    expectNotFound([&] { store.deleteList(id(1)); }, QStringLiteral("list"), id(1).string());
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ListWritesTest, DeletingAnEmptyListRecordsOnlyItsDeletion) {
    store.createList(makeList(1));
    store.deleteList(id(1));
    EXPECT_EQ(outboxSummary(), (QStringList{"create list " + id(1).string(), "delete list " + id(1).string()}));
}

TEST_F(ListWritesTest, AFailedDetachLeavesTheListLive) {
    store.createList(makeList(1));
    // The list needs a live item, because the failure has to arise while that item is being
    // detached.
    createItem(10, ItemKind::reminder, [&](Item& i) { i.listId = id(1); });
    // A replication state of the item that this version cannot read refuses the item's change.
    store.write([&](Database& db) {
        db.execute(QStringLiteral("UPDATE sync_record SET fields = ? WHERE entity = 'item' AND entity_id = ?"),
                   {QStringLiteral(R"({"kind":{"hlc":"x","value":"spaceship"}})"), id(10).string()});
    });
    const QStringList before = snapshot();
    try {
        store.deleteList(id(1));
        ADD_FAILURE() << "no error";
    } catch (const StoreError& error) {
        // The error value is compared, not just its type, so it must name the item and not the
        // list being deleted.
        EXPECT_EQ(error, StoreError::unsupportedRecord(QStringLiteral("item"), id(10).string()));
    }
    // The list is still live and the item still attached: the refused item change took the list's
    // deletion back with it.
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ListWritesTest, EditListChangesOnlyWhatTheChangeSetsOnTheStoredRow) {
    TavlinList original = makeList(1, 4);
    original.color = QStringLiteral("red");
    store.createList(original);
    // Another writer renames and recolours the list after an editor read it.
    TavlinList meanwhile = *row<TavlinList>(id(1));
    meanwhile.color = QStringLiteral("blue");
    meanwhile.sort = 9;
    store.updateList(meanwhile);

    // The callback sets just the icon. Colour "blue" and sort 9 come from the later write, and the
    // title from the original, so the edit ran on the current row.
    const TavlinList edited =
        FieldEdits::editList(store, id(1), [](TavlinList& list) { list.icon = QStringLiteral("gift"); });
    EXPECT_EQ(edited.icon, QStringLiteral("gift"));
    EXPECT_EQ(edited.color, QStringLiteral("blue"));
    EXPECT_EQ(edited.sort, 9);
    EXPECT_EQ(edited.title, original.title);
    EXPECT_EQ(row<TavlinList>(id(1)), edited);

    const QStringList before = snapshot();
    FieldEdits::editList(store, id(1), [](TavlinList& list) { list.icon = QStringLiteral("gift"); });
    EXPECT_EQ(snapshot(), before);                                                   // unchanged: nothing written
    FieldEdits::editList(store, id(1), [&](TavlinList& list) { list.id = id(7); });  // the key stays
    EXPECT_EQ(snapshot(), before);

    store.deleteList(id(1));
    const QStringList afterDelete = snapshot();
    expectNotFound(
        [&] { FieldEdits::editList(store, id(1), [](TavlinList& list) { list.title = QStringLiteral("x"); }); },
        QStringLiteral("list"), id(1).string());
    EXPECT_EQ(snapshot(), afterDelete);
}

TEST_F(ListWritesTest, SetListPositionsWritesOnlySortAndIsAllOrNothing) {
    store.createList(makeList(1, 0));
    store.createList(makeList(2, 1));
    // Gives list 2 a title that the position change does not know about, to show that positions
    // touch no other field.
    TavlinList renamed = *row<TavlinList>(id(2));
    renamed.title = QStringLiteral("elsewhere");
    store.updateList(renamed);
    const size_t changesBefore = outbox().size();

    // Each pair is a list id and its new sort value. The two lists swap places, 1 to 0 and 0 to 1,
    // so both really change and both are recorded, in the order of the pairs.
    FieldEdits::setListPositions(store, {{id(2), 0}, {id(1), 1}});
    EXPECT_EQ(row<TavlinList>(id(2))->sort, 0);
    EXPECT_EQ(row<TavlinList>(id(2))->title, QStringLiteral("elsewhere"));
    EXPECT_EQ(row<TavlinList>(id(1))->sort, 1);
    EXPECT_EQ(outboxSummary().mid(int(changesBefore)),
              (QStringList{"update list " + id(2).string(), "update list " + id(1).string()}));

    const QStringList before = snapshot();
    expectNotFound(
        [&] {
            // List 1 is valid and comes first, but the missing list 3 makes the whole call fail,
            // so list 1 keeps sort 1 instead of 5.
            FieldEdits::setListPositions(store, {{id(1), 5}, {id(3), 6}});
        },
        QStringLiteral("list"), id(3).string());
    EXPECT_EQ(snapshot(), before);
    FieldEdits::setListPositions(store, {{id(1), 1}});  // already there
    EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace tavlin

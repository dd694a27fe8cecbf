/*
 * Calls two clean-up steps of a pull directly, without pulling a page: folding several rows of one
 * date into one, and moving items when the birthdays setting points to another list. The helpers
 * run the store's methods inside a write transaction, and the tests compare rows, the outbox
 * summary and whole-store snapshots. What is waiting in the outbox matters, since a list whose
 * create was never sent is withdrawn while a sent one gets a delete. The last tests cover the
 * observed birthdays list id and the ledger's diagnostic reads.
 */
#include <gtest/gtest.h>

#include "db/value_queue.h"
#include "sync_store_fixture.h"

namespace tavlin {
namespace {

using testsupport::SyncStoreTest;
using testsupport::ValueQueue;

// The follow-ups of a pull, called directly: day de-duplication and following the birthdays list.
class PullFollowUpsTest : public SyncStoreTest {
protected:
    const LocalDate day{2025, 3, 8};

    // Writes the row directly and queues nothing, so the outbox later shows only what the
    // de-duplication did.
    void insertNote(int n, const QString& text) {
        store.write([&](Database& db) {
            DayNote note;
            note.id = id(n);
            note.date = day;
            note.text = text;
            note.updatedAt = start();
            RecordRows<DayNote>::insert(db, note);
        });
    }
    // n is the row that has just been pulled. It selects the date to tidy but is not favoured as
    // the survivor.
    void dedupe(const char* entity, int n) {
        store.write([&](Database& db) { store.dedupeDay(db, QString::fromLatin1(entity), id(n).string()); });
    }
    void follow(const std::optional<JSONValue>& from, const std::optional<JSONValue>& to) {
        store.write([&](Database& db) { store.followBirthdaysList(db, from, to); });
    }
    // Goes through createList, so a create stays in the outbox until a test clears it.
    TavlinList makeList(int n) {
        TavlinList list;
        list.id = id(n);
        list.title = QStringLiteral("list %1").arg(n);
        return store.createList(list);
    }
};

// The survivor's text is joined with the others in id order, with a blank line between them. Empty
// texts and texts already present are skipped: "A", "" and "A" give "A". When the result equals
// the survivor's own text, as with "A\n\nB" and "B", the survivor is not updated, but the other
// notes are still deleted.
TEST_F(PullFollowUpsTest, DuplicateDayNotesFoldIntoTheNoteWithTheSmallestId) {
    struct Case {
        const char* name;
        QStringList texts;  // in id order
        QString survivor;
        bool updated;
    };
    const Case cases[] = {
        {"two texts", {"A", "B"}, "A\n\nB", true},     {"already folded", {"A\n\nB", "B"}, "A\n\nB", false},
        {"empty survivor", {"", "B"}, "B", true},      {"empty and repeated", {"A", "", "A"}, "A", false},
        {"no trimming", {"A", "A "}, "A\n\nA ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases reuse the ids from 1 upwards, so the rows, queued entries and ledger states of
        // the previous case have to go first.
        for (const char* table : {"day_note", "outbox", "sync_record"})
            execute(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        for (int i = 0; i < c.texts.size(); ++i) insertNote(i + 1, c.texts[i]);
        dedupe("day_note", int(c.texts.size()));  // the pulled one is the last
        EXPECT_EQ(row<DayNote>(id(1))->text, c.survivor);
        EXPECT_FALSE(row<DayNote>(id(1))->deleted);
        QStringList expected;
        if (c.updated) expected << QStringLiteral("update day_note ") + id(1).string();
        for (int i = 1; i < c.texts.size(); ++i) {
            EXPECT_TRUE(row<DayNote>(id(i + 1))->deleted);
            expected << QStringLiteral("delete day_note ") + id(i + 1).string();
        }
        EXPECT_EQ(outboxSummary(), expected);
    }
}

TEST_F(PullFollowUpsTest, DaysOffKeepTheSmallestIdAndLoneOrDeletedRowsChangeNothing) {
    store.write([&](Database& db) {
        // Row 3 is inserted before row 2, so keeping row 2 shows that the id decides and not the
        // order of insertion.
        for (int n : {3, 2}) {
            DayOff off;
            off.id = id(n);
            off.date = day;
            off.updatedAt = start();
            RecordRows<DayOff>::insert(db, off);
        }
    });
    dedupe("day_off", 3);
    EXPECT_FALSE(row<DayOff>(id(2))->deleted);
    EXPECT_TRUE(row<DayOff>(id(3))->deleted);

    insertNote(5, QStringLiteral("alone"));
    const QStringList before = snapshot();
    dedupe("day_note", 5);   // alone on its date
    dedupe("day_off", 3);    // now deleted
    dedupe("day_note", 77);  // no such row
    EXPECT_EQ(snapshot(), before);
}

TEST_F(PullFollowUpsTest, FollowingMovesLiveItemsAndRetiresTheOldList) {
    makeList(10);
    makeList(11);
    createItem(1, ItemKind::task, [&](Item& i) {
        i.listId = id(10);
        i.important = true;
    });
    createItem(2, ItemKind::task, [&](Item& i) { i.listId = id(10); });
    createItem(3, ItemKind::task, [&](Item& i) { i.listId = id(11); });
    store.deleteItem(id(2));
    // With its create gone from the outbox, list 10 counts as already sent, and retiring it must
    // queue a delete.
    execute(QStringLiteral("DELETE FROM outbox"));  // everything sent
    const JSONValue a(id(10).string()), b(id(11).string());

    // Cases that change nothing.
    const QStringList before = snapshot();
    // Following needs two different, valid ids. The same value twice, a missing side, a number or
    // a text that is no id leaves the whole store as it was.
    follow(a, a);
    follow(std::nullopt, b);
    follow(a, std::nullopt);
    follow(JSONValue(3), b);
    follow(JSONValue("not an id"), b);
    follow(a, JSONValue("not an id"));
    EXPECT_EQ(snapshot(), before);

    follow(a, b);
    EXPECT_EQ(row<Item>(id(1))->listId, id(11));
    EXPECT_TRUE(row<Item>(id(1))->important) << "nothing else of the item changes";
    EXPECT_EQ(row<Item>(id(2))->listId, id(10)) << "deleted items stay";
    EXPECT_TRUE(row<TavlinList>(id(10))->deleted);
    EXPECT_EQ(outboxSummary(), (QStringList{QStringLiteral("update item ") + id(1).string(),
                                            QStringLiteral("delete list ") + id(10).string()}));

    // The old list already gone here: the items still move, no list is retired.
    createItem(4, ItemKind::task, [&](Item& i) { i.listId = id(12); });
    execute(QStringLiteral("DELETE FROM outbox"));
    follow(JSONValue(id(12).string()), b);
    EXPECT_EQ(row<Item>(id(4))->listId, id(11));
    EXPECT_EQ(outboxSummary(), (QStringList{QStringLiteral("update item ") + id(4).string()}));
}

// With the create still waiting, retiring list 10 removes that entry and queues no delete, so the
// outbox does not mention the list at all. The row itself is still marked deleted.
TEST_F(PullFollowUpsTest, AnOldListThatNeverLeftThisDeviceIsWithdrawn) {
    makeList(10);  // its create still waits in the outbox
    follow(JSONValue(id(10).string()), JSONValue(id(11).string()));
    for (const QString& line : outboxSummary()) EXPECT_FALSE(line.endsWith(id(10).string())) << line.toStdString();
    EXPECT_TRUE(row<TavlinList>(id(10))->deleted);
}

TEST_F(PullFollowUpsTest, TheBirthdaysListIdIsKnownOnlyOnceTheListIsHere) {
    ASSERT_TRUE(store.bindAccount(QStringLiteral("A")));
    ValueQueue<std::optional<EntityID>> ids;
    auto observation = store.observeBirthdaysListId(immediateExecutor(), ids.onValue(), ids.onError());
    // The outer optional says that a value arrived, the inner one whether an id is known. The
    // first value arrives on subscribing and holds no id.
    EXPECT_EQ(ids.next(), std::make_optional(std::optional<EntityID>()));
    // The setting names list 20 before that list exists here, so no new value is sent. The next
    // one in the queue is the id, once the pulled list has been written.
    store.setSetting(TavlinStore::birthdaysSettingKey(), JSONValue(id(20).string()));
    store.setSetting(TavlinStore::birthdaysSettingKey(), JSONValue(id(20).string()));  // the same value
    JSONValue::Object list = {{QStringLiteral("title"), "Birthdays"},
                              {QStringLiteral("icon"), "gift"},
                              {QStringLiteral("color"), ""},
                              {QStringLiteral("sort"), 0}};
    store.applyPulled({remote(QStringLiteral("list"), id(20).string(), list, stamp(5))}, 1, QStringLiteral("A"));
    EXPECT_EQ(ids.next(), std::make_optional(std::optional<EntityID>(id(20))));
    store.deleteSetting(TavlinStore::birthdaysSettingKey());
    EXPECT_EQ(ids.next(), std::make_optional(std::optional<EntityID>()));
}

TEST_F(PullFollowUpsTest, DiagnosticsOfAnEmptyAndALocalLedger) {
    EXPECT_EQ(store.pinnedRecordCount(), 0);
    EXPECT_EQ(store.syncState(QStringLiteral("item"), id(1).string()), std::nullopt);
    // Creating an item writes its field states to the ledger at once, without any sync, and a
    // complete record is not pinned.
    createItem(1);
    const auto state = store.syncState(QStringLiteral("item"), id(1).string());
    ASSERT_TRUE(state);
    EXPECT_EQ(state->fields.at(QStringLiteral("title")).value, JSONValue("item 1"));
    EXPECT_EQ(store.pinnedRecordCount(), 0);
}

}  // namespace
}  // namespace tavlin

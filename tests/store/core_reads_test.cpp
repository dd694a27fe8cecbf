/*
 * Checks that the store's observers deliver their current result when they start, and a new one
 * after a write that changes it. Each test connects an observer to a ValueQueue, takes the first
 * value, writes through the store and compares the next value. Values are taken in order, so the
 * first one has to be read before any later one can be checked. The last test does the same on a
 * database file, along with the direct reads.
 */
#include <gtest/gtest.h>

#include "core_store_fixture.h"
#include "db/value_queue.h"

#include <QTemporaryDir>

namespace tavlin {
namespace {

using testsupport::berlin;
using testsupport::CoreStoreTest;
using testsupport::ValueQueue;

// What an observer of an optional record delivered (outer: whether a value arrived; std::in_place: an
// absent record arrived).
template <class R>
using Delivered = std::optional<std::optional<R>>;

class CoreObserversTest : public CoreStoreTest {
protected:
    static std::vector<QString> titles(const std::vector<Item>& items) {
        std::vector<QString> result;
        for (const auto& item : items) result.push_back(item.title);
        return result;
    }
    void rename(int n, const QString& title) {
        // Starts from the stored row, so the update changes the title alone. The item has to
        // exist.
        Item item = *row<Item>(id(n));
        item.title = title;
        store.updateItem(item);
    }
};

// "No value" is shown without waiting: after the write that must not yield, a write that must yield
// follows, and the next value has to be the second write's result.

TEST_F(CoreObserversTest, ObserveItemFollowsOneItem) {
    // Declared before the observation and so destroyed after it: the queue outlives what delivers
    // to it. The other tests keep the same order.
    ValueQueue<std::optional<Item>> queue;
    auto observation = store.observeItem(id(1), immediateExecutor(), queue.onValue(), queue.onError());
    // An id without a row gives an absent record at once; the observer does not wait for the item
    // to appear.
    EXPECT_EQ(queue.next(), Delivered<Item>(std::in_place));

    const Item created = createItem(1);
    EXPECT_EQ(queue.next(), Delivered<Item>(created));

    store.updateItem(created);  // unchanged
    createItem(2);              // another item
    rename(1, QStringLiteral("renamed"));
    // value() takes the arrival and the arrow the record inside it. Had one of the two writes
    // before the rename yielded, the title here would still be "item 1".
    EXPECT_EQ(queue.next().value()->title, QStringLiteral("renamed"));

    store.deleteItem(id(1));
    // A deletion arrives as an absent record, just as before the item was created.
    EXPECT_EQ(queue.next(), Delivered<Item>(std::in_place));
}

TEST_F(CoreObserversTest, ObserveItemsOfAListYieldsOnlyWhenItsResultChanges) {
    createItem(1, ItemKind::task, [&](Item& i) {
        i.listId = id(90);
        i.title = QStringLiteral("a");
    });
    createItem(2, ItemKind::task, [&](Item& i) {
        i.listId = id(90);
        i.title = QStringLiteral("b");
    });
    createItem(3, ItemKind::task, [&](Item& i) {
        i.listId = id(91);
        i.title = QStringLiteral("other");
    });
    ValueQueue<std::vector<Item>> queue;
    auto observation = store.observeItems(id(90), immediateExecutor(), queue.onValue(), queue.onError());
    EXPECT_EQ(titles(queue.next().value()), (std::vector<QString>{"a", "b"}));

    rename(1, QStringLiteral("a2"));
    EXPECT_EQ(titles(queue.next().value()), (std::vector<QString>{"a2", "b"}));

    // If this yielded, the next value would show item 2 still open and the status check below
    // would fail.
    rename(3, QStringLiteral("other2"));  // another list
    store.setDone(id(2), true);
    const auto afterDone = queue.next().value();
    // Done does not move or remove item 2, which stays second.
    EXPECT_EQ(afterDone[1].status, ItemStatus::done);

    store.moveItem(id(1), id(91));
    EXPECT_EQ(titles(queue.next().value()), (std::vector<QString>{"b"}));
}

TEST_F(CoreObserversTest, OpenCountsDropAListWhoseLastOpenItemIsDone) {
    createItem(1, ItemKind::task, [&](Item& i) { i.listId = id(90); });
    createItem(2, ItemKind::note, [&](Item& i) { i.listId = id(91); });
    ValueQueue<std::map<EntityID, int64_t>> queue;
    auto observation = store.observeOpenItemCounts(immediateExecutor(), queue.onValue(), queue.onError());
    EXPECT_EQ(queue.next(), (std::map<EntityID, int64_t>{{id(90), 1}, {id(91), 1}}));
    store.setDone(id(1), true);
    // The list's entry is gone, not set to 0.
    EXPECT_EQ(queue.next(), (std::map<EntityID, int64_t>{{id(91), 1}}));
}

TEST_F(CoreObserversTest, DayNoteAndDaysOffFollowTheirDates) {
    const LocalDate day{2025, 3, 14};
    ValueQueue<std::optional<DayNote>> notes;
    auto noteObservation = store.observeDayNote(day, immediateExecutor(), notes.onValue(), notes.onError());
    ValueQueue<std::vector<DayOff>> daysOff;
    auto offObservation =
        store.observeDaysOff(day, day.plus(6), immediateExecutor(), daysOff.onValue(), daysOff.onError());
    // Both first values are taken before any write, so those that follow belong to the writes.
    EXPECT_EQ(notes.next(), Delivered<DayNote>(std::in_place));
    EXPECT_EQ(daysOff.next().value().size(), 0u);

    store.setDayNote(day, QStringLiteral("text"));
    EXPECT_EQ(notes.next().value()->text, QStringLiteral("text"));
    store.setDayNote(day, QString());
    // Clearing the text leaves the day without a note.
    EXPECT_EQ(notes.next(), Delivered<DayNote>(std::in_place));
    // Had this been delivered, the next value would be absent and not "back".
    store.setDayNote(day.plus(1), QStringLiteral("tomorrow"));  // another date
    store.setDayNote(day, QStringLiteral("back"));
    EXPECT_EQ(notes.next().value()->text, QStringLiteral("back"));

    // The range ends on 20 March (day.plus(6)) and this is the 24th. If it yielded, the next value
    // would be an empty list.
    store.setDayOff(day.plus(10), true);  // outside the range
    store.setDayOff(day.plus(2), true);
    const auto off = daysOff.next().value();
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].date, day.plus(2));
}

TEST_F(CoreObserversTest, TodayListsInboxNotesListsAndSubtasksYieldOnChange) {
    const LocalDate day{2025, 3, 12};
    ValueQueue<std::vector<Item>> today, inbox, notes;
    ValueQueue<std::vector<TavlinList>> lists;
    ValueQueue<std::vector<Subtask>> subtasks;
    ValueQueue<int64_t> inboxCount;
    auto o1 = store.observeTodayItems(day, berlin(), immediateExecutor(), today.onValue(), today.onError());
    auto o2 = store.observeInboxItems(immediateExecutor(), inbox.onValue(), inbox.onError());
    auto o3 = store.observeOpenNotes(immediateExecutor(), notes.onValue(), notes.onError());
    auto o4 = store.observeLists(immediateExecutor(), lists.onValue(), lists.onError());
    auto o5 = store.observeSubtasks(id(1), immediateExecutor(), subtasks.onValue(), subtasks.onError());
    auto o6 = store.observeInboxCount(immediateExecutor(), inboxCount.onValue(), inboxCount.onError());
    // Every queue has its first value taken before the writes start; one left over would be
    // mistaken for the result of a later write.
    EXPECT_EQ(inboxCount.next(), std::optional<int64_t>(0));
    for (auto* queue : {&today, &inbox, &notes}) EXPECT_EQ(queue->next().value().size(), 0u);
    EXPECT_EQ(lists.next().value().size(), 0u);
    EXPECT_EQ(subtasks.next().value().size(), 0u);

    // Dated, so it reaches the day's list and the notes but not the inbox, whose next value has to
    // come from item 2.
    createItem(1, ItemKind::note, [&](Item& i) { i.timing = ItemTiming::allDay(day); });
    EXPECT_EQ(today.next().value().size(), 1u);
    EXPECT_EQ(notes.next().value().size(), 1u);
    createItem(2, ItemKind::reminder);
    EXPECT_EQ(inbox.next().value().size(), 1u);
    EXPECT_EQ(inboxCount.next(), std::optional<int64_t>(1)) << "the dated note is not in the inbox";

    TavlinList list;
    list.id = id(50);
    list.title = QStringLiteral("Home");
    store.createList(list);
    EXPECT_EQ(lists.next().value().at(0).title, QStringLiteral("Home"));

    Subtask subtask;
    subtask.id = id(60);
    subtask.itemId = id(1);
    store.createSubtask(subtask);
    EXPECT_EQ(subtasks.next().value().size(), 1u);
    // Nothing of the other streams changed: their next values are those of later writes.
    store.setDone(id(2), true);
    EXPECT_EQ(inbox.next().value().size(), 0u);
    EXPECT_EQ(inboxCount.next(), std::optional<int64_t>(0));
    // The same write takes item 1 out of the notes and changes it in the day's list. Had the
    // subtask or item 2 made the day's list yield, the kind read below would still be note.
    store.setKind(id(1), ItemKind::task);
    EXPECT_EQ(notes.next().value().size(), 0u);
    EXPECT_EQ(today.next().value().at(0).kind, ItemKind::task);
}

TEST_F(CoreObserversTest, ARowThatDoesNotDecodeEndsTheStreamWithItsError) {
    createItem(1);
    ValueQueue<std::optional<Item>> queue;
    auto observation = store.observeItem(id(1), immediateExecutor(), queue.onValue(), queue.onError());
    // An item has to have arrived first, so that the error can only come from the write below.
    ASSERT_TRUE(queue.next().value());
    store.write([&](Database& db) {
        // Plain SQL gets around the typed records and stores a kind that ItemKind does not have.
        db.execute(QStringLiteral("UPDATE item SET kind = 'spaceship' WHERE id = ?"), {id(1).string()});
    });
    EXPECT_TRUE(queue.waitForError());
    // The error is final: the observation stops itself instead of waiting for the row to become
    // readable.
    EXPECT_FALSE(observation.isActive());
}

TEST(CoreReadsOnAFile, ReadsAndObserversUseTheReaderConnections) {
    // Declared before the store, so the folder is removed only after the store is destroyed.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const Instant now = testsupport::utcInstant(2025, 3, 1, 10);
    // The data folder does not exist in the new temporary folder, so opening the store has to
    // create it.
    TavlinStore store(folder.filePath(QStringLiteral("data/tavlin.sqlite")), [now] { return now; });
    ValueQueue<std::vector<Item>> queue;
    auto observation = store.observeInboxItems(immediateExecutor(), queue.onValue(), queue.onError());
    EXPECT_EQ(queue.next().value().size(), 0u);

    Item item;
    // Written out in full, since a plain TEST has no fixture with an id helper.
    item.id = *EntityID::fromString(u"00000000-0000-7000-8000-000000000001");
    item.kind = ItemKind::reminder;
    item.title = QStringLiteral("on disk");
    const Item created = store.createItem(item);
    // Compared with what createItem returned and not with the item passed in, so fields set while
    // storing count too.
    EXPECT_EQ(queue.next().value(), std::vector{created});
    EXPECT_EQ(store.inboxItems(), std::vector{created});
    EXPECT_EQ(store.item(item.id), created);
    // The search ignores case and finds a word that is not the first of the title.
    EXPECT_EQ(store.searchItems(QStringLiteral("DISK"), 5), std::vector{created});
}

}  // namespace
}  // namespace tavlin

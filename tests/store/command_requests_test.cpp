/*
 * Sends the same create command more than once to an in-memory store and checks that only its
 * first run writes. Each call gives createItemOnce a request id and a newly built item, and gets
 * back the stored item and whether an earlier run had made it. Counts read straight from the item
 * and command_request tables show what was written. Moving the clock shows when the record of a
 * request lapses.
 */
#include <gtest/gtest.h>

#include "db/store_error.h"
#include "records/reminder.h"
#include "store/command_requests.h"
#include "store/tavlin_store.h"
#include "support/fixed_calendars.h"

#include <atomic>

namespace tavlin {
namespace {

using namespace testsupport;

EntityID commandId(int n) {
    return *EntityID::fromString(QStringLiteral("00000000-0000-7000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

Item note(int n) {
    Item item;
    item.id = commandId(n);
    item.kind = ItemKind::note;
    item.inInbox = true;
    item.title = QStringLiteral("note %1").arg(n);
    item.createdAt = utcInstant(2026, 3, 1);
    return item;
}

const QString kFirst = QStringLiteral("5b1c3f0e-8d6a-4f5e-9a43-2f0d7c9b1e21");
const QString kSecond = QStringLiteral("0a7e4a52-31f3-4d7e-b1f8-9c6f25d04b77");

// An in-memory store whose clock the test moves.
class CommandRequestsTest : public ::testing::Test {
protected:
    // Seconds added to the clock. The store's initializer copies this pointer, so it has to be
    // declared first.
    std::shared_ptr<std::atomic<double>> offset_ = std::make_shared<std::atomic<double>>(0);
    TavlinStore store = TavlinStore::inMemory([o = offset_] { return utcInstant(2026, 3, 1) + o->load(); });

    int liveItems() const {
        return store.read([](Database& db) {
            // A count that is no integer becomes -1, which no expectation matches.
            return int(
                db.fetchValue(QStringLiteral("SELECT count(*) FROM item WHERE deleted = 0"))->integer().value_or(-1));
        });
    }
    int requests() const {
        return store.read([](Database& db) {
            return int(db.fetchValue(QStringLiteral("SELECT count(*) FROM command_request"))->integer().value_or(-1));
        });
    }
};

TEST_F(CommandRequestsTest, ARequestSentAgainFindsTheEntryOfItsFirstRun) {
    Reminder soon;
    soon.id = commandId(10);
    soon.trigger = ReminderTrigger::offset(0);
    const auto first = CommandRequests::createItemOnce(store, kFirst, note(1), {soon});
    EXPECT_FALSE(first.repeated);
    EXPECT_EQ(first.item.id, commandId(1));

    // The repeat is parsed anew, so it comes with a new item (and reminder) id: neither is written.
    Reminder again = soon;
    again.id = commandId(11);
    const auto repeat = CommandRequests::createItemOnce(store, kFirst, note(2), {again});
    EXPECT_TRUE(repeat.repeated);
    // The whole item is compared, so the title has to be "note 1", not the repeat's "note 2".
    EXPECT_EQ(repeat.item, first.item);
    EXPECT_EQ(liveItems(), 1);
    EXPECT_EQ(store.reminders(commandId(1)).size(), 1u);

    // Another request is another entry.
    const auto other = CommandRequests::createItemOnce(store, kSecond, note(3), {});
    EXPECT_FALSE(other.repeated);
    EXPECT_EQ(liveItems(), 2);

    // Deleted since: still the first run's entry, not a new one.
    store.deleteItem(commandId(1));
    const auto afterDeletion = CommandRequests::createItemOnce(store, kFirst, note(4), {});
    EXPECT_TRUE(afterDeletion.repeated);
    EXPECT_EQ(afterDeletion.item.id, commandId(1));
    // Only note 3 is live: 1 is deleted and 4 was not written.
    EXPECT_EQ(liveItems(), 1);
}

TEST_F(CommandRequestsTest, AFailedWriteRecordsNoRequest) {
    store.createItem(note(1));
    // The item id is taken: the create fails, and with it the whole transaction.
    EXPECT_ANY_THROW(CommandRequests::createItemOnce(store, kFirst, note(1), {}));
    // A record left behind here would turn the retry below into a repeat, and its item would not
    // be written.
    EXPECT_EQ(requests(), 0);
    const auto retried = CommandRequests::createItemOnce(store, kFirst, note(2), {});
    EXPECT_FALSE(retried.repeated);
    EXPECT_EQ(liveItems(), 2);
}

TEST_F(CommandRequestsTest, RecordsAreKeptForAWeek) {
    CommandRequests::createItemOnce(store, kFirst, note(1), {});
    offset_->store(CommandRequests::keptFor - 1);
    EXPECT_TRUE(CommandRequests::createItemOnce(store, kFirst, note(2), {}).repeated);
    EXPECT_EQ(requests(), 1);
    // The age counts from the first run: had the repeat at keptFor - 1 renewed the record, it
    // would be two seconds old now and the count below would be 2.
    offset_->store(CommandRequests::keptFor + 1);
    CommandRequests::createItemOnce(store, kSecond, note(3), {});
    EXPECT_EQ(requests(), 1) << "the week-old record went with the next request";
    EXPECT_FALSE(CommandRequests::createItemOnce(store, kFirst, note(4), {}).repeated);
    // Notes 1, 3 and 4; note 2 was a repeat. Dropping a record leaves its item in place.
    EXPECT_EQ(liveItems(), 3);
}

}  // namespace
}  // namespace tavlin

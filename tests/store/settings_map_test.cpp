/*
 * Tests writing, reading and observing the store's key-value settings. A batch given to
 * setSettings is compared with the stored rows key by key, and only keys whose row really changes
 * get a new timestamp and an outbox entry; the batch stands or falls as a whole. The tests judge
 * this from the number and order of outbox entries, the row timestamps, and the maps that settings
 * and observeSettings return.
 */
#include <gtest/gtest.h>

#include "db/database_error.h"
#include "db/value_queue.h"
#include "records/setting.h"
#include "store/settings_map.h"
#include "store/store_feature_fixture.h"

namespace tavlin {
namespace {

using namespace testsupport;

const QString kSnooze = QStringLiteral("snooze_default_min");
const QString kAllDay = QStringLiteral("all_day_time");
const QString kReview = QStringLiteral("inbox_review");

// Starts each test with two live settings written at 10:00, then sets the clock to 11:00, so a
// row's timestamp tells whether the test has rewritten it.
class SettingsMapTest : public StoreFeatureTest {
protected:
    void SetUp() override {
        store.setSettings({{kSnooze, JSONValue(10)}, {kAllDay, JSONValue("09:00")}});
        setClock(utcInstant(2026, 3, 1, 11));
    }
};

// One batch holds the four situations a key can be in: live and equal, live and different,
// deleted, and absent.
TEST_F(SettingsMapTest, EachKeyIsWrittenOnlyWhenItsRowChanges) {
    store.write([&](Database& database) {  // a deleted key holding the value it will be given again
        // Inserted as a row, since the public call would create it live. The value equals the one
        // given later, so comparing values alone would wrongly leave the key deleted.
        RecordRows<Setting>::insert(database, Setting{kReview, JSONValue(true), utcInstant(2026, 2, 1), true});
    });
    const size_t before = outbox().size();
    store.setSettings({{kSnooze, JSONValue(10)},                 // live, equal: untouched
                       {kAllDay, JSONValue("08:00")},            // live, differs: update
                       {kReview, JSONValue(true)},               // deleted: revived
                       {QStringLiteral("Zeta"), JSONValue()}});  // new, null: created live
    // Ascending key order, by bytes: "Zeta" before the lowercase keys.
    EXPECT_EQ(outboxSince(before),
              (std::vector<std::string>{change("create", "setting", QStringLiteral("Zeta")),
                                        change("update", "setting", kAllDay), change("update", "setting", kReview)}));
    // Still the time of the setup, so the equal key was not even touched.
    EXPECT_EQ(row<Setting>(kSnooze)->updatedAt, utcInstant(2026, 3, 1, 10));
    for (const QString& key : {kAllDay, kReview, QStringLiteral("Zeta")}) {
        const std::optional<Setting> stored = row<Setting>(key);
        ASSERT_TRUE(stored) << key.toStdString();
        EXPECT_FALSE(stored->deleted);
        EXPECT_EQ(stored->updatedAt, clockNow());
    }
    // A null value is a value: its key is listed like the others, unlike a deleted one.
    EXPECT_EQ(store.settings(), (SettingsMap{{kSnooze, JSONValue(10)},
                                             {kAllDay, JSONValue("08:00")},
                                             {kReview, JSONValue(true)},
                                             {QStringLiteral("Zeta"), JSONValue()}}));
}

TEST_F(SettingsMapTest, EmptyAndEqualBatchesWriteNothing) {
    const size_t before = outbox().size();
    const SettingsMap stored = store.settings();
    store.setSettings({});
    // Writing back exactly what was read must also find every key equal.
    store.setSettings(stored);
    EXPECT_EQ(outbox().size(), before);
    EXPECT_EQ(row<Setting>(kAllDay)->updatedAt, utcInstant(2026, 3, 1, 10));
}

TEST_F(SettingsMapTest, ObjectsCompareByMembersNotByTheirStoredOrder) {
    store.write([&](Database& database) {
        // Written as raw SQL to fix the member order in the stored text, with b before a. A
        // comparison of texts could see a difference where the values are equal.
        database.execute(QStringLiteral("INSERT INTO setting (key, value, updated_at, deleted) VALUES (?, ?, ?, 0)"),
                         {QStringLiteral("layout"), QStringLiteral("{\"b\":1,\"a\":[true,null]}"),
                          QStringLiteral("2026-02-01 00:00:00.000")});
    });
    const size_t before = outbox().size();
    store.setSettings({{QStringLiteral("layout"),
                        JSONValue(JSONValue::Object{{QStringLiteral("a"), JSONValue(JSONValue::Array{true, nullptr})},
                                                    {QStringLiteral("b"), JSONValue(1)}})}});
    EXPECT_EQ(outbox().size(), before);
}

TEST_F(SettingsMapTest, AFailingKeyRollsTheWholeBatchBack) {
    // Recording the change of the second key fails: its outbox row is refused.
    store.write([](Database& database) {
        // ABORT undoes just the refused statement and leaves the transaction open, so the row of
        // a, written first, disappears only if the store rolls everything back. A TEMP trigger is
        // seen only by the connection that made it, hence the store's own write.
        database.execute(
            QStringLiteral("CREATE TEMP TRIGGER refuse_b BEFORE INSERT ON outbox WHEN NEW.entity_id = 'b' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    });
    const size_t before = outbox().size();
    EXPECT_THROW(store.setSettings({{QStringLiteral("a"), JSONValue(1)}, {QStringLiteral("b"), JSONValue(2)}}),
                 DatabaseError);
    EXPECT_EQ(row<Setting>(QStringLiteral("a")), std::nullopt);
    EXPECT_EQ(outbox().size(), before);
}

TEST_F(SettingsMapTest, TheObservedMapFollowsDeletionAndRevival) {
    ValueQueue<SettingsMap> queue;
    const Observation observation = store.observeSettings(immediateExecutor(), queue.onValue(), queue.onError());
    // The first delivery is the state at the time of subscribing, before any change.
    EXPECT_EQ(queue.next(), (SettingsMap{{kSnooze, JSONValue(10)}, {kAllDay, JSONValue("09:00")}}));

    // If this write did deliver, the next value taken from the queue would still contain the
    // snooze key and the comparison below would fail.
    store.setSettings({{kSnooze, JSONValue(10)}});  // unchanged: nothing to deliver
    store.deleteSetting(kSnooze);
    EXPECT_EQ(queue.next(), (SettingsMap{{kAllDay, JSONValue("09:00")}}));
    store.setSettings({{kSnooze, JSONValue(10)}});
    EXPECT_EQ(queue.next(), (SettingsMap{{kSnooze, JSONValue(10)}, {kAllDay, JSONValue("09:00")}}));
    EXPECT_EQ(queue.pending(), 0u);
}

}  // namespace
}  // namespace tavlin

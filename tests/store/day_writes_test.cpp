/*
 * Checks how the store writes notes and days off by date and settings by key, looking at both the
 * table rows and the entries the writes leave in the outbox. Extra or deleted rows for a date are
 * planted directly through WriteForms and ChangeLedger; then the store's own call is made and the
 * rows are read back, tombstones included. A call that should change nothing is checked by
 * comparing snapshot() before and after it. Planted rows leave outbox entries too, so the tests
 * look at the last entry or skip those already there.
 */
#include <gtest/gtest.h>

#include "core_store_fixture.h"
#include "records/day_note.h"
#include "records/day_off.h"
#include "records/setting.h"
#include "store/write_forms.h"

namespace tavlin {
namespace {

using testsupport::CoreStoreTest;
using testsupport::expectNotFound;

// The helpers of the fixture plant and read rows on this date alone. Tests that need a date
// without rows take another day of the same month.
const LocalDate kDay{2025, 3, 14};

// The tests rely on id(n) sorting by n: the row with the smallest id is the preferred one of its
// date, and the rows come back in that order.
class DayWritesTest : public CoreStoreTest {
protected:
    // Rows as another device would have made them: several per date are possible.
    void addNote(int n, const QString& text, bool deleted = false) {
        DayNote note;
        note.id = id(n);
        note.date = kDay;
        note.text = text;
        // Creating and deleting share one write, so the row is already a tombstone when the
        // transaction ends.
        store.write([&](Database& db) {
            WriteForms::create(db, store.clock(), note);
            if (deleted) ChangeLedger::tombstoneRecord<DayNote>(db, store.clock(), note.id);
        });
    }
    // Goes round setDayOff, which would reuse the row a date already has, so a date can get a
    // second live row.
    void addDayOff(int n, bool deleted = false) {
        DayOff dayOff;
        dayOff.id = id(n);
        dayOff.date = kDay;
        store.write([&](Database& db) {
            WriteForms::create(db, store.clock(), dayOff);
            if (deleted) ChangeLedger::tombstoneRecord<DayOff>(db, store.clock(), dayOff.id);
        });
    }
    // Does not filter on deleted, so tombstones are returned as well and the tests can check the
    // flag themselves. The order by id makes element 0 the preferred row.
    template <StoreRecord R>
    std::vector<R> rowsOfDay() const {
        return store.read([](Database& db) {
            const auto columns = RowCoding::columns(db, RecordRows<R>::table());
            // SQL cannot bind a table name as a parameter, so it is put into the text; the date is
            // bound.
            return db.fetchAll(
                QStringLiteral("SELECT * FROM %1 WHERE date = ? ORDER BY id").arg(RecordRows<R>::table()),
                {kDay.toString()}, [&](const Row& r) { return RecordRows<R>::decode(r, columns); });
        });
    }
};

TEST_F(DayWritesTest, ANoteIsCreatedOnceWithAnIdFromTheStoreClock) {
    // Identifiers never go back within the process: one made earlier from the machine's clock (by another test of
    // this program) would lift this one past the store clock's readings of 2025. A store clock ahead of the machine's
    // shows which clock the identifier took.
    const Instant ahead = utcInstant(2100, 1, 1, 0, 0, 0);
    // Shared between the clock closure, which the store holds, and the test, which reads the count
    // afterwards. It counts how often the store has asked for the time.
    const auto readingsAhead = std::make_shared<std::atomic<int>>(0);
    // Each reading is one second after the last: the first gives ahead, the second ahead + 1, and
    // so on.
    store = TavlinStore::inMemory([ahead, r = readingsAhead] { return ahead + double(r->fetch_add(1)); });
    store.setDayNote(kDay, QStringLiteral("  plans  "));
    const auto notes = rowsOfDay<DayNote>();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].text, QStringLiteral("  plans  "));  // stored unchanged
    EXPECT_EQ(notes[0].id.version(), 7);
    EXPECT_EQ(outboxSummary(), QStringList{"create day_note " + notes[0].id.string()});

    // The id's millisecond time is one of the store clock's readings, not the machine's time.
    const QString hex = notes[0].id.string().remove(u'-').left(12);
    // A version 7 UUID starts with 48 bits of Unix milliseconds, which are 12 hex digits once the
    // hyphens are gone. Dividing by 1000 and taking off ahead leaves the number of the reading,
    // 0.0 for the first and 3.0 for the fourth.
    const double seconds = double(hex.toLongLong(nullptr, 16)) / 1000.0 - ahead.unixSeconds();
    EXPECT_GE(seconds, 0.0);
    // After k readings the latest one was ahead + (k - 1), so the identifier's time cannot lie
    // beyond that.
    EXPECT_LE(seconds, double(readingsAhead->load() - 1));

    const QStringList before = snapshot();
    store.setDayNote(kDay, QStringLiteral("  plans  "));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(DayWritesTest, TextGoesToThePreferredRow) {
    // The larger id is planted first, so that a store picking the row by insertion order would
    // change "five" and fail the test.
    addNote(5, QStringLiteral("five"));
    addNote(3, QStringLiteral("three"));
    store.setDayNote(kDay, QStringLiteral("new"));
    const auto notes = rowsOfDay<DayNote>();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].text, QStringLiteral("new"));  // the smaller id
    EXPECT_EQ(notes[1].text, QStringLiteral("five"));
    EXPECT_EQ(outboxSummary().last(), "update day_note " + id(3).string());
}

TEST_F(DayWritesTest, ADeletedPreferredNoteIsRevivedUnderItsId) {
    // The date has a row, but a deleted one. The store must reuse it with an update instead of
    // creating a second row under a new id.
    addNote(4, QStringLiteral("old"), true);
    store.setDayNote(kDay, QStringLiteral("again"));
    const auto notes = rowsOfDay<DayNote>();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_FALSE(notes[0].deleted);
    EXPECT_EQ(notes[0].text, QStringLiteral("again"));
    EXPECT_EQ(outboxSummary().last(), "update day_note " + id(4).string());
}

TEST_F(DayWritesTest, EmptyTextDeletesEveryLiveNoteOfTheDate) {
    addNote(1, QStringLiteral("a"));
    addNote(2, QStringLiteral("b"), true);
    addNote(3, QStringLiteral("c"));
    addNote(4, QStringLiteral("d"));
    // Taken after planting, so that the comparison below sees just what setDayNote adds.
    const size_t changesBefore = outbox().size();
    store.setDayNote(kDay, QString());
    for (const auto& note : rowsOfDay<DayNote>()) EXPECT_TRUE(note.deleted);
    // The live notes are deleted in id order. Note 2 was a tombstone already and gets no second
    // delete entry.
    EXPECT_EQ(outboxSummary().mid(int(changesBefore)),
              (QStringList{"delete day_note " + id(1).string(), "delete day_note " + id(3).string(),
                           "delete day_note " + id(4).string()}));

    const QStringList before = snapshot();
    store.setDayNote(kDay, QString());  // no live row: nothing, no error
    // A date with no rows at all is treated like one whose rows are all deleted: no blank note is
    // made for it.
    store.setDayNote(LocalDate{2025, 3, 15}, QString());
    EXPECT_EQ(snapshot(), before);
}

TEST_F(DayWritesTest, DaysOffKeepOnePreferredRow) {
    store.setDayOff(kDay, true);
    ASSERT_EQ(rowsOfDay<DayOff>().size(), 1u);
    // The store made this id itself, so the test has to read it back to name it in the expected
    // entries.
    const EntityID first = rowsOfDay<DayOff>()[0].id;
    QStringList before = snapshot();
    store.setDayOff(kDay, true);  // already off
    EXPECT_EQ(snapshot(), before);

    addDayOff(1);  // a second live row from elsewhere, with a smaller id
    store.setDayOff(kDay, false);
    for (const auto& row : rowsOfDay<DayOff>()) EXPECT_TRUE(row.deleted);
    // The two skipped entries are the creates of the first row and of the planted one; the
    // repeated setDayOff in between added none. Turning the day off again has to delete both live
    // rows, or the date would still count as off.
    EXPECT_EQ(outboxSummary().mid(2),
              (QStringList{"delete day_off " + id(1).string(), "delete day_off " + first.string()}));

    store.setDayOff(kDay, true);  // revives the smallest id
    const auto rows = rowsOfDay<DayOff>();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, id(1));
    EXPECT_FALSE(rows[0].deleted);
    // Reviving one row is enough, so the other stays a tombstone and the date is back to a single
    // live row.
    EXPECT_TRUE(rows[1].deleted);
    EXPECT_EQ(outboxSummary().last(), "update day_off " + id(1).string());

    before = snapshot();
    store.setDayOff(LocalDate{2025, 3, 20}, false);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(DayWritesTest, WriteDayOffJoinsTheCallersTransaction) {
    const QStringList before = snapshot();
    // writeDayOff works on the database handle of a write that is already open. If it committed by
    // itself, the row would outlive the exception and the snapshots would differ.
    EXPECT_THROW(store.write([&](Database& db) {
        store.writeDayOff(db, kDay, true);
        throw std::runtime_error("later step fails");
    }),
                 std::runtime_error);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(DayWritesTest, SettingsCompareAsJSONAndReviveUnderTheirKey) {
    const QString key = QStringLiteral("week.start");
    store.setSetting(key, JSONValue(JSONValue::Object{{"day", 1}, {"names", JSONValue::Array{"a", "b"}}}));
    EXPECT_EQ(outboxSummary(), QStringList{"create setting week.start"});

    QStringList before = snapshot();
    // The same value as JSON (1 and 1.0 alike, keys in another order) writes nothing.
    store.setSetting(key, JSONValue(JSONValue::Object{{"names", JSONValue::Array{"a", "b"}}, {"day", 1.0}}));
    EXPECT_EQ(snapshot(), before);

    store.setSetting(key, JSONValue(QStringLiteral("monday")));
    // A setting is found by its key, which takes the place of an id in the row lookup and in the
    // outbox entries.
    EXPECT_EQ(row<Setting>(key)->value, JSONValue(QStringLiteral("monday")));
    const auto text = store.read([&](Database& db) {
        return db.fetchValue(QStringLiteral("SELECT value FROM setting WHERE key = ?"), {key})->text();
    });
    EXPECT_EQ(text, QStringLiteral("\"monday\""));  // JSON text, quotes included

    store.deleteSetting(key);
    EXPECT_TRUE(row<Setting>(key)->deleted);
    EXPECT_EQ(row<Setting>(key)->value, JSONValue(QStringLiteral("monday")));  // the value stays
    // A setting that is already deleted is reported in the same way as one that was never stored,
    // and the error carries the key as the caller spelled it.
    expectNotFound([&] { store.deleteSetting(key); }, QStringLiteral("setting"), key);
    expectNotFound([&] { store.deleteSetting(QStringLiteral("Never.Stored")); }, QStringLiteral("setting"),
                   QStringLiteral("Never.Stored"));

    // The tombstone still holds "monday", so comparing values alone would skip this write. The
    // deleted flag has to count as a difference.
    store.setSetting(key, JSONValue(QStringLiteral("monday")));  // revived although equal
    EXPECT_FALSE(row<Setting>(key)->deleted);
    // After the create that is skipped here there are exactly three entries, so neither the equal
    // value nor the two failed deletes left anything in the outbox.
    EXPECT_EQ(outboxSummary().mid(1),
              (QStringList{"update setting week.start", "delete setting week.start", "update setting week.start"}));
}

}  // namespace
}  // namespace tavlin

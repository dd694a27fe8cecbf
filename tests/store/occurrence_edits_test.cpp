/*
 * Runs the three edits of one occurrence of a repeating item (done, move, skip) and checks what
 * each returns, the exception row it leaves and the outbox entries it adds. The fixture creates a
 * daily series and fixes one original start, from which the row id is derived, so repeated edits
 * must meet in the same row. Expected rows are built up field by field and compared with the
 * stored row after its stamp is cleared. The clock is set by hand, because updatedAt and doneAt
 * are taken from it.
 */
#include <gtest/gtest.h>

#include "replication/change_ledger.h"
#include "store/occurrence_fixture.h"

namespace tavlin {
namespace {

using namespace testsupport;

class OccurrenceEditsTest : public StoreFeatureTest {
protected:
    // Item 1 repeats daily from 1 March, so the 5th is one of the starts its rule gives.
    const OccurrenceStart original = dayStart(2026, 3, 5);
    // Derived from the item id and the original start alone, so the id is known before a row
    // exists.
    const EntityID rowId = OccurrenceException::makeID(id(1), original);

    void SetUp() override { store.createItem(makeItem(1, dayTiming(2026, 3, 1), daily())); }

    // A row without a move, duration, done state or skip. Its zero stamp equals the one stored()
    // puts in, so the two can be compared whole.
    OccurrenceException fresh() const {
        return OccurrenceException(id(1), original, ItemTiming::none(), std::nullopt, false, std::nullopt, false,
                                   Instant{}, false);
    }
    // The stored row with its stamp cleared, to compare field by field.
    OccurrenceException stored() const {
        std::optional<OccurrenceException> found = row<OccurrenceException>(rowId);
        EXPECT_TRUE(found);
        // EXPECT has already recorded the failure but does not stop the function; returning here
        // avoids dereferencing an empty optional.
        if (!found) return {};
        found->updatedAt = Instant{};
        return *found;
    }
};

TEST_F(OccurrenceEditsTest, EachEditWritesTheOneRowOfTheOccurrenceWithItsFields) {
    // Entries that SetUp left in the outbox are kept out by counting from here.
    const size_t before = outbox().size();
    OccurrenceException expected = fresh();

    // Not done on an occurrence without a row still makes the row.
    OccurrenceException result = store.setOccurrenceDone(id(1), original, false);
    EXPECT_EQ(result.id, rowId);
    // Checked on the returned row, since stored() clears the stamp.
    EXPECT_EQ(result.updatedAt, clockNow());
    EXPECT_EQ(stored(), expected);

    setClock(utcInstant(2026, 3, 5, 8));
    store.setOccurrenceDone(id(1), original, true);
    expected.done = true;
    expected.doneAt = utcInstant(2026, 3, 5, 8);
    EXPECT_EQ(stored(), expected);

    store.moveOccurrence(id(1), original, berlinTiming(2026, 3, 6, 14), 45);
    // Done and doneAt carry over in expected from the step before, so a move has to leave them
    // alone.
    expected.moved = berlinTiming(2026, 3, 6, 14);
    expected.durationMin = 45;
    EXPECT_EQ(stored(), expected);

    store.skipOccurrence(id(1), original);  // keeps the move, duration and done state
    expected.skipped = true;
    EXPECT_EQ(stored(), expected);

    store.setOccurrenceDone(id(1), original, false);  // stays skipped
    expected.done = false;
    // The instant goes together with the done flag; a row that is not done keeps no doneAt.
    expected.doneAt = std::nullopt;
    EXPECT_EQ(stored(), expected);

    store.moveOccurrence(id(1), original, ItemTiming::none(), std::nullopt);  // a move un-skips, none clears
    expected.moved = ItemTiming::none();
    expected.durationMin = std::nullopt;
    expected.skipped = false;
    EXPECT_EQ(stored(), expected);

    // Six edits give one create and five updates, all for the same row id.
    EXPECT_EQ(outboxSince(before),
              (std::vector<std::string>{change("create", "occurrence", rowId), change("update", "occurrence", rowId),
                                        change("update", "occurrence", rowId), change("update", "occurrence", rowId),
                                        change("update", "occurrence", rowId), change("update", "occurrence", rowId)}));
}

TEST_F(OccurrenceEditsTest, AnEditThatChangesNothingWritesNothing) {
    // The cases run in order on one row and build on each other: the third clears the done state
    // the second set, and the move lifts the skip of the first.
    const struct {
        const char* what;
        std::function<OccurrenceException()> edit;
    } cases[] = {
        {"skip twice", [&] { return store.skipOccurrence(id(1), original); }},
        {"done twice at one instant", [&] { return store.setOccurrenceDone(id(1), original, true); }},
        {"not done on a row that is not done", [&] { return store.setOccurrenceDone(id(1), original, false); }},
        {"the same move twice", [&] { return store.moveOccurrence(id(1), original, dayTiming(2026, 3, 7), 10); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setClock(clockNow() + 60.0);
        const OccurrenceException first = c.edit();
        const size_t before = outbox().size();
        // A minute later than the first call, so a row written again would carry another updatedAt
        // and differ from first.
        setClock(clockNow() + 60.0);
        // Done at a later instant would be a real change, as doneAt would move. Taking the minute
        // back puts both calls at one instant.
        if (std::string(c.what) == "done twice at one instant") setClock(clockNow() - 60.0);
        EXPECT_EQ(c.edit(), first);
        EXPECT_EQ(*row<OccurrenceException>(rowId), first);
        EXPECT_EQ(outbox().size(), before);
    }
}

TEST_F(OccurrenceEditsTest, MarkingDoneAgainLaterStampsANewDoneInstant) {
    store.setOccurrenceDone(id(1), original, true);
    const size_t before = outbox().size();
    setClock(utcInstant(2026, 3, 6, 7));
    // The flag was already true; the new doneAt alone makes this a change worth one update.
    const OccurrenceException again = store.setOccurrenceDone(id(1), original, true);
    EXPECT_EQ(again.doneAt, utcInstant(2026, 3, 6, 7));
    EXPECT_EQ(*row<OccurrenceException>(rowId), again);
    EXPECT_EQ(outboxSince(before), (std::vector<std::string>{change("update", "occurrence", rowId)}));
}

TEST_F(OccurrenceEditsTest, ASoftDeletedRowIsRevivedWithFreshValuesAsAnUpdate) {
    store.setOccurrenceDone(id(1), original, true);
    store.moveOccurrence(id(1), original, dayTiming(2026, 3, 8), 30);
    store.write([&](Database& db) { ChangeLedger::tombstoneRecord<OccurrenceException>(db, store.clock(), rowId); });
    // Counted after the tombstone, so that its own outbox entry is left out.
    const size_t before = outbox().size();

    store.skipOccurrence(id(1), original);
    OccurrenceException expected = fresh();
    // The done state, the move to the 8th and the 30 minutes from before the deletion must not
    // come back.
    expected.skipped = true;
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(outboxSince(before), (std::vector<std::string>{change("update", "occurrence", rowId)}));
}

TEST_F(OccurrenceEditsTest, AMissingOrDeletedItemFailsAndLeavesTheTableUntouched) {
    store.createItem(makeItem(2, dayTiming(2026, 3, 1), daily()));
    store.deleteItem(id(2));
    const size_t before = outbox().size();
    // Item 2 was created and deleted, item 3 never existed; both have to fail in the same way.
    for (int n : {2, 3}) {
        expectFeatureNotFound([&] { store.setOccurrenceDone(id(n), original, true); }, QStringLiteral("item"),
                              id(n).string());
        expectFeatureNotFound([&] { store.moveOccurrence(id(n), original, dayTiming(2026, 3, 9), std::nullopt); },
                              QStringLiteral("item"), id(n).string());
        expectFeatureNotFound([&] { store.skipOccurrence(id(n), original); }, QStringLiteral("item"), id(n).string());
    }
    EXPECT_TRUE(rows<OccurrenceException>().empty());
    EXPECT_EQ(outbox().size(), before);
}

TEST_F(OccurrenceEditsTest, TheListsShowTheEditedOccurrences) {
    store.setOccurrenceDone(id(1), dayStart(2026, 3, 4), true);
    store.skipOccurrence(id(1), dayStart(2026, 3, 5));
    store.moveOccurrence(id(1), dayStart(2026, 3, 6), dayTiming(2026, 3, 3), std::nullopt);
    std::vector<std::pair<QString, bool>> seen;
    // Each entry reads as original start@shown date. The 6th appears on the 3rd, where it was
    // moved, and the skipped 5th is absent. All entries are all-day and come from the series, so
    // both dereferences find a value.
    for (const Occurrence& o : store.scheduledOccurrences({2026, 3, 3}, {2026, 3, 6}, berlin()))
        seen.emplace_back(o.original->key() + u'@' + o.timing.asAllDay()->date.toString(),
                          o.status() == ItemStatus::done);
    EXPECT_EQ(seen, (std::vector<std::pair<QString, bool>>{{QStringLiteral("2026-03-03@2026-03-03"), false},
                                                           {QStringLiteral("2026-03-06@2026-03-03"), false},
                                                           {QStringLiteral("2026-03-04@2026-03-04"), true}}));
}

}  // namespace
}  // namespace tavlin

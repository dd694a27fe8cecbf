/*
 * Checks the stored side of replication: the per-record registers in sync_record and the hybrid
 * logical clock kept in sync_meta. SyncState saves and loads one record's fields and deletion, and
 * SyncMeta issues new stamps and takes in remote ones. The two meet when the stored clock is lost,
 * since it is then rebuilt from the stamps in the saved states. The clock tests depend on call
 * order, because each stamp is derived from the one stored before it.
 */
#include "replication/sync_state.h"

#include <gtest/gtest.h>

#include "ledger_fixture.h"
#include "records/decoding_error.h"

using namespace tavlin;
using namespace tavlin::testing;

namespace {

// A node id for stamps that come from elsewhere, so a test can tell whether a new stamp carries
// the ledger's own node or a copied one.
const QString kOtherState = QStringLiteral("ffffffff-0000-4000-8000-000000000000");

TEST(SyncState, SavesFieldsAsSortedJSONAndLoadsThemBack) {
    Ledger ledger;
    const QString h = HLC{1738310709250, 1, kNode}.description();
    // The fields are given with "title" first, while the stored text has "body" first and "hlc"
    // before "value". Sorted keys give equal states equal text.
    const RecordState state{
        {{QStringLiteral("title"), Register{JSONValue("T"), h}}, {QStringLiteral("body"), Register{JSONValue(), h}}},
        DeletedRegister{true, h}};
    SyncState::save(ledger.db(), QStringLiteral("item"), QStringLiteral("k"), state);
    // The single arg() call replaces both occurrences of %1 with the same stamp.
    EXPECT_EQ(ledger.fieldsText(QStringLiteral("item"), QStringLiteral("k")),
              QStringLiteral(R"({"body":{"hlc":"%1","value":null},"title":{"hlc":"%1","value":"T"}})").arg(h));
    EXPECT_EQ(SyncState::load(ledger.db(), QStringLiteral("item"), QStringLiteral("k")),
              std::optional<RecordState>(state));

    const RecordState initial{{}, DeletedRegister::initial()};
    SyncState::save(ledger.db(), QStringLiteral("list"), QStringLiteral("k"), initial);
    // Reads the columns directly, because a round trip through load() would not show how an empty
    // state is stored: as "{}", 0 and an empty text, not as NULLs.
    const auto row = ledger.db().fetchOne(
        QStringLiteral("SELECT fields, deleted, deleted_hlc FROM sync_record WHERE entity = 'list'"), {},
        [](const Row& r) {
            return std::tuple{*r.value(0).text(), *r.value(1).integer(), *r.value(2).text()};
        });
    EXPECT_EQ(row, (std::tuple{QStringLiteral("{}"), qint64(0), QString()}));
    EXPECT_EQ(SyncState::load(ledger.db(), QStringLiteral("list"), QStringLiteral("k")),
              std::optional<RecordState>(initial));
    // A missing row gives no value, which callers must tell apart from the empty but present state
    // above.
    EXPECT_FALSE(SyncState::load(ledger.db(), QStringLiteral("list"), QStringLiteral("none")).has_value());
}

TEST(SyncState, ResavingKeepsOneRowAndItsPin) {
    Ledger ledger;
    SyncState::save(ledger.db(), QStringLiteral("item"), QStringLiteral("k"),
                    RecordState{{}, DeletedRegister::initial()});
    // The pin is not part of RecordState, so it has to be set by SQL. Saving again must update the
    // row in place, as replacing it would reset the column.
    ledger.db().execute(QStringLiteral("UPDATE sync_record SET pinned = 1"));
    const RecordState second{{}, DeletedRegister{true, QStringLiteral("h")}};
    SyncState::save(ledger.db(), QStringLiteral("item"), QStringLiteral("k"), second);
    EXPECT_EQ(ledger.count(QStringLiteral("sync_record")), 1);
    EXPECT_EQ(ledger.db().fetchValue(QStringLiteral("SELECT pinned FROM sync_record"))->integer(), 1);
    EXPECT_EQ(SyncState::load(ledger.db(), QStringLiteral("item"), QStringLiteral("k")),
              std::optional<RecordState>(second));
}

TEST(SyncState, UnreadableFieldsFailTheLoad) {
    Ledger ledger;
    // Written by SQL because save() produces valid JSON. The load must throw: an empty result
    // would read as a record without any state, and its registers would be lost in the next merge.
    ledger.db().execute(
        QStringLiteral("INSERT INTO sync_record (entity, entity_id, fields, deleted, deleted_hlc) "
                       "VALUES ('item', 'k', 'not json', 0, '')"));
    EXPECT_THROW(SyncState::load(ledger.db(), QStringLiteral("item"), QStringLiteral("k")), DecodingError);
}

// Takes milliseconds, the unit of HLC, while Instant arithmetic is in seconds: 1000000 becomes the
// epoch plus 1000 seconds.
Instant stateAtMillis(std::int64_t ms) {
    return Instant::fromUnixSeconds(0) + static_cast<double>(ms) / 1000.0;
}

// A stamp is the time, a four-digit counter and the node, joined by bars. A wall clock that has
// not passed the stored time keeps that time and raises the counter, giving 0000, 0001 and 0002
// here even when the clock falls back by years.
TEST(SyncMeta, NextStampAdvancesAndStoresTheClock) {
    Ledger ledger;
    const Instant now = stateAtMillis(1700000000000);  // 2023-11-14T22:13:20.000Z
    const QString first = SyncMeta::nextStamp(ledger.db(), now);
    EXPECT_EQ(first, QStringLiteral("2023-11-14T22:13:20.000Z|0000|") + kNode);
    EXPECT_EQ(ledger.last(), first);
    EXPECT_EQ(SyncMeta::nextStamp(ledger.db(), now), QStringLiteral("2023-11-14T22:13:20.000Z|0001|") + kNode);
    // The wall clock went back: still after the last stamp.
    EXPECT_EQ(SyncMeta::nextStamp(ledger.db(), stateAtMillis(1600000000000)),
              QStringLiteral("2023-11-14T22:13:20.000Z|0002|") + kNode);
}

TEST(SyncMeta, MissingNodeFailsWithoutWriting) {
    Ledger ledger(false);
    // This text is not a valid stamp, but it makes any write to the clock visible, including one
    // made before the error is thrown.
    SyncMeta::set(ledger.db(), QStringLiteral("hlc_last"), QStringLiteral("kept"));
    try {
        SyncMeta::nextStamp(ledger.db(), fixedNow());
        FAIL();
    } catch (const StoreError& error) {
        EXPECT_EQ(error, StoreError::notFound(QStringLiteral("sync_meta"), QStringLiteral("hlc_node")));
    }
    EXPECT_EQ(ledger.last(), QStringLiteral("kept"));
    // Nothing to receive: no error even without a node.
    SyncMeta::receive(ledger.db(), {}, fixedNow());
    // Unreadable stamps are dropped before the node is needed, so this call has nothing left to
    // do. The next call brings a readable stamp and therefore fails.
    SyncMeta::receive(ledger.db(), {QStringLiteral("garbage")}, fixedNow());
    EXPECT_THROW(SyncMeta::receive(ledger.db(), {HLC{5, 0, kOtherState}.description()}, fixedNow()), StoreError);
    EXPECT_EQ(ledger.last(), QStringLiteral("kept"));
}

// A lost or damaged "hlc_last" must not let new stamps fall below stamps already issued: the clock
// restarts from the greatest stamp that the ledger holds.
TEST(SyncMeta, LostClockRestartsFromTheGreatestStoredStamp) {
    // The lead keeps the wall clock from giving the right answer by accident: only a restart from
    // stored stamps can reach this time.
    const std::int64_t ahead = 1738310709250 + 3'600'000;  // an hour ahead of the wall clock
    const QString issued = HLC{ahead, 41, kOtherState}.description();
    struct Case {
        const char* what;
        std::optional<QString> last;
    };
    // The malformed text has the shape of a stamp but names month 13, so checking the layout alone
    // would let it through.
    const Case cases[] = {{"missing", std::nullopt},
                          {"malformed", QStringLiteral("2025-13-01T00:00:00.000Z|0000|") + kNode},
                          {"empty", QString()}};
    for (const auto& c : cases) {
        Ledger ledger;
        // The greatest stamp sits in both a field and the deletion of this record, next to a far
        // older one in the record saved after it.
        SyncState::save(
            ledger.db(), QStringLiteral("item"), QStringLiteral("a"),
            RecordState{{{QStringLiteral("title"), Register{JSONValue("x"), issued}}}, DeletedRegister{false, issued}});
        SyncState::save(ledger.db(), QStringLiteral("item"), QStringLiteral("b"),
                        RecordState{{}, DeletedRegister{true, HLC{5, 0, kNode}.description()}});
        // A text that is no stamp at all orders above every stamp and is passed over.
        SyncState::save(ledger.db(), QStringLiteral("item"), QStringLiteral("c"),
                        RecordState{{}, DeletedRegister{true, QStringLiteral("zzz")}});
        // Without a value nothing is set, which leaves the row absent instead of empty.
        if (c.last) SyncMeta::set(ledger.db(), QStringLiteral("hlc_last"), *c.last);

        const QString next = SyncMeta::nextStamp(ledger.db(), fixedNow());
        // The time is taken over, counter 41 becomes 42, and the node is the ledger's own, not
        // that of the stamp it restarted from.
        EXPECT_EQ(next, (HLC{ahead, 42, kNode}.description())) << c.what;
        // Stamps are compared as plain text, so the text order has to agree with the clock order.
        EXPECT_LT(issued, next) << c.what;
    }
    // An empty ledger starts at the wall clock.
    Ledger empty;
    EXPECT_EQ(SyncMeta::nextStamp(empty.db(), fixedNow()), (HLC{1738310709250, 0, kNode}.description()));
}

// Starts at time 1000000 with counter 5 and follows the stored clock through a batch with nothing
// new, a batch from the future, and a local stamp.
TEST(SyncMeta, ReceiveMovesTheClockOnlyForward) {
    Ledger ledger;
    const Instant now = stateAtMillis(1000000);
    SyncMeta::set(ledger.db(), QStringLiteral("hlc_last"), HLC{1000000, 5, kNode}.description());

    // Equal to or before the stored clock: nothing, even with a later wall clock.
    SyncMeta::receive(ledger.db(), {HLC{1000000, 5, kNode}.description(), HLC{999, 9, kOtherState}.description()},
                      now + 10);
    EXPECT_EQ(ledger.last(), (HLC{1000000, 5, kNode}.description()));

    // Ahead of the wall clock: the clock takes it in.
    const HLC remote{1000000 + 60'000, 7, kOtherState};
    // Only the greatest readable stamp of the batch counts. It lies beyond both the wall clock and
    // the stored time, so its time 1060000 is kept and its counter 7 becomes 8.
    SyncMeta::receive(ledger.db(),
                      {QStringLiteral("junk"), HLC{1000000, 9, kOtherState}.description(), remote.description()}, now);
    EXPECT_EQ(ledger.last(), (HLC{1000000 + 60'000, 8, kNode}.description()));
    // The next local stamp still orders after the received one.
    const QString next = SyncMeta::nextStamp(ledger.db(), now + 1);
    EXPECT_EQ(next, (HLC{1000000 + 60'000, 9, kNode}.description()));
    EXPECT_LT(remote.description(), next);
}

}  // namespace

/*
 * Checks the outbox entry on its way into the table and back: the operation is stored as text,
 * insert gives the entry its row id, fetchAll returns the entries, and change() decodes the
 * payload only when asked. A bad operation therefore fails while the row is read, but a bad
 * payload fails later, at the call to change().
 */
#include "replication/outbox_entry.h"

#include <gtest/gtest.h>

#include "db/database_error.h"
#include "ledger_fixture.h"
#include "records/decoding_error.h"

using namespace tavlin;
using namespace tavlin::testing;

namespace {

// The row id starts empty because insert fills it in. Entries built here share one record id and
// one change id, so two of them differ only in payload and row id.
OutboxEntry entry(const char* payload) {
    return OutboxEntry{std::nullopt, QStringLiteral("item"), idNumber(1).string(), OutboxOp::Update, payload,
                       fixedNow(),   idNumber(2).string(),   std::nullopt};
}

TEST(OutboxOp, RawTexts) {
    EXPECT_EQ(toText(OutboxOp::Create), QStringLiteral("create"));
    EXPECT_EQ(toText(OutboxOp::Update), QStringLiteral("update"));
    EXPECT_EQ(toText(OutboxOp::Delete), QStringLiteral("delete"));
    EXPECT_EQ(outboxOpFromText(QStringLiteral("delete")), OutboxOp::Delete);
    // The match is exact: a capital letter or an empty text gives no operation rather than a
    // default.
    EXPECT_FALSE(outboxOpFromText(QStringLiteral("Create")).has_value());
    EXPECT_FALSE(outboxOpFromText(QString()).has_value());
}

TEST(OutboxEntry, InsertTakesIncreasingRowIdsAndReadsBackEqual) {
    Ledger ledger;
    OutboxEntry first = entry("{}");
    OutboxEntry second = entry(R"({"deleted":{"hlc":"h","value":true}})");
    first.insert(ledger.db());
    second.insert(ledger.db());
    ASSERT_TRUE(first.id && second.id);
    EXPECT_LT(*first.id, *second.id);
    // Insert has written the row ids into both objects, so this equality covers the ids and the
    // order of the rows as well as the contents.
    EXPECT_EQ(OutboxEntry::fetchAll(ledger.db()), (std::vector<OutboxEntry>{first, second}));

    ledger.db().execute(QStringLiteral("UPDATE outbox SET failed = 'too_large' WHERE id = ?"), {qint64(*first.id)});
    EXPECT_EQ(OutboxEntry::fetchAll(ledger.db()).front().failed, std::optional<QString>(QStringLiteral("too_large")));
}

TEST(OutboxEntry, PayloadDecodesToTheChange) {
    EXPECT_EQ(entry("{}").change(), RecordChange{});
    EXPECT_EQ(entry(R"({"deleted":{"hlc":"h","value":true}})").change(),
              (RecordChange{{}, DeletedRegister{true, QStringLiteral("h")}}));
    // Both texts are rejected, the second although it is valid JSON, because a change has to be an
    // object.
    EXPECT_THROW(entry("not json").change(), DecodingError);
    EXPECT_THROW(entry("[]").change(), DecodingError);
}

TEST(OutboxEntry, RowsWithAnUnknownOpDoNotRead) {
    Ledger ledger;
    ledger.db().execute(
        QStringLiteral("INSERT INTO outbox (entity, entity_id, op, payload, created_at) "
                       "VALUES ('item', 'k', 'Create', '{}', '2025-01-31 08:05:09.250')"));
    EXPECT_THROW(OutboxEntry::fetchAll(ledger.db()), ValueMismatchError);
}

}  // namespace

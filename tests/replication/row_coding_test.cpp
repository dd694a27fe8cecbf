#include "replication/row_coding.h"

#include <gtest/gtest.h>

#include "db/database_error.h"
#include "ledger_fixture.h"

using namespace tavlin;
using namespace tavlin::testing;

namespace {

TEST(RowCoding, StoredColumnForms) {
    Ledger ledger;
    Item item = makeItem(1, QStringLiteral("Report"));
    item.important = true;
    item.doneAt = Instant::fromUnixSeconds(1738310709.25);
    item.durationMin = 45;
    RecordRows<Item>::insert(ledger.db(), item);
    RecordRows<Setting>::insert(ledger.db(), Setting{QStringLiteral("s"), JSONValue("text"), fixedNow(), false});

    const auto row = ledger.db().fetchOne(
        QStringLiteral("SELECT done_at, important, in_inbox, duration_min, list_id, typeof(list_id), created_at FROM item"), {},
        [](const Row& r) {
            return QStringList{r.value(0).description(), r.value(1).description(), r.value(2).description(),
                               r.value(3).description(), r.value(4).description(), r.value(5).description(),
                               r.value(6).description()};
        });
    EXPECT_EQ(*row, (QStringList{"'2025-01-31 08:05:09.250'", "1", "0", "45", "NULL", "'null'", "'2025-01-31 05:06:40.500'"}));
    EXPECT_EQ(ledger.db().fetchValue(QStringLiteral("SELECT value FROM setting"))->text(), QStringLiteral("\"text\""));
    EXPECT_EQ(RecordRows<Item>::fetch(ledger.db(), item.id.string()), std::optional<Item>(item));

    // An update that makes a field absent clears its column.
    item.doneAt.reset();
    item.durationMin.reset();
    EXPECT_TRUE(RecordRows<Item>::update(ledger.db(), item));
    EXPECT_EQ(ledger.db().fetchValue(QStringLiteral("SELECT count(*) FROM item WHERE done_at IS NULL AND duration_min IS NULL"))->integer(), 1);
    EXPECT_EQ(RecordRows<Item>::fetch(ledger.db(), item.id.string()), std::optional<Item>(item));
}

TEST(RowCoding, ReadsWhatOtherWritersStored) {
    Ledger ledger;
    ledger.db().execute(QStringLiteral(
        "INSERT INTO list (id, title, icon, color, sort, updated_at, deleted) VALUES "
        "('0194B7A0-0000-7000-8000-0000000000AA', 'Upper', '', '', 1, '2025-01-31 08:05:09', 1)"));
    const auto lists = RecordRows<TavlinList>::fetchAll(ledger.db());
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].id.string(), QStringLiteral("0194b7a0-0000-7000-8000-0000000000aa"));
    EXPECT_EQ(lists[0].updatedAt, Instant::fromUnixSeconds(1738310709));
    EXPECT_TRUE(lists[0].deleted);

    struct Case {
        const char* what;
        const char* insert;
        bool reads;
    };
    const Case cases[] = {
        {"JSON number as text", "INSERT INTO setting VALUES ('a', '12.5', '2025-01-31 08:05:09.250', 0)", true},
        {"JSON text as a UTF-8 blob", "INSERT INTO setting VALUES ('a', CAST('[1]' AS BLOB), '2025-01-31 08:05:09.250', 0)", true},
        {"text that is not JSON", "INSERT INTO setting VALUES ('a', 'twelve', '2025-01-31 08:05:09.250', 0)", false},
        {"instant that is not a date", "INSERT INTO setting VALUES ('a', '1', 'yesterday', 0)", false},
        {"flag that is text", "INSERT INTO setting VALUES ('a', '1', '2025-01-31 08:05:09.250', 'yes')", false},
    };
    for (const auto& c : cases) {
        ledger.db().execute(QStringLiteral("DELETE FROM setting"));
        ledger.db().execute(QString::fromLatin1(c.insert));
        if (c.reads)
            EXPECT_NO_THROW(RecordRows<Setting>::fetch(ledger.db(), QStringLiteral("a"))) << c.what;
        else
            EXPECT_THROW(RecordRows<Setting>::fetch(ledger.db(), QStringLiteral("a")), ValueMismatchError) << c.what;
    }
}

TEST(RowCoding, InstantTexts) {
    EXPECT_EQ(RowCoding::columnDateText(QStringLiteral("2025-01-31T08:05:09.250Z")), QStringLiteral("2025-01-31 08:05:09.250"));
    EXPECT_EQ(RowCoding::columnDateText(QStringLiteral("2025-01-31T08:05:09Z")), QStringLiteral("2025-01-31 08:05:09.000"));
    EXPECT_FALSE(RowCoding::columnDateText(QStringLiteral("2025-01-31 08:05:09")).has_value());
    EXPECT_EQ(RowCoding::isoDateText(QStringLiteral("2025-01-31 08:05:09.250")), QStringLiteral("2025-01-31T08:05:09.250Z"));
    EXPECT_EQ(RowCoding::isoDateText(QStringLiteral("2025-01-31 08:05")), QStringLiteral("2025-01-31T08:05:00Z"));
    EXPECT_FALSE(RowCoding::isoDateText(QStringLiteral("2025-01-31")).has_value());
    EXPECT_FALSE(RowCoding::isoDateText(QStringLiteral("2025-02-30 08:05:09.250")).has_value());
}

}  // namespace

/*
 * Checks how PushBatching cuts an ordered list of changes into requests under two budgets: a count
 * of changes, and the size in bytes of the whole request body. The helpers build changes of chosen
 * lengths and reduce batches to their counts, so a case reads as plain numbers. split() is run on
 * raw byte arrays and on PendingChange records, and body() gives the real size the byte budget has
 * to match.
 */
#include <gtest/gtest.h>

#include "sync/push_batching.h"

namespace tavlin {
namespace {

// A change of exactly n bytes (n >= 2), recognisable by its index.
QByteArray change(int n, int index) {
    QByteArray bytes = QByteArray::number(index).rightJustified(n, '0');
    // The quotes replace two bytes of the padded number instead of being added, so the length
    // stays n.
    bytes[0] = '"';
    bytes[n - 1] = '"';
    return bytes;
}

std::vector<QByteArray> changes(const std::vector<int>& lengths) {
    std::vector<QByteArray> out;
    for (size_t i = 0; i < lengths.size(); ++i) out.push_back(change(lengths[i], int(i)));
    return out;
}

std::vector<size_t> sizes(const std::vector<std::vector<QByteArray>>& batches) {
    std::vector<size_t> out;
    for (const auto& batch : batches) out.push_back(batch.size());
    return out;
}

TEST(PushBatchingTest, BudgetsCutTheChangesInOrder) {
    struct Case {
        const char* name;
        std::vector<int> lengths;
        int maxChanges;
        int maxBytes;
        std::vector<size_t> expected;
    };
    // The empty envelope takes 14 bytes, and each change after the first adds a comma. With an
    // oversized change in the middle, the first two make 14 + 10 + 1 + 10 = 35 of 50 bytes, the
    // change of 100 goes alone, and the last two start a new batch.
    const std::vector<Case> cases{
        {"ample budgets", {10, 20}, 500, PushBatching::maxBytes, {2}},
        {"exact fit: 14 + 10 + 1 + 20 = 45", {10, 20}, 500, 45, {2}},
        {"one byte over", {10, 20}, 500, 44, {1, 1}},
        {"oversized alone", {100}, 500, 50, {1}},
        {"oversized in the middle", {10, 10, 100, 10, 10}, 500, 50, {2, 1, 2}},
        {"change budget of one", {5, 5, 5}, 1, 1000, {1, 1, 1}},
        {"no changes", {}, 500, 1000, {}},
        {"three exact: 14 + 3*10 + 2 = 46", {10, 10, 10, 10}, 500, 46, {3, 1}},
    };
    for (const auto& c : cases) {
        const auto input = changes(c.lengths);
        const auto batches = PushBatching::split(input, c.maxChanges, c.maxBytes);
        EXPECT_EQ(sizes(batches), c.expected) << c.name;
        std::vector<QByteArray> joined;
        for (const auto& batch : batches) {
            joined.insert(joined.end(), batch.begin(), batch.end());
            // A lone change may exceed the budget, as 14 + 100 = 114 does with 50, so only batches
            // of several are held to it.
            if (batch.size() > 1) {
                EXPECT_LE(PushBatching::body(batch).size(), c.maxBytes) << c.name;
            }
        }
        EXPECT_EQ(joined, input) << c.name;
    }
}

TEST(PushBatchingTest, FiveHundredAndOneChangesMakeTwoRequests) {
    // The body would be only 14 + 501 * 4 + 500 = 2518 bytes, so it is the count that cuts here.
    const auto input = changes(std::vector<int>(501, 4));
    EXPECT_EQ(sizes(PushBatching::split(input, PushBatching::maxChanges, PushBatching::maxBytes)),
              (std::vector<size_t>{500, 1}));
}

TEST(PushBatchingTest, ByteBudgetOfTheRealLimitIsExactToTheByte) {
    // Two changes whose body is exactly 2 MiB, then the same with one byte more.
    const int first = 1000;
    // 2097152 - 14 - 1 - 1000 = 2096137, which leaves no byte to spare.
    const int second = PushBatching::maxBytes - 14 - 1 - first;
    EXPECT_EQ(sizes(PushBatching::split(changes({first, second}), 500, PushBatching::maxBytes)),
              (std::vector<size_t>{2}));
    EXPECT_EQ(sizes(PushBatching::split(changes({first + 1, second}), 500, PushBatching::maxBytes)),
              (std::vector<size_t>{1, 1}));
    EXPECT_EQ(PushBatching::body(changes({first, second})).size(), PushBatching::maxBytes);
}

TEST(PushBatchingTest, BodyIsTheEnvelopeAndTheChangesJoinedByCommas) {
    EXPECT_EQ(PushBatching::body({}), QByteArray(R"({"changes":[]})"));
    EXPECT_EQ(PushBatching::body({R"({"a":1})"}), QByteArray(R"({"changes":[{"a":1}]})"));
    // The space after the colon survives: changes go in as they are, not parsed and written again.
    EXPECT_EQ(PushBatching::body({R"({"a":1})", R"({"b": 2})", "[]"}),
              QByteArray(R"({"changes":[{"a":1},{"b": 2},[]]})"));
    EXPECT_EQ(PushBatching::body(changes({10, 20})).size(), 45);
}

TEST(PushBatchingTest, PendingChangesKeepTheirIdentityAndOrder) {
    std::vector<PendingChange> pending;
    for (int i = 0; i < 5; ++i) {
        PendingChange change;
        change.rowId = 100 + i;
        change.changeId = QStringLiteral("c%1").arg(i);
        change.entity = QStringLiteral("attachment");
        change.entityId = QStringLiteral("e%1").arg(i);
        change.json = QByteArray(i == 2 ? 60 : 10, 'x');
        // The hash takes no part in the size: this change and the next still count as 14 + 10 + 1
        // + 10 = 35 and share a batch.
        if (i == 3) change.sha256 = QString(64, QLatin1Char('a'));
        pending.push_back(change);
    }
    const auto batches = PushBatching::split(pending, 500, 50);
    // Stops on a wrong count, since the lines below index the batches.
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0], (std::vector<PendingChange>{pending[0], pending[1]}));
    EXPECT_EQ(batches[1], (std::vector<PendingChange>{pending[2]}));
    EXPECT_EQ(batches[2], (std::vector<PendingChange>{pending[3], pending[4]}));
}

TEST(PushBatchingTest, LimitsAreTheBinaryMebibytes) {
    EXPECT_EQ(PushBatching::maxBytes, 2 * 1024 * 1024);
    EXPECT_EQ(PushBatching::minBytes, 1024 * 1024);
    EXPECT_EQ(PushBatching::maxChanges, 500);
}

}  // namespace
}  // namespace tavlin

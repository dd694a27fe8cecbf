/*
 * Checks the merge that lets replicas reach the same state whatever order changes arrive in. A
 * record is a set of field registers plus a deleted register, each with a stamp. The greater stamp
 * wins, and equal stamps are settled by comparing the canonical JSON of the values. The first
 * tests fix that rule and the JSON text it rests on, the next ones cover deletions and revivals
 * through apply, and the last one replays random changes in shuffled order to show that the
 * results agree.
 */
#include "replication/merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "replication/hlc.h"

using namespace tavlin;

namespace {

const QString kNodeA = QStringLiteral("0192a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b");
// Sorts after kNodeA, so at the same time and counter a stamp from this node is the newer one.
const QString kNodeB = QStringLiteral("71d0e2aa-0000-4000-8000-0000000000bb");

QString stamp(std::int64_t ms, int counter = 0, const QString& node = kNodeA) {
    // The base is 2025-01-01T00:00:00Z, so stamp(5) starts with 2025-01-01T00:00:00.005Z|0000.
    // Small arguments then read as the order of events.
    return HLC{1735689600000 + ms, counter, node}.description();
}

Register reg(JSONValue value, const QString& hlc) {
    return Register{std::move(value), hlc};
}

TEST(MergeWins, StampsDecideThenCanonicalTexts) {
    // Both have the same millisecond; only the counter makes the second one later.
    const QString h = stamp(0), later = stamp(0, 1);
    EXPECT_TRUE(Merge::wins(reg("A", h), std::nullopt));
    EXPECT_TRUE(Merge::wins(reg("A", later), reg("Z", h)));  // later stamp wins whatever the values
    EXPECT_FALSE(Merge::wins(reg("Z", h), reg("A", later)));

    struct Tie {
        JSONValue incoming;
        JSONValue existing;
        bool wins;
    };
    // At equal stamps the greater canonical text wins, which needs no knowledge of types: null
    // beats 12 because 'n' sorts after '1', and true beats null because 't' sorts after 'n'. Equal
    // texts do not win, so a repeated change is not reported as new. 1 and 1.0 count as equal
    // because both are written as 1.
    const Tie ties[] = {
        {"B", "A", true},
        {"A", "B", false},
        {9, 10, true},  // "9" orders after "10"
        {true, false, true},
        {nullptr, false, true},
        {nullptr, 12, true},
        {nullptr, "zzz", true},
        {true, nullptr, true},
        {JSONValue::Object{}, "zzz", true},  // "{" orders after every other first character
        {JSONValue::Object{}, JSONValue::Array{}, true},
        {"A", "A", false},
        {1, 1.0, false},
        {JSONValue::Object{{"a", 1}}, JSONValue::Object{{"a", 1}}, false},
    };
    for (const auto& t : ties)
        EXPECT_EQ(Merge::wins(reg(t.incoming, h), reg(t.existing, h)), t.wins)
            << Merge::canonicalJSON(t.incoming).toStdString() << " over "
            << Merge::canonicalJSON(t.existing).toStdString();
}

TEST(MergeCanonicalJSON, GoldenTexts) {
    struct Case {
        JSONValue value;
        const char* text;
    };
    // Replicas settle ties by this text, so one value must have exactly one form: sorted keys, no
    // spaces, one way to write a number. Keys sort by UTF-16 code unit, which is why the emoji,
    // whose first unit is D83D, comes before the wide tilde at FF5E. Sorting by code point would
    // reverse them.
    const Case cases[] = {
        {true, "true"},
        {false, "false"},
        {nullptr, "null"},
        {42, "42"},
        {-0.5, "-0.5"},
        {1e21, "1e+21"},
        {"a\"b\\c\n", R"("a\"b\\c\n")"},
        {JSONValue::Array{}, "[]"},
        {JSONValue::Object{}, "{}"},
        {JSONValue::Array{1, "x", nullptr, JSONValue::Array{true}}, R"([1,"x",null,[true]])"},
        {JSONValue::Object{{"b", 1}, {"B", 2}, {"a", 3}}, R"({"B":2,"a":3,"b":1})"},
        {JSONValue::Object{{"k", JSONValue::Object{{"y", 0.1}, {"x", "/"}}}}, R"({"k":{"x":"/","y":0.1}})"},
        {JSONValue::Object{{QString::fromUtf8("～"), 1}, {QString::fromUtf8("😀"), 2}}, R"({"😀":2,"～":1})"},
    };
    for (const auto& c : cases) EXPECT_EQ(Merge::canonicalJSON(c.value), QString::fromUtf8(c.text)) << c.text;
}

// A change given up to the merge (its fields taken) merges exactly as a change that is only read.
TEST(MergeApply, TakenChangeMergesAsACopy) {
    const QString h3 = stamp(3), h5 = stamp(5), h5b = stamp(5, 0, kNodeB), h6 = stamp(6);
    const QString title = QStringLiteral("title"), body = QStringLiteral("body"), sort = QStringLiteral("sort");
    // The cases cover an empty change, fields only, a deletion only, and deletions older than or
    // level with the fields. h5b has the time and counter of h5 but the greater node, so that live
    // register is newer.
    const RecordChange changes[] = {
        RecordChange{},
        RecordChange{{{title, reg("a", h5)}}},
        RecordChange{{{title, reg("a", h5)}, {body, reg("b", h3)}, {sort, reg(7, h6)}}},  // stamps out of order
        RecordChange{{{title, reg("x", h5)}}, DeletedRegister{true, h5}},    // a deletion at the fields' stamp
        RecordChange{{{title, reg("x", h6)}}, DeletedRegister{true, h5}},    // older than the fields
        RecordChange{{{title, reg("x", h5)}}, DeletedRegister{false, h5b}},  // a live register, newer
        RecordChange{{}, DeletedRegister{true, h3}},
    };
    // One run starts from nothing and the other from a deleted record whose title has the same
    // stamp, so both the insert path and the compare path meet a moved change.
    const std::optional<RecordState> states[] = {std::nullopt,
                                                 RecordState{{{title, reg("old", h5)}}, DeletedRegister{true, h5}}};
    for (const auto& state : states) {
        for (const RecordChange& change : changes) {
            // The move may empty its argument, so it gets a copy; change itself is needed again
            // for the message and for the next state.
            RecordChange taken = change;
            const Merge::Result copied = Merge::apply(state, change);
            const Merge::Result moved = Merge::apply(state, std::move(taken));
            EXPECT_EQ(moved.state, copied.state) << QString::fromUtf8(change.encoded()).toStdString();
            EXPECT_EQ(moved.changed, copied.changed);
        }
    }
}

TEST(MergeApply, EdgeCases) {
    const QString h4 = stamp(4), h5 = stamp(5), h6 = stamp(6), h3 = stamp(3);
    const QString title = QStringLiteral("title");

    // Absent state: the register, a live deleted register at the same stamp, changed.
    auto first = Merge::apply(std::nullopt, RecordChange{{{title, reg("a", h5)}}});
    EXPECT_TRUE(first.changed);
    // With no deletion in the change, the deleted register still takes the stamp h5 with the value
    // false. Later deletions are measured against that stamp.
    EXPECT_EQ(first.state, (RecordState{{{title, reg("a", h5)}}, DeletedRegister{false, h5}}));

    // An empty change on an absent state still reports a change.
    auto empty = Merge::apply(std::nullopt, RecordChange{});
    // Going from no state to an empty one counts as a change, even though no register was taken.
    EXPECT_TRUE(empty.changed);
    EXPECT_EQ(empty.state, (RecordState{{}, DeletedRegister::initial()}));

    // An older register changes nothing; the same change twice changes nothing the second time.
    EXPECT_FALSE(Merge::apply(first.state, RecordChange{{{title, reg("b", h4)}}}).changed);
    // Equal stamp and equal text do not win, so delivering a change twice has no further effect.
    EXPECT_FALSE(Merge::apply(first.state, RecordChange{{{title, reg("a", h5)}}}).changed);

    // Deleted at h5; a field at h6 revives.
    const RecordState deleted{{{title, reg("a", h3)}}, DeletedRegister{true, h5}};
    auto revived = Merge::apply(deleted, RecordChange{{{title, reg("b", h6)}}});
    EXPECT_TRUE(revived.changed);
    // h6 is newer than the deletion at h5, so the deleted register becomes false and moves to h6.
    // The older title from h3 is replaced as well.
    EXPECT_EQ(revived.state, (RecordState{{{title, reg("b", h6)}}, DeletedRegister{false, h6}}));
    // A field at h4 below the deletion, above the stored field: taken, record stays deleted.
    auto taken = Merge::apply(deleted, RecordChange{{{title, reg("c", h4)}}});
    EXPECT_TRUE(taken.changed);
    // Field and deletion are judged separately: h4 beats the stored h3, so the new title is kept,
    // but it stays below h5 and cannot revive the record.
    EXPECT_EQ(taken.state, (RecordState{{{title, reg("c", h4)}}, DeletedRegister{true, h5}}));
    // A field at h4 below both: nothing.
    const RecordState deletedNewField{{{title, reg("a", h5)}}, DeletedRegister{true, h5}};
    EXPECT_FALSE(Merge::apply(deletedNewField, RecordChange{{{title, reg("c", h4)}}}).changed);

    // Fields and a deletion at one stamp: deleted.
    auto both = Merge::apply(std::nullopt, RecordChange{{{title, reg("x", h5)}}, DeletedRegister{true, h5}});
    // The title's stamp alone would make the record live at h5. At the same stamp true beats
    // false, since "true" sorts after "false".
    EXPECT_EQ(both.state.deleted, (DeletedRegister{true, h5}));

    // A revival at the deletion's own stamp loses; a deletion at a revival's stamp wins.
    EXPECT_FALSE(
        Merge::apply(RecordState{{}, DeletedRegister{true, h5}}, RecordChange{{}, DeletedRegister{false, h5}}).changed);
    // The tie rule for fields applies to the deleted register too, so a deletion wins at an equal
    // stamp whichever side arrives first.
    auto tie = Merge::apply(RecordState{{}, DeletedRegister{false, h5}}, RecordChange{{}, DeletedRegister{true, h5}});
    EXPECT_TRUE(tie.changed);
    EXPECT_TRUE(tie.state.deleted.value);

    // Registers under other keys stay.
    const RecordState withUnknown{{{QStringLiteral("future_field"), reg(1, h6)}}, DeletedRegister{false, h6}};
    // h4 is older than the stored h6, but title has no register yet and is taken. It is too old to
    // move the deleted register, which stays at h6.
    auto kept = Merge::apply(withUnknown, RecordChange{{{title, reg("t", h4)}}});
    EXPECT_EQ(kept.state.fields.size(), 2u);
    EXPECT_EQ(kept.state.deleted, (DeletedRegister{false, h6}));
}

// A pool of changes with few distinct stamps, so equal stamps, deletions and revivals meet often.
std::vector<RecordChange> randomChanges(std::mt19937& random, int count) {
    const QString fields[] = {QStringLiteral("title"), QStringLiteral("body"), QStringLiteral("sort")};
    // Several values are close enough to expose a wrong tie rule: "A" and "a" differ only in case,
    // 9 and 10 order differently as numbers and as texts, and the two objects differ only in the
    // case of their key.
    const JSONValue values[] = {"A",
                                "B",
                                "a",
                                QString::fromUtf8("é"),
                                9,
                                10,
                                -0.5,
                                1e21,
                                true,
                                false,
                                nullptr,
                                JSONValue::Array{1, 2},
                                JSONValue::Object{{"k", "v"}},
                                JSONValue::Object{{"K", "v"}}};
    // Four milliseconds, two counters and two nodes give 16 stamps, few enough for separate
    // changes to collide on one.
    std::vector<QString> stamps;
    for (int ms = 0; ms < 4; ++ms)
        for (int counter = 0; counter < 2; ++counter) {
            stamps.push_back(stamp(ms, counter, kNodeA));
            stamps.push_back(stamp(ms, counter, kNodeB));
        }
    // decltype(auto) hands back a reference into the range, so nothing is copied. The referenced
    // container must outlive the result, which holds for the local arrays used here.
    auto pick = [&](auto& range) -> decltype(auto) {
        return range[std::uniform_int_distribution<size_t>(0, std::size(range) - 1)(random)];
    };
    std::vector<RecordChange> result;
    for (int i = 0; i < count; ++i) {
        RecordChange change;
        // One stamp serves the whole change, so its fields and its deletion meet at a tie. Another
        // change may draw the same stamp with other values.
        const QString& hlc = pick(stamps);
        // Each field is present with a chance of one in two, and the deleted register with one in
        // three, so a change can also come out empty.
        for (const auto& field : fields)
            if (random() % 2) change.fields[field] = reg(pick(values), hlc);
        if (random() % 3 == 0) change.deleted = DeletedRegister{random() % 2 == 0, hlc};
        result.push_back(std::move(change));
    }
    return result;
}

TEST(MergeProperty, AnyOrderWithDuplicatesGivesOneState) {
    // The fixed seed repeats the same rounds on each run with one standard library. The
    // distribution and the shuffle may differ between libraries, so a failing round number need
    // not carry over.
    std::mt19937 random(20250131);
    for (int round = 0; round < 300; ++round) {
        const auto changes = randomChanges(random, 1 + static_cast<int>(random() % 12));
        std::optional<RecordState> reference;
        for (int replica = 0; replica < 5; ++replica) {
            // Each replica gets the full set of changes, then up to five repeats, then its own
            // order. Nothing is left out, since only replicas that have seen the same changes must
            // agree.
            std::vector<RecordChange> arrivals = changes;
            const int duplicates = static_cast<int>(random() % 6);
            for (int d = 0; d < duplicates; ++d) arrivals.push_back(changes[random() % changes.size()]);
            std::shuffle(arrivals.begin(), arrivals.end(), random);

            std::optional<RecordState> state;
            for (const auto& change : arrivals) state = Merge::apply(state, change).state;
            // The first replica's result is the reference for the other four. There is at least
            // one change, so state holds a value by now.
            if (!reference) {
                reference = state;
            } else {
                ASSERT_EQ(*state, *reference) << "round " << round << " replica " << replica;
            }
        }
        // The deleted register carries the greatest stamp seen; it is true only when a deletion holds it.
        QString greatest;
        bool deletedAtGreatest = false;
        for (const auto& change : changes) {
            for (const QString& s : change.stamps()) {
                // A strictly greater stamp resets the flag; an equal one leaves it alone. If one
                // change deletes at a stamp and a later one only sets fields at it, the flag stays
                // true, matching the rule that a deletion wins a tie.
                if (Merge::less(greatest, s)) {
                    greatest = s;
                    deletedAtGreatest = false;
                }
            }
            // Runs after the change's own stamps have been counted, so a deletion that brings the
            // greatest stamp so far is recognised by the same pass.
            if (change.deleted && change.deleted->hlc == greatest && change.deleted->value) deletedAtGreatest = true;
        }
        // The expected values come from a plain scan of the changes without calling apply, so five
        // replicas that agree on a wrong answer would still fail here.
        EXPECT_EQ(reference->deleted.hlc, greatest);
        EXPECT_EQ(reference->deleted.value, deletedAtGreatest);
    }
}

}  // namespace

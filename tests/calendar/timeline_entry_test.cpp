/*
 * Pins down how a day's occurrences are placed side by side on a timeline and how that placement
 * is cut to a number of columns. Occurrences built by entryTask or makeItem go through
 * TimelineEntry::layout, which yields entries with an interval, a column, a column count and a
 * cluster; TimelineEntry::limit then takes layout's result and splits it into shown entries and
 * overflow groups. Exact cases reduce the entries to Placed records and compare whole lists, so
 * result order counts too. The last test sends seeded random days through both steps and checks
 * rules instead of exact positions.
 */
#include <gtest/gtest.h>

#include "calendar/timeline_entry.h"
#include "scheduling/items.h"

#include <QRandomGenerator>

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

// entryAt fixes the same month and year, and entryTask defaults to day 7, so a change of this date
// has to be made in all three places.
const LocalDate kEntryDay{2026, 12, 7};

// The optional from instant is dereferenced unchecked, so the wall time must exist in Berlin;
// December has no clock change there.
Instant entryAt(int64_t d, int64_t h, int64_t mi = 0) {
    return *berlin().instant(2026, 12, d, h, mi);
}

// A task of the day from h:mi lasting `minutes` (a marker when `minutes` is 0), titled and numbered `n`.
Occurrence entryTask(int n, int64_t h, int64_t mi, std::optional<int64_t> minutes, int64_t d = 7) {
    // `n` ends up in the last byte of the item's id, where placed() reads it back.
    Item item = makeItem(n, at(entryAt(d, h, mi), "Europe/Berlin"));
    item.durationMin = minutes;
    return Occurrence(item);
}

// The part of an entry that the placement tests compare. Start and end are left out;
// LengthsAndClipping checks those.
struct Placed {
    int n;
    int column;
    int columns;
    int cluster;
    bool operator==(const Placed&) const = default;
};

// GoogleTest prints through this, so a failed comparison reads like {2: column 1/3 cluster 0}.
std::ostream& operator<<(std::ostream& out, const Placed& p) {
    return out << "{" << p.n << ": column " << p.column << "/" << p.columns << " cluster " << p.cluster << "}";
}

// Keeps the order of the entries. Only one id byte is read, so numbers must stay below 256 to be
// told apart.
std::vector<Placed> placed(const std::vector<TimelineEntry>& entries) {
    std::vector<Placed> out;
    for (const auto& e : entries)
        out.push_back({int(e.occurrence.stored().id.bytes()[15]), e.column, e.columns, e.cluster});
    return out;
}

// The expected values fix the rules: entries are ordered by start, then end, then id; each takes
// the lowest column free at its start; a cluster ends once the next entry starts at or after
// everything before it has ended; `columns` is the same throughout a cluster.
TEST(TimelineLayout, ColumnsAndClusters) {
    struct Case {
        const char* what;
        std::vector<Occurrence> input;
        std::vector<Placed> expected;  // in result order
    };
    // In the bridge case 1 (09:00-10:00) and 3 (10:30-11:30) never meet, but 2 (09:50-10:50)
    // overlaps both, so all three form one cluster. Entry 3 goes back to column 0, which 1 has
    // left, and two columns are enough.
    const Case cases[] = {
        {"overlapping triple",
         {entryTask(1, 9, 0, 60), entryTask(2, 9, 30, 60), entryTask(3, 9, 45, 75)},
         {{1, 0, 3, 0}, {2, 1, 3, 0}, {3, 2, 3, 0}}},
        {"touching entries are two clusters",
         {entryTask(2, 10, 0, 60), entryTask(1, 9, 0, 60)},
         {{1, 0, 1, 0}, {2, 0, 1, 1}}},
        {"a freed column is reused",
         {entryTask(1, 9, 0, 120), entryTask(2, 9, 30, 30), entryTask(3, 10, 0, 30)},
         {{1, 0, 2, 0}, {2, 1, 2, 0}, {3, 1, 2, 0}}},
        {"equal start: the earlier end first",
         {entryTask(1, 9, 0, 180), entryTask(2, 9, 0, 30), entryTask(3, 10, 0, 30)},
         {{2, 0, 2, 0}, {1, 1, 2, 0}, {3, 0, 2, 0}}},
        {"equal start and end: the smaller id first",
         {entryTask(9, 9, 0, 60), entryTask(4, 9, 0, 60)},
         {{4, 0, 2, 0}, {9, 1, 2, 0}}},
        {"markers last 30 minutes",
         {entryTask(1, 14, 0, std::nullopt), entryTask(2, 14, 30, 0)},
         {{1, 0, 1, 0}, {2, 0, 1, 1}}},
        {"a bridge joins three",
         {entryTask(1, 9, 0, 60), entryTask(2, 9, 50, 60), entryTask(3, 10, 30, 60)},
         {{1, 0, 2, 0}, {2, 1, 2, 0}, {3, 0, 2, 0}}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(placed(TimelineEntry::layout(c.input, kEntryDay, berlin())), c.expected) << c.what;
    }
}

// Lays out one occurrence at a time, so only its interval on the given day matters, not its
// column.
TEST(TimelineLayout, LengthsAndClipping) {
    const Calendar cal = berlin();
    Item note = makeItem(1, at(entryAt(7, 14), "Europe/Berlin"), {}, ItemKind::note);
    Item reminder = makeItem(2, at(entryAt(7, 14), "Europe/Berlin"), {}, ItemKind::reminder);
    Item done = makeItem(3, at(entryAt(7, 14), "Europe/Berlin"));
    done.durationMin = 90;
    done.status = ItemStatus::done;
    Item allDayItem = makeItem(4, allDay(2026, 12, 7));
    Item deleted = makeItem(5, at(entryAt(7, 14), "Europe/Berlin"));
    deleted.deleted = true;
    struct Case {
        const char* what;
        Occurrence occurrence;
        LocalDate day;
        // No value means that layout must return no entry for the day; `block` is then not
        // checked.
        std::optional<std::pair<Instant, Instant>> interval;
        bool block;
    } cases[] = {
        {"a note takes 30 minutes", Occurrence(note), kEntryDay, std::pair{entryAt(7, 14), entryAt(7, 14, 30)}, false},
        {"a reminder too", Occurrence(reminder), kEntryDay, std::pair{entryAt(7, 14), entryAt(7, 14, 30)}, false},
        {"a task without a duration is a marker", entryTask(6, 14, 0, 0), kEntryDay,
         std::pair{entryAt(7, 14), entryAt(7, 14, 30)}, false},
        {"done keeps its block", Occurrence(done), kEntryDay, std::pair{entryAt(7, 14), entryAt(7, 15, 30)}, true},
        {"23:30 for an hour ends with the day", entryTask(7, 23, 30, 60), kEntryDay,
         std::pair{entryAt(7, 23, 30), entryAt(8, 0)}, true},
        {"and starts the next day", entryTask(7, 23, 30, 60), LocalDate{2026, 12, 8},
         std::pair{entryAt(8, 0), entryAt(8, 0, 30)}, true},
        {"an end exactly at the day start gives nothing", entryTask(8, 23, 0, 60, 6), kEntryDay, std::nullopt, true},
        {"a start exactly at the day end gives nothing", entryTask(9, 0, 0, 60, 8), kEntryDay, std::nullopt, true},
        {"all-day gives nothing", Occurrence(allDayItem), kEntryDay, std::nullopt, false},
        {"deleted gives nothing", Occurrence(deleted), kEntryDay, std::nullopt, false},
    };
    // The 23:30 task shows the clipping: 60 minutes give 23:30-24:00 on the 7th and 00:00-00:30 on
    // the 8th, from the same occurrence.
    for (const Case& c : cases) {
        const auto entries = TimelineEntry::layout({c.occurrence}, c.day, cal);
        if (!c.interval) {
            EXPECT_TRUE(entries.empty()) << c.what;
            continue;
        }
        // Must stop the test on failure, since the lines below index entries[0].
        ASSERT_EQ(entries.size(), 1u) << c.what;
        EXPECT_EQ(entries[0].start, c.interval->first) << c.what;
        EXPECT_EQ(entries[0].end, c.interval->second) << c.what;
        // Length alone does not decide this: each half of the 23:30 task is 30 minutes long and
        // still a block, while a 30-minute marker is not.
        EXPECT_EQ(entries[0].isBlock(), c.block) << c.what;
        EXPECT_EQ(entries[0].id(), c.occurrence.id()) << c.what;
    }
}

// Taking the day's end as its start plus 24 hours would give 23:00 local time here, and the 23:30
// task would drop out of the day.
TEST(TimelineLayout, DaylightSavingDaysHaveTheirOwnLength) {
    const Calendar cal = berlin();
    // 25 October 2026 lasts 25 hours: a task at 23:30 for an hour still ends at the next day's start.
    Item late = makeItem(1, at(*cal.instant(2026, 10, 25, 23, 30), "Europe/Berlin"));
    late.durationMin = 60;
    const auto entries = TimelineEntry::layout({Occurrence(late)}, LocalDate{2026, 10, 25}, cal);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].end, LocalDate(2026, 10, 26).startOfDay(cal));
    // Instants differ in seconds, so the 25 hours come to 90000.
    EXPECT_EQ(entries[0].end - LocalDate(2026, 10, 25).startOfDay(cal), 25 * 3600.0);
}

TEST(TimelineLimit, OverflowTakesTheLastColumn) {
    // Cluster 0: three columns; cluster 1: two columns; cluster 2: three columns again.
    const auto entries = TimelineEntry::layout(
        {entryTask(1, 9, 0, 60), entryTask(2, 9, 15, 60), entryTask(3, 9, 30, 60), entryTask(4, 12, 0, 60),
         entryTask(5, 12, 30, 60), entryTask(6, 15, 0, 60), entryTask(7, 15, 0, 60), entryTask(8, 15, 0, 60)},
        kEntryDay, berlin());
    // With two columns, cluster 0 keeps column 0 and turns column 1 into the overflow spot for
    // entries 2 and 3. Cluster 1 fits and stays as it was.
    const auto limited = TimelineEntry::limit(entries, 2);
    EXPECT_EQ(placed(limited.shown), (std::vector<Placed>{{1, 0, 2, 0}, {4, 0, 2, 1}, {5, 1, 2, 1}, {6, 0, 2, 2}}));
    ASSERT_EQ(limited.overflow.size(), 2u);
    // Hidden entries keep the column layout gave them while `columns` drops to the limit, so entry
    // 3 reads column 2 of 2. Only shown entries are sure to have column < columns.
    EXPECT_EQ(placed(limited.overflow[0].entries), (std::vector<Placed>{{2, 1, 2, 0}, {3, 2, 2, 0}}));
    EXPECT_EQ(limited.overflow[0].column, 1);
    EXPECT_EQ(limited.overflow[0].columns, 2);
    EXPECT_EQ(limited.overflow[0].start(), entryAt(7, 9, 15));
    // The group's id joins its entries' ids with a bar. The times given here don't matter, as
    // these ids depend on the number alone.
    EXPECT_EQ(limited.overflow[0].id(), entryTask(2, 0, 0, 0).id() + "|" + entryTask(3, 0, 0, 0).id());
    EXPECT_EQ(placed(limited.overflow[1].entries), (std::vector<Placed>{{7, 1, 2, 2}, {8, 2, 2, 2}}));

    // Wide enough: nothing changes.
    const auto wide = TimelineEntry::limit(entries, 3);
    EXPECT_EQ(placed(wide.shown), placed(entries));
    EXPECT_TRUE(wide.overflow.empty());

    const auto empty = TimelineEntry::limit({}, 2);
    EXPECT_TRUE(empty.shown.empty());
    EXPECT_TRUE(empty.overflow.empty());
}

// Random days of entries: whatever the input, the placement keeps its promises.
TEST(TimelineLayout, RandomDaysKeepTheInvariants) {
    // The fixed seed makes every run use the same days, so a failing round can be repeated.
    QRandomGenerator random(20261207);
    const Calendar cal = berlin();
    for (int round = 0; round < 300; ++round) {
        std::vector<Occurrence> input;
        const int count = random.bounded(1, 40);
        for (int n = 1; n <= count; ++n) {
            // The upper bound is exclusive: starts run from two hours before the day to 59 minutes
            // after its end, so clipping and dropping at both edges come up.
            const int minutes = random.bounded(-120, 24 * 60 + 60);
            Item item =
                makeItem(n, at(entryAt(7, 0) + minutes * 60.0, "Europe/Berlin"), {}, ItemKind(random.bounded(0, 3)));
            // About a third get no duration; the others get 0 to 299 minutes, where 0 is again a
            // marker.
            if (random.bounded(3) > 0) item.durationMin = random.bounded(0, 300);
            input.push_back(Occurrence(item));
        }
        const auto entries = TimelineEntry::layout(input, kEntryDay, cal);
        const Instant dayStart = kEntryDay.startOfDay(cal), dayEnd = LocalDate(2026, 12, 8).startOfDay(cal);
        int lastCluster = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            const auto& e = entries[i];
            ASSERT_LT(e.start, e.end);
            ASSERT_GE(e.start, dayStart);
            ASSERT_LE(e.end, dayEnd);
            ASSERT_LT(e.column, e.columns);
            ASSERT_TRUE(e.cluster == lastCluster || e.cluster == lastCluster + 1) << "clusters in order, no gaps";
            lastCluster = e.cluster;
            // Compares each entry with all those before it. Asking only that the earlier one ends
            // first works because the result is ordered by start.
            for (size_t j = 0; j < i; ++j) {
                const auto& earlier = entries[j];
                if (earlier.cluster == e.cluster) {
                    ASSERT_EQ(earlier.columns, e.columns);
                    if (earlier.column == e.column) {
                        ASSERT_LE(earlier.end, e.start) << "overlap in one column";
                    }
                } else {
                    ASSERT_LE(earlier.end, e.start) << "a later cluster starts after the earlier ones end";
                }
            }
        }
        const int maxColumns = random.bounded(2, 6);
        const auto limited = TimelineEntry::limit(entries, maxColumns);
        size_t hidden = 0;
        for (const auto& o : limited.overflow) hidden += o.entries.size();
        // Each entry is either shown or in an overflow group: none is lost and none counted twice.
        ASSERT_EQ(limited.shown.size() + hidden, entries.size());
        for (const auto& e : limited.shown) {
            ASSERT_LE(e.columns, maxColumns);
            ASSERT_LT(e.column, e.columns);
        }
    }
}

}  // namespace

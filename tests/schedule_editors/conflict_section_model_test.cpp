/*
 * Drives the conflict section's model through its two inputs, the interval of the edited task and
 * the delivered occurrences, and checks the warning, the offered slot and the range it observes. A
 * changed input starts a computation on a worker, so the tests call settled() between setting
 * inputs and reading results. The clock stands still at 9 March 2026, 09:00 in Berlin, which makes
 * the expected slots and ranges fixed.
 */
#include "schedule_editors/conflict_section_model.h"
#include "app/language_fixture.h"
#include "app/qt_environment.h"
#include "scheduling/items.h"

namespace tavlin {
namespace {

using testsupport::berlin;
using testsupport::makeItem;

class ConflictSectionTest : public testsupport::LanguageFixture {
protected:
    static Instant berlinAt(int64_t day, int64_t hour, int64_t minute = 0) {
        return *berlin().instant(2026, 3, day, hour, minute);
    }
    // Building it twice with the same number and start gives equal ids, which the exclusion check
    // below relies on.
    static Occurrence task(int n, const char* title, Instant start, int64_t minutes) {
        Item item = makeItem(n, ItemTiming::at(start, QStringLiteral("Europe/Berlin")));
        item.title = QString::fromUtf8(title);
        item.durationMin = minutes;
        return Occurrence(item);
    }
    // Waits for the computation of the latest inputs (it runs on a worker).
    void settled() {
        // A failed ASSERT leaves this helper alone; the calling test goes on to its own checks.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !section.computing(); }));
    }

    // Declared before the section, whose clock reads it, so that it is initialised first.
    Instant now = berlinAt(9, 9);
    ConflictSectionModel section{[this] { return now; }, berlin()};
};

TEST_F(ConflictSectionTest, WarningListsTheTitlesAndOffersTheSlot) {
    section.setTask(Interval{berlinAt(10, 10, 30), berlinAt(10, 11, 30)}, std::nullopt);
    settled();
    EXPECT_FALSE(section.isShown());  // nothing delivered yet
    // The entries fill 10:00-11:00 and 11:00-12:00, so the task at 10:30-11:30 overlaps both and
    // the first free hour after them starts at 12:00.
    section.setOccurrences({task(1, "Встреча", berlinAt(10, 10), 60), task(2, "Обед", berlinAt(10, 11), 60)});
    settled();
    ASSERT_TRUE(section.isShown());
    EXPECT_EQ(section.warningText(), QStringLiteral("Время занято: «Встреча» и «Обед»"));
    EXPECT_EQ(section.moveText(), QStringLiteral("Поставить на 12:00"));  // same day: the time alone
    // The texts follow the language at once, with no new computation; the titles stay as typed.
    choose(AppLanguage::en);
    EXPECT_EQ(section.warningText(), QStringLiteral("Busy: “Встреча” and “Обед”"));

    ScheduleDraft draft(ItemTiming::at(berlinAt(10, 10, 30), QStringLiteral("Europe/Berlin")), 60, now, berlin());
    ASSERT_TRUE(section.moveToFreeWindow(draft));
    // The move changes the draft, so its new interval is handed back to the section before the
    // warning is expected to go.
    section.setTask(draft.taskInterval(ItemKind::task, berlin()), std::nullopt);
    settled();
    EXPECT_FALSE(section.isShown());
    EXPECT_EQ(section.moveText(), std::nullopt);
}

TEST_F(ConflictSectionTest, ASlotOnAnotherDayShowsItsDay) {
    // 10:00-22:00 busy on the 10th: the next hour is on the 11th at 08:00.
    section.setOccurrences({task(1, "Весь день", berlinAt(10, 8), 14 * 60)});
    settled();
    section.setTask(Interval{berlinAt(10, 10), berlinAt(10, 11)}, std::nullopt);
    settled();
    // The entry ends at 08:00 plus 14 hours, 22:00. The free time after that is not offered.
    EXPECT_EQ(section.moveText(), QStringLiteral("Поставить на ср, 11 мар., 08:00"));
}

TEST_F(ConflictSectionTest, ObservedRangeFollowsTheTaskOrToday) {
    EXPECT_EQ(section.observedRange(), std::nullopt);
    section.setTask(Interval{berlinAt(20, 23, 30), berlinAt(21, 0, 30)}, std::nullopt);
    settled();
    // From one day before the start day to 21 days after it: 20 March gives 19 March to 10 April.
    EXPECT_EQ(section.observedRange(), (DayOffRange{{2026, 3, 19}, {2026, 4, 10}}));
    // A task in the past is observed around today.
    section.setTask(Interval{berlinAt(2, 10), berlinAt(2, 11)}, std::nullopt);
    settled();
    EXPECT_EQ(section.observedRange(), (DayOffRange{{2026, 3, 8}, {2026, 3, 30}}));
}

TEST_F(ConflictSectionTest, NoIntervalHidesTheSectionButKeepsThePicture) {
    section.setOccurrences({task(1, "Встреча", berlinAt(10, 10), 60)});
    settled();
    section.setTask(Interval{berlinAt(10, 10), berlinAt(10, 11)}, std::nullopt);
    settled();
    ASSERT_TRUE(section.isShown());
    section.setTask(std::nullopt, std::nullopt);
    settled();
    EXPECT_FALSE(section.isShown());
    // No new delivery is needed here: the occurrences set at the beginning are still held.
    section.setTask(Interval{berlinAt(10, 10), berlinAt(10, 11)}, std::nullopt);
    settled();
    EXPECT_TRUE(section.isShown());
    // The edited entry itself is left out.
    section.setTask(Interval{berlinAt(10, 10), berlinAt(10, 11)}, task(1, "Встреча", berlinAt(10, 10), 60).id());
    settled();
    EXPECT_FALSE(section.isShown());
}

TEST_F(ConflictSectionTest, ResultsOfSupersededInputsAreDropped) {
    section.setOccurrences({task(1, "Встреча", berlinAt(10, 10), 60)});
    settled();
    int changes = 0;
    // Connected after the first delivery has settled, so its signal is not counted.
    QObject::connect(&section, &ConflictSectionModel::changed, [&] { ++changes; });
    section.setTask(Interval{berlinAt(10, 10), berlinAt(10, 11)}, std::nullopt);  // conflicts
    section.setTask(Interval{berlinAt(10, 14), berlinAt(10, 15)}, std::nullopt);  // does not
    EXPECT_TRUE(section.computing());
    settled();
    EXPECT_FALSE(section.isShown());
    EXPECT_EQ(section.info().interval, (Interval{berlinAt(10, 14), berlinAt(10, 15)}));
    // Leaves time for a late result of the first interval to show up in the count.
    testsupport::settle();
    EXPECT_EQ(changes, 1);  // the first result never arrived
}

}  // namespace
}  // namespace tavlin

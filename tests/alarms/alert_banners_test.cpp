/*
 * Checks, without building a widget, the text and choices behind two alert banners. In the first
 * test, delivery problems are reduced to item ids by itemIds, and those ids feed both the heading,
 * which needs only their number, and the rows, which also need the known items. In the second,
 * reminder statuses and two permission states go through AlertProblems::of, and each field of the
 * result is compared. Both tests are tables of named cases, and the name is printed on failure.
 * Small helpers build the inputs from plain numbers, so expected rows can be written as numbers
 * too.
 */
#include "alarms/alert_banners.h"

#include "app/language_fixture.h"
#include "support/fixed_calendars.h"

#include <gtest/gtest.h>

namespace tavlin {
namespace {

using testsupport::utcInstant;

const Instant kBannersNow = utcInstant(2026, 3, 9, 8);

// Inputs and expectations call this separately, so the same number has to give the same id each
// time: problem(2, 4), items({2}) and an expected row 2 must all mean one item.
EntityID id(int n) {
    return EntityID::nameBased(QStringLiteral("item %1").arg(n));
}

// The reminder number sets both the signal's key and its time, so problems of one item stay
// distinct. problem(1, 1) and problem(1, 2) share an item but differ in key and instant.
AlarmDelivery::Problem problem(int item, int reminder) {
    return {id(item), SignalKey{EntityID::nameBased(QStringLiteral("reminder %1").arg(reminder)), std::nullopt},
            kBannersNow + reminder, std::nullopt};
}

// Numbers left out of the list stand for items the banner cannot look up. The title pattern here
// must match the one the row check expects.
QHash<EntityID, Item> items(std::initializer_list<int> numbers) {
    QHash<EntityID, Item> map;
    for (int n : numbers) {
        Item item;
        item.id = id(n);
        item.title = QStringLiteral("Дело %1").arg(n);
        map.insert(item.id, item);
    }
    return map;
}

class UndeliveredBannerTest : public testsupport::LanguageFixture {};

TEST_F(UndeliveredBannerTest, HeadingCountsDistinctItemsAndRowsShowTheFirstThreeKnown) {
    struct Case {
        const char* name;
        // Order matters: the expected rows follow it. In "five items" the item numbers run down
        // from 5 while the times run up, and the rows are 5, 4, 3.
        std::vector<AlarmDelivery::Problem> problems;
        // A hash has no dependable order, so the order of the rows has to come from the ids.
        QHash<EntityID, Item> known;
        const char* russian;
        const char* english;
        // The cut to three comes before the lookup. With ids 1, 2, 3, 4 and item 2 unknown, the
        // rows are 1 and 3; item 4 does not move up, though the heading still counts 4.
        std::vector<int> rows;
    };
    const Case cases[] = {
        {"three problems of one item",
         {problem(1, 1), problem(1, 2), problem(1, 3)},
         items({1}),
         "Важная запись ещё не дошла до iPhone",
         "An important entry has not reached the iPhone yet",
         {1}},
        {"five items",
         {problem(5, 1), problem(4, 2), problem(3, 3), problem(2, 4), problem(1, 5)},
         items({1, 2, 3, 4, 5}),
         "Важные записи ещё не дошли до iPhone: 5",
         "Important entries have not reached the iPhone yet: 5",
         {5, 4, 3}},
        {"one of two unknown",
         {problem(1, 1), problem(2, 2)},
         items({2}),
         "Важные записи ещё не дошли до iPhone: 2",
         "Important entries have not reached the iPhone yet: 2",
         {2}},
        {"an unknown one among the first three takes a place",
         {problem(1, 1), problem(2, 2), problem(3, 3), problem(4, 4)},
         items({1, 3, 4}),
         "Важные записи ещё не дошли до iPhone: 4",
         "Important entries have not reached the iPhone yet: 4",
         {1, 3}},
    };
    for (const Case& c : cases) {
        const auto ids = UndeliveredAlarmsBanner::itemIds(c.problems);
        EXPECT_EQ(UndeliveredAlarmsBanner::heading(ids.size(), QStringLiteral("ru")), QString::fromUtf8(c.russian))
            << c.name;
        EXPECT_EQ(UndeliveredAlarmsBanner::heading(ids.size(), QStringLiteral("en")), QString::fromUtf8(c.english))
            << c.name;
        const auto rows = UndeliveredAlarmsBanner::rows(ids, c.known);
        // Must stop the test on a mismatch, because the loop below indexes the expected rows by
        // the actual size.
        ASSERT_EQ(rows.size(), c.rows.size()) << c.name;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].itemId, id(c.rows[i])) << c.name;
            EXPECT_EQ(rows[i].title, QStringLiteral("Дело %1").arg(c.rows[i])) << c.name;
        }
    }
    EXPECT_TRUE(UndeliveredAlarmsBanner::itemIds({}).empty());
}

ReminderAlertStatus status(AlertState state) {
    ReminderAlertStatus s;
    s.state = state;
    s.channel = QStringLiteral("notification");
    return s;
}

TEST_F(UndeliveredBannerTest, AlertProblemsSections) {
    using P = PermissionState;
    struct Case {
        const char* name;
        std::vector<AlertState> states;
        // An empty value means no permission state is available: the "no engine" case then expects
        // neither a request nor a denial line, while the failed reminder is still counted.
        std::optional<P> notifications;
        std::optional<P> alarms;
        // Needs both a noPermission status and an undetermined permission; either of the two
        // permissions will do. A denied notification permission gives the denial line instead,
        // even with alarms undetermined.
        bool request;
        bool problems;
        // The count joins failed and limit statuses, so two failed and one limit give 3. A
        // noPermission status is left out of it: together with one failed the line says 1.
        QStringList lines;
        bool footnote;
        // Expected for either denial, whereas the footnote above goes with denied notifications
        // only.
        bool settings;
    };
    const QString denied = QStringLiteral("Уведомления выключены — напоминания не придут.");
    const QString alarmsDenied = QStringLiteral("Будильники запрещены — важные дела не зазвонят.");
    const Case cases[] = {
        {"nothing wrong",
         {AlertState::armed, AlertState::fired, AlertState::deferred, AlertState::dayOff},
         P::allowed,
         P::allowed,
         false,
         false,
         {},
         false,
         false},
        {"undetermined with no problem statuses",
         {},
         P::notDetermined,
         P::notDetermined,
         false,
         false,
         {},
         false,
         false},
        {"no permission, undetermined",
         {AlertState::noPermission},
         P::notDetermined,
         P::allowed,
         true,
         false,
         {},
         false,
         false},
        {"alarms undetermined only",
         {AlertState::noPermission},
         P::allowed,
         P::notDetermined,
         true,
         false,
         {},
         false,
         false},
        {"denied", {AlertState::noPermission}, P::denied, P::notDetermined, false, true, {denied}, true, true},
        {"three others",
         {AlertState::failed, AlertState::failed, AlertState::limit},
         P::allowed,
         P::allowed,
         false,
         true,
         {QStringLiteral("Не удалось поставить напоминаний: 3. Подробности — в записи.")},
         false,
         false},
        {"alarms denied", {}, P::allowed, P::denied, false, true, {alarmsDenied}, false, true},
        {"both sections",
         {AlertState::noPermission, AlertState::failed},
         P::notDetermined,
         P::allowed,
         true,
         true,
         {QStringLiteral("Не удалось поставить напоминаний: 1. Подробности — в записи.")},
         false,
         false},
        {"no engine",
         {AlertState::noPermission, AlertState::failed},
         std::nullopt,
         std::nullopt,
         false,
         true,
         {QStringLiteral("Не удалось поставить напоминаний: 1. Подробности — в записи.")},
         false,
         false},
    };
    for (const Case& c : cases) {
        std::vector<ReminderAlertStatus> statuses;
        // As the store's problem observation delivers them: the rows in a problem state only.
        for (AlertState state : c.states)
            if (isProblem(state)) statuses.push_back(status(state));
        const auto banner = AlertProblems::of(statuses, c.notifications, c.alarms, QStringLiteral("ru"));
        EXPECT_EQ(banner.permissionRequest, c.request) << c.name;
        EXPECT_EQ(banner.problemsSection, c.problems) << c.name;
        EXPECT_EQ(banner.lines, c.lines) << c.name;
        EXPECT_EQ(banner.settingsFootnote, c.footnote) << c.name;
        EXPECT_EQ(banner.openSettings, c.settings) << c.name;
    }
}

}  // namespace
}  // namespace tavlin

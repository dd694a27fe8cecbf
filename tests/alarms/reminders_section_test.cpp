/*
 * Checks how the reminders section picks the status to show for each reminder, and how its model
 * adds, deletes and changes reminders over a real store. The first two tests are pure: they feed
 * hand-made statuses to shownStatuses and compare the record it picks. The fixture tests drive
 * RemindersSectionModel, whose changes reach the store asynchronously, so they wait for the list
 * or the store before checking. Tests that need an exact list call applyReminders or applyStatuses
 * on a model that is not observing the store. The last two build the whole item editor, which
 * needs provideAlarmSections to have run beforehand.
 */
#include "alarms/reminders_section.h"
#include "alarms/alarms_screens.h"
#include "alarms/reminders_section_model.h"
#include "items/item_editor_model.h"
#include "items/item_editor_view.h"

#include "alerts/reminder_engine.h"
#include "app/app_model.h"
#include "sheet_fixture.h"
#include "store/shared_container.h"
#include "support/await.h"
#include "support/fake_notification_centre.h"
#include "support/fixed_calendars.h"
#include "support/screen_contrast.h"
#include "support/wait_until.h"

#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tavlin {
namespace {

using testsupport::settle;
using testsupport::utcInstant;

// --- the shown status of each reminder ---------------------------------------------------------------

struct Row {
    int reminder;                   // index into the ids below
    std::optional<int> occurrence;  // day of March 2026
    AlertState state;
    std::optional<int> fireHour;  // hour of 9 March 2026 (UTC); none: no fire instant
};

// Noon matters to the table below: a fireHour under 12 is past, 12 is exactly now, and anything
// above is upcoming.
const Instant kRemindersNow = utcInstant(2026, 3, 9, 12, 0);

// Keeps the table's order, so the index of a row is also the index of its status; the expected
// values below rely on that. Every row's reminder index must be below ids.size(), as nothing
// checks it here.
std::vector<ReminderAlertStatus> rows(const std::vector<Row>& table, const std::vector<EntityID>& ids) {
    std::vector<ReminderAlertStatus> statuses;
    for (const Row& row : table) {
        ReminderAlertStatus status;
        status.reminderId = ids[size_t(row.reminder)];
        if (row.occurrence) status.occurrence = OccurrenceStart::date(LocalDate{2026, 3, *row.occurrence});
        status.state = row.state;
        // The fire day stays 9 March whatever the occurrence is, so a later occurrence can fire
        // earlier: occurrence 11 at hour 13 comes before occurrence 10 at hour 18.
        if (row.fireHour) status.fireAt = utcInstant(2026, 3, 9, *row.fireHour);
        status.channel = QStringLiteral("notification");
        statuses.push_back(status);
    }
    return statuses;
}

TEST(ShownStatuses, ChoosesOneRecordPerReminder) {
    // The second id never appears in the tables, which lets each case also check that a reminder
    // without statuses is left out of the result.
    const std::vector<EntityID> ids{EntityID::generate(kRemindersNow), EntityID::generate(kRemindersNow)};
    struct Case {
        const char* name;
        std::vector<Row> table;
        std::optional<int> occurrence;
        int expected;  // index of the chosen row for reminder 0
    };
    // Two rows are worth tracing. In the series with limit at 15 and failed at 16, both are
    // problems and the first, row 1, is taken although the armed row 0 fires sooner. In the "next
    // upcoming" case the row at 8 is past, and of 18 and 13 the smaller wins, which is row 2 and
    // not the first upcoming one in the list.
    const Case cases[] = {
        {"the editor's occurrence wins over a problem",
         {{0, 9, AlertState::failed, 10}, {0, 10, AlertState::armed, 14}},
         10,
         1},
        {"opened as a whole: the first problem of the series",
         {{0, 9, AlertState::armed, 14}, {0, 10, AlertState::limit, 15}, {0, 11, AlertState::failed, 16}},
         std::nullopt,
         1},
        {"no problem: the next upcoming",
         {{0, 8, AlertState::fired, 8}, {0, 10, AlertState::armed, 18}, {0, 11, AlertState::armed, 13}},
         std::nullopt,
         2},
        {"a record at exactly now counts as upcoming",
         {{0, 8, AlertState::fired, 8}, {0, 9, AlertState::armed, 12}},
         std::nullopt,
         1},
        {"no fire instant is the distant future",
         {{0, 9, AlertState::deferred, {}}, {0, 10, AlertState::armed, 20}},
         std::nullopt,
         1},
        {"equal instants: the earlier record",
         {{0, 9, AlertState::armed, 20}, {0, 10, AlertState::deferred, 20}},
         std::nullopt,
         0},
        {"all past, none a problem: the first record",
         {{0, 7, AlertState::fired, 7}, {0, 8, AlertState::armed, 8}},
         std::nullopt,
         0},
        {"an occurrence that has no record falls back to the rules",
         {{0, 9, AlertState::armed, 14}, {0, 10, AlertState::noPermission, 15}},
         20,
         1},
    };
    for (const Case& c : cases) {
        const auto statuses = rows(c.table, ids);
        std::optional<OccurrenceStart> occurrence;
        if (c.occurrence) occurrence = OccurrenceStart::date(LocalDate{2026, 3, *c.occurrence});
        const auto shown = RemindersSectionModel::shownStatuses(statuses, occurrence, kRemindersNow);
        // Stops the test when the entry is missing, so the comparison below always concerns a
        // record that was really chosen.
        ASSERT_TRUE(shown.contains(ids[0])) << c.name;
        EXPECT_EQ(shown[ids[0]], statuses[size_t(c.expected)]) << c.name;
        EXPECT_FALSE(shown.contains(ids[1])) << c.name;  // a reminder without records has no entry
    }
}

// Reminder 0 owns rows 0 and 2, firing at 14 and 13, so row 2 is its next one. Reminder 1 owns
// only the failed row 1. Were the groups mixed, that failure would beat both armed rows and appear
// under reminder 0 as well.
TEST(ShownStatuses, GroupsDoNotMix) {
    const std::vector<EntityID> ids{EntityID::generate(kRemindersNow), EntityID::generate(kRemindersNow)};
    const auto statuses =
        rows({{0, 9, AlertState::armed, 14}, {1, 9, AlertState::failed, 15}, {0, 10, AlertState::armed, 13}}, ids);
    const auto shown = RemindersSectionModel::shownStatuses(statuses, std::nullopt, kRemindersNow);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[ids[0]], statuses[2]);
    EXPECT_EQ(shown[ids[1]], statuses[1]);
}

// --- the section over a store ------------------------------------------------------------------------

class RemindersSectionTest : public testsupport::SheetFixture {
protected:
    // Gives a model that already follows the store: observe() starts it and settle() lets the
    // first results arrive. No occurrence is passed, so the item counts as opened as a whole. The
    // clock is the fixture's, so changing now_ moves the model's time too.
    std::unique_ptr<RemindersSectionModel> section(const Item& item) {
        auto model = std::make_unique<RemindersSectionModel>(model_.get(), item.id, item.timing, std::nullopt, clock());
        model->observe();
        settle();
        return model;
    }
    // Outlives the engine's runs (the model goes in TearDown).
    testsupport::FakeNotificationCentre centre;

    // Reads the store directly instead of the model's list, so a test can tell what was really
    // written from what is merely shown.
    std::vector<Reminder> stored(const EntityID& itemId) {
        std::vector<Reminder> result;
        for (const Reminder& reminder : store_->reminders(itemId)) result.push_back(reminder);
        return result;
    }
};

TEST_F(RemindersSectionTest, AddingFollowsTheTiming) {
    const Item undated = makeItem(QStringLiteral("Без даты"), ItemKind::task, ItemTiming::none());
    auto model = section(undated);
    EXPECT_FALSE(model->offersOffsets());
    // A date set in the editor but not saved yet already offers the offsets.
    model->setTiming(berlinTiming(3, 10, 9));
    EXPECT_TRUE(model->offersOffsets());

    // The stored item still has no date at this point; the timing set on the model alone is enough
    // for the offset to be accepted.
    model->addOffset(-15);
    ASSERT_TRUE(testsupport::waitUntil([&] { return model->reminders().size() == 1u; }));
    EXPECT_EQ(model->reminders()[0].trigger, ReminderTrigger::offset(-15));
    EXPECT_EQ(model->reminders()[0].level, ReminderLevel::notify);
}

// With T as the starting time, the first picker opens at T+3600 and is cancelled. The clock moves
// to T+600, so the second opens at T+4200, not at the abandoned T+60. The pick is T+720 and the
// clock then reaches T+900, so the confirmed instant is 180 seconds in the past and must still be
// stored unchanged. The single reminder at the end also proves that cancelling added nothing.
TEST_F(RemindersSectionTest, ExactEditorStartsAnHourAheadAndCancelAddsNothing) {
    const Item item = makeItem(QStringLiteral("A"), ItemKind::task, ItemTiming::none());
    auto model = section(item);
    model->openExact();
    EXPECT_TRUE(model->pickingExact());
    EXPECT_EQ(model->exactDate(), *now_ + 3600);
    model->setExactDate(*now_ + 60);
    model->cancelExact();
    *now_ = *now_ + 600;
    model->openExact();  // whatever was picked before
    EXPECT_EQ(model->exactDate(), *now_ + 3600);
    const Instant picked = *now_ + 120;
    model->setExactDate(picked);
    *now_ = *now_ + 300;  // the picked instant has passed meanwhile: still added
    model->confirmExact();
    EXPECT_FALSE(model->pickingExact());
    ASSERT_TRUE(testsupport::waitUntil([&] { return model->reminders().size() == 1u; }));
    EXPECT_EQ(model->reminders()[0].trigger, ReminderTrigger::at(picked));
}

// Row 0 is the one whose deletion fails, yet it is passed second in {2, 0}. Row 2 surviving
// therefore shows two things: rows are deleted in list order, not argument order, and the first
// failure ends the run.
TEST_F(RemindersSectionTest, SecondDeletionIsNotTriedAfterTheFirstFails) {
    const Item item = makeItem(QStringLiteral("A"), ItemKind::task, berlinTiming(3, 10, 9));
    std::vector<Reminder> shown;
    for (int64_t minutes : {0, -5, -60}) {
        shown.push_back(store_->createReminder(Reminder{EntityID::generate(store_->now()), item.id,
                                                        ReminderTrigger::offset(minutes), ReminderLevel::notify,
                                                        store_->now(), false}));
    }
    // The list as shown, before the store's change below reaches it.
    RemindersSectionModel model(model_.get(), item.id, item.timing, std::nullopt, clock());
    // observe() is never called on this model, so it keeps these three rows even after one of them
    // disappears from the store.
    model.applyReminders(shown);
    // The first of the two rows went away elsewhere: its deletion fails.
    store_->deleteReminder(shown[0].id);
    model.deleteAt({2, 0});
    // The console message is the only sign that the failed deletion has finished. The settle()
    // after it gives a wrongly continued second deletion time to reach the store, which would
    // otherwise go unnoticed.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !console_.isEmpty(); }));
    settle();
    EXPECT_TRUE(console_.last().startsWith(QStringLiteral("Tavlin error: ")));
    const auto left = stored(item.id);
    ASSERT_EQ(left.size(), 2u);
    // With shown[0] deleted elsewhere, the store holds shown[1] and shown[2], so index 1 here is
    // the row that deleteAt was also asked to remove.
    EXPECT_EQ(left[1].id, shown[2].id);  // never attempted

    model.applyReminders(left);
    // With a fresh list both rows exist in the store, so the same call now runs through to the end
    // and an earlier failure does not block later deletions.
    model.deleteAt({0, 1});
    EXPECT_TRUE(testsupport::waitUntil([&] { return stored(item.id).empty(); }));
}

TEST_F(RemindersSectionTest, TurningImportanceOnAsksForPermissionFirst) {
    model_->attachNotifications(centre);
    const Item item = makeItem(QStringLiteral("A"), ItemKind::task, berlinTiming(3, 10, 9));
    const Reminder reminder = store_->createReminder(
        Reminder{EntityID::generate(*now_), item.id, ReminderTrigger::offset(0), ReminderLevel::notify, *now_, false});
    auto model = section(item);
    ASSERT_TRUE(testsupport::waitUntil([&] { return model->reminders().size() == 1u; }));
    // Reads the flag anew on each call, so it shows the value at that very moment. A key that was
    // never written reads as false.
    const auto mayAsk = [] { return SharedContainer::standardDefaults()->value(ReminderEngine::mayAskKey).toBool(); };
    ASSERT_FALSE(mayAsk());

    // Turning it off asks nothing.
    model->setImportant(reminder, false);
    EXPECT_FALSE(mayAsk());
    // Lets the first change finish before the second is sent, so the two cannot overlap.
    settle();
    // Turning it on allows the question before the write is handed over (the flag is set at once).
    model->setImportant(reminder, true);
    // There is no waiting between the call and this check on purpose: it holds only if
    // setImportant sets the flag before it returns.
    EXPECT_TRUE(mayAsk());
    // The list is tested for emptiness first because the predicate runs repeatedly while the list
    // may be changing, and index 0 must exist.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return !model->reminders().empty() && model->reminders()[0].level == ReminderLevel::alarm; }));
    EXPECT_EQ(stored(item.id)[0].level, ReminderLevel::alarm);
}

TEST_F(RemindersSectionTest, SnoozeAgainIsOfferedWhileARecordOfTheItemIsFired) {
    const Item item = makeItem(QStringLiteral("A"), ItemKind::task, berlinTiming(3, 10, 9));
    RemindersSectionModel model(model_.get(), item.id, item.timing, std::nullopt, clock());
    ReminderAlertStatus fired;
    // This id belongs to no stored reminder, so the answer can depend only on the status's item
    // and state.
    fired.reminderId = EntityID::generate(*now_);
    fired.itemId = item.id;
    fired.state = AlertState::fired;
    ReminderAlertStatus other = fired;
    other.itemId = EntityID::generate(*now_);
    model.applyStatuses({other});
    EXPECT_FALSE(model.canSnoozeAgain());
    model.applyStatuses({other, fired});
    EXPECT_TRUE(model.canSnoozeAgain());
    fired.state = AlertState::armed;
    // Each applyStatuses call replaces the previous list. The fired record from the call before no
    // longer counts, and the armed one does not qualify.
    model.applyStatuses({fired});
    EXPECT_FALSE(model.canSnoozeAgain());
}

TEST_F(RemindersSectionTest, UndecidedFollowsThePermissionOfTheStatusChannel) {
    const Item item = makeItem(QStringLiteral("A"), ItemKind::task, berlinTiming(3, 10, 9));
    RemindersSectionModel model(model_.get(), item.id, item.timing, std::nullopt, clock());
    ReminderAlertStatus status;
    status.state = AlertState::noPermission;
    status.channel = QStringLiteral("notification");
    // Without an engine: never undecided, so the row offers the settings.
    EXPECT_FALSE(model.undecided(status));

    centre.authorization = NotificationCentre::Authorization::notDetermined;
    model_->attachNotifications(centre);
    // The engine learns the centre's authorization through this refresh, so it is awaited before
    // the model is asked, and again after the authorization changes below.
    testsupport::await(model_->engine()->refreshPermissions());
    EXPECT_TRUE(model.undecided(status));
    // A reminder that has no status yet is judged by the notification permission.
    EXPECT_TRUE(model.undecided(std::nullopt));
    // The alarm channel asks the alarm permission, which this computer never leaves undecided.
    status.channel = QStringLiteral("alarm");
    EXPECT_FALSE(model.undecided(status));

    centre.authorization = NotificationCentre::Authorization::denied;
    testsupport::await(model_->engine()->refreshPermissions());
    status.channel = QStringLiteral("notification");
    // A refusal is a decision too, so denied gives the same answer as having no engine.
    EXPECT_FALSE(model.undecided(status));
}

// The editor's reminders section is there for an entry without any reminder, in the inspector and in the sheet
// alike: its header and "Добавить напоминание" show, and a reminder added there is stored.
// The entry form with its reminders section (a reminder in it) reads in both schemes, its controls stand out.
TEST_F(RemindersSectionTest, TheSectionReadsInBothSchemes) {
    QSettings defaults(sandbox_.root() + QStringLiteral("/velmora.conf"), QSettings::IniFormat);
    // Must come before any editor view is built, since the view looks up its sections when it is
    // made.
    provideAlarmSections({&defaults, nullptr, nullptr, clock()});
    const Item item = makeItem(QStringLiteral("Позвонить"), ItemKind::reminder, berlinTiming(3, 10, 9));
    testsupport::inBothSchemes([&] {
        // The view is built inside the callback so that each scheme gets a new one, painted
        // entirely in its colours. The last argument selects the inspector form rather than the
        // sheet.
        ItemEditorView view(new ItemEditorModel(model_.get(), Occurrence(item), true));
        view.resize(480, 900);
        view.show();
        settle();
        auto* section = view.findChild<RemindersSection*>(QStringLiteral("remindersSection"));
        // An ASSERT inside this lambda leaves only the lambda, not the test; it keeps the next
        // line from using a null section.
        ASSERT_NE(section, nullptr);
        testsupport::expectNothingFaint(section);
    });
}

TEST_F(RemindersSectionTest, AnEntryWithoutRemindersGetsOneFromTheEditorsSection) {
    QSettings defaults(sandbox_.root() + QStringLiteral("/velmora.conf"), QSettings::IniFormat);
    provideAlarmSections({&defaults, nullptr, nullptr, clock()});
    for (const bool inspector : {true, false}) {
        SCOPED_TRACE(inspector ? "inspector" : "sheet");
        // Each pass makes its own item, so the reminder added in the inspector pass cannot satisfy
        // the count in the sheet pass. The timing is needed for the menu to offer offsets.
        const Item item = makeItem(inspector ? QStringLiteral("Позвонить") : QStringLiteral("Купить"), ItemKind::note,
                                   berlinTiming(3, 10, 9));
        ASSERT_TRUE(store_->reminders(item.id).empty());
        ItemEditorView view(new ItemEditorModel(model_.get(), Occurrence(item), inspector));
        view.resize(480, 900);
        view.show();
        settle();
        auto* section = view.findChild<RemindersSection*>(QStringLiteral("remindersSection"));
        ASSERT_NE(section, nullptr);
        EXPECT_TRUE(section->isVisible());
        QToolButton* add = section->addMenu();
        EXPECT_TRUE(add->isVisible());
        EXPECT_EQ(add->text(), QStringLiteral("Добавить напоминание"));
        QStringList offered;
        for (QAction* action : add->menu()->actions()) offered << action->text();
        ASSERT_TRUE(offered.contains(QStringLiteral("Точная дата и время…"))) << offered.join(u'|').toStdString();
        // The exact date entry accounts for one action, so anything beyond it must be an offset.
        EXPECT_GT(offered.size(), 1) << "a dated entry is offered the times before its start";
        // The first action has to be an offset, which is stored at once. The exact date entry
        // would only open a picker and the wait below would run out.
        add->menu()->actions().first()->trigger();
        ASSERT_TRUE(testsupport::waitUntil([&] { return store_->reminders(item.id).size() == 1u; }));
        settle();
        EXPECT_TRUE(section->isVisible());
    }
    // The slot is filled through a static call and outlives this test, so it is emptied again for
    // whatever runs next.
    ItemEditorSections::provide(ItemEditorSlot::reminders, {});
}

}  // namespace
}  // namespace tavlin

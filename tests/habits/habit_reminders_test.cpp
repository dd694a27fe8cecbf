/*
 * Checks how reminder times on habits turn into notification requests, and how the pending
 * requests are kept in step with the habits. The planning tests hand HabitReminderPlan a set of
 * data, a day, an instant and a calendar, and compare the list it returns. The later tests put
 * HabitReminders on a fake notification centre with a clock the test controls. There, start
 * follows a store and its effects are awaited with eventually, while reconcile runs one pass on
 * given data and is checked straight after the call.
 */
#include "habits/habit_reminders.h"
#include "habits_fixture.h"
#include "support/fake_notification_centre.h"
#include "support/fixed_calendars.h"

namespace tavlin {
namespace {

using testsupport::berlinInstant;
using testsupport::berlinTime;
using testsupport::eventually;
using testsupport::FakeNotificationCentre;
using testsupport::makeHabit;

// The weekly case depends on this weekday: seven days from here run to Thursday 12 March, so they
// hold one Monday and one Thursday.
const LocalDate kRemindersFriday{2026, 3, 6};
using Authorization = NotificationCentre::Authorization;

// Times are a comma-separated list of HH:MM wall times; an empty string means no reminders. The
// default start lies long before the planned days of 2026, so it removes none of them.
Habit reminded(const QString& title, const QString& times, LocalDate start = LocalDate{2026, 1, 1}) {
    Habit habit = makeHabit(title, HabitKind::habit, start);
    habit.remindAt = times;
    return habit;
}

QStringList identifiers(const std::vector<NotificationRequest>& requests) {
    QStringList out;
    for (const auto& r : requests) out << r.identifier;
    return out;
}

class HabitReminderPlanning : public testsupport::LanguageFixture {
protected:
    const Calendar berlin = testsupport::berlin();
    // Between the two times most cases use: today's 07:30 is already past and 21:00 is still
    // ahead.
    const Instant noon = berlinInstant(2026, 3, 6, 12, 0);
};

TEST_F(HabitReminderPlanning, RequestCountsByHabit) {
    const Habit daily = reminded(QStringLiteral("Зарядка"), QStringLiteral("07:30,21:00"));
    Habit archived = daily;
    archived.id = EntityID::generate(Instant{});
    archived.archived = true;
    Habit quit = reminded(QStringLiteral("Без сахара"), QStringLiteral("09:00"));
    quit.kind = HabitKind::quit;
    const Habit silent = reminded(QStringLiteral("Вода"), QString());
    // Starts on Monday 9 March, which leaves the 9th, 10th, 11th and 12th inside the window: four
    // requests.
    const Habit later = reminded(QStringLiteral("С понедельника"), QStringLiteral("08:00"), kRemindersFriday.plus(3));
    // Day 1 is 6 February, so today is day 29 and 7 March is day 30.
    Habit challenge = reminded(QStringLiteral("Марафон"), QStringLiteral("08:00"), kRemindersFriday.plus(-28));
    challenge.kind = HabitKind::challenge;
    challenge.lengthDays = 30;  // its last day is tomorrow
    Habit weekly = reminded(QStringLiteral("Бассейн"), QStringLiteral("18:00"));
    weekly.rrule = QStringLiteral("FREQ=WEEKLY;BYDAY=MO,TH");

    struct Case {
        const char* name;
        Habit habit;
        size_t count;
    };
    // The window is today and the six days after it. Two times on seven days make 14, less today's
    // 07:30, gives 13.
    const Case cases[] = {
        {"daily, noon: today's 7:30 is past", daily, 13},
        {"archived", archived, 0},
        {"habit to quit", quit, 0},
        {"no reminder times", silent, 0},
        {"starts in three days", later, 4},
        {"challenge ends tomorrow: today's 8:00 past, tomorrow's left", challenge, 1},
        {"mondays and thursdays", weekly, 2},
    };
    // Each case gets data holding its one habit, so no other habit adds to the count and the limit
    // of 40 stays out of reach.
    for (const Case& c : cases) {
        HabitData data;
        data.habits = {c.habit};
        EXPECT_EQ(HabitReminderPlan::requests(data, kRemindersFriday, noon, berlin).size(), c.count) << c.name;
    }
    // Done today: nothing more today.
    HabitData done;
    done.habits = {daily};
    // One completion meets the target of a once-a-day habit, so tonight's 21:00 goes too: 13 less
    // 1 is 12, two for each of the six later days.
    done.logs[daily.id][kRemindersFriday] = testsupport::makeLog(daily, kRemindersFriday, 1);
    const auto requests = HabitReminderPlan::requests(done, kRemindersFriday, noon, berlin);
    EXPECT_EQ(requests.size(), 12u);
    EXPECT_FALSE(
        identifiers(requests).contains(HabitReminderPlan::identifier(daily.id, kRemindersFriday, ClockTime(21, 0))));
    // A time equal to now is past.
    HabitData exact;
    exact.habits = {reminded(QStringLiteral("x"), QStringLiteral("12:00"))};
    // Seven days at 12:00, less today's, which falls exactly on now.
    EXPECT_EQ(HabitReminderPlan::requests(exact, kRemindersFriday, noon, berlin).size(), 6u);
}

TEST_F(HabitReminderPlanning, RequestShape) {
    // The ampersand must come through to the title as it is, without escaping.
    Habit habit = reminded(QStringLiteral("Зарядка & бег"), QStringLiteral("21:00"));
    HabitData data;
    data.habits = {habit};
    auto requests = HabitReminderPlan::requests(data, kRemindersFriday, noon, berlin);
    ASSERT_EQ(requests.size(), 7u);
    const NotificationRequest& first = requests.front();
    // The identifier joins the prefix, the habit's id, the ISO date and the time without its
    // colon. Passes match pending requests by it, so a change of format would orphan those already
    // placed.
    EXPECT_EQ(first.identifier,
              QStringLiteral("tavlin.habit.") + habit.id.string() + QStringLiteral(".2026-03-06.2100"));
    EXPECT_EQ(first.content.title, QStringLiteral("Зарядка & бег"));
    EXPECT_EQ(first.content.body, QStringLiteral("Привычка"));
    EXPECT_EQ(first.content.threadIdentifier, QStringLiteral("habits"));
    EXPECT_TRUE(first.content.sound);
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ(first.content.userInfo, (QJsonObject{{QStringLiteral("habit_id"), habit.id.string()}}));
    EXPECT_FALSE(first.trigger.repeats());
    EXPECT_EQ(first.trigger.fireAt, berlinTime(2026, 3, 6, 21, 0));
    EXPECT_EQ(first.trigger.timeZone, QStringLiteral("Europe/Berlin"));

    // With a duration set, the body becomes the name of the kind followed by the minutes; before,
    // it was the name alone.
    habit.minutes = 15;
    habit.kind = HabitKind::challenge;
    data.habits = {habit};
    EXPECT_EQ(HabitReminderPlan::requests(data, kRemindersFriday, noon, berlin).front().content.body,
              QStringLiteral("Марафон · 15 мин"));
    // The same data planned again gives an English body, so the language is read when the plan is
    // made.
    choose(AppLanguage::en);
    EXPECT_EQ(HabitReminderPlan::requests(data, kRemindersFriday, noon, berlin).front().content.body,
              QStringLiteral("Challenge · 15 min"));
}

TEST_F(HabitReminderPlanning, ATimeTheClocksSkipFiresWhenTheyJumpAndKeepsItsIdentifier) {
    // The start is set back to 2025 because the helper's default, 1 January 2026, would leave
    // nothing due in this window.
    const Habit habit = reminded(QStringLiteral("Ночь"), QStringLiteral("02:30"), LocalDate{2025, 1, 1});
    HabitData data;
    data.habits = {habit};
    const LocalDate springForward{2025, 3, 30};
    // Midnight is still winter time, two hours before the clocks jump from 02:00 to 03:00, so the
    // first night's reminder is ahead of now.
    const auto requests = HabitReminderPlan::requests(data, springForward, berlinInstant(2025, 3, 30, 0, 0), berlin);
    ASSERT_EQ(requests.size(), 7u);
    // The identifier keeps the 02:30 the habit asks for, not the 03:00 at which it fires.
    EXPECT_EQ(requests[0].identifier,
              QStringLiteral("tavlin.habit.") + habit.id.string() + QStringLiteral(".2025-03-30.0230"));
    // The reminder moves to the moment of the jump, 01:00 UTC, and not half an hour past it to
    // 03:30.
    EXPECT_EQ(requests[0].trigger.fireAt, QDateTime(QDate(2025, 3, 30), QTime(1, 0), Qt::UTC));  // 03:00 CEST
    EXPECT_EQ(requests[0].trigger.fireAt.toTimeZone(QTimeZone("Europe/Berlin")).time(), QTime(3, 0));
    // Only the skipped night is shifted; the next day is back at 02:30.
    EXPECT_EQ(requests[1].trigger.fireAt.toTimeZone(QTimeZone("Europe/Berlin")).time(), QTime(2, 30));
}

TEST_F(HabitReminderPlanning, TheFortyEarliestRemainAndTheEarlierHabitWinsATie) {
    HabitData data;
    for (int i = 0; i < 3; ++i) {
        Habit h = reminded(QStringLiteral("Привычка %1").arg(i), QStringLiteral("13:00,14:00"));
        // Requests for the same moment are ranked by this order, so habit 0 comes before 1 and 2.
        h.sort = i;
        data.habits.push_back(h);
    }
    // 3 habits × 2 times × 7 days = 42 candidates; the cut falls inside the last day's 14:00 tie.
    const auto requests = HabitReminderPlan::requests(data, kRemindersFriday, noon, berlin);
    // The first six days give 36 requests and the last day's 13:00 gives 37 to 39. Place 40 goes
    // to habit 0 at 14:00, and habits 1 and 2 lose theirs.
    ASSERT_EQ(requests.size(), 40u);
    const LocalDate last = kRemindersFriday.plus(6);
    const QStringList ids = identifiers(requests);
    EXPECT_TRUE(ids.contains(HabitReminderPlan::identifier(data.habits[0].id, last, ClockTime(14, 0))));
    EXPECT_FALSE(ids.contains(HabitReminderPlan::identifier(data.habits[1].id, last, ClockTime(14, 0))));
    EXPECT_FALSE(ids.contains(HabitReminderPlan::identifier(data.habits[2].id, last, ClockTime(14, 0))));
    // The list itself must be in firing order, beyond holding the right forty.
    for (size_t i = 1; i < requests.size(); ++i) EXPECT_LE(requests[i - 1].trigger.fireAt, requests[i].trigger.fireAt);
}

class HabitRemindersOnTheCentre : public testsupport::HabitsFixture {
protected:
    // A member of the fixture, so it outlives any HabitReminders built on it in a test body.
    FakeNotificationCentre centre_;
    // The content is empty because only the identifier tells whose request it is. With the habit
    // prefix the same helper makes a leftover of a habit that no longer exists.
    NotificationRequest foreign(const QString& id) {
        return {id, {}, NotificationTrigger::once(berlinTime(2026, 3, 7, 9, 0), QStringLiteral("Europe/Berlin"))};
    }
};

TEST_F(HabitRemindersOnTheCentre, FollowsTheStoreAndLeavesForeignRequestsAlone) {
    centre_.add(foreign(QStringLiteral("tavlin.signal.abc")));
    centre_.add(foreign(QStringLiteral("tavlin.carplay.x")));
    // Has the habit prefix but no habit behind it, so the first pass must remove it; if it stayed,
    // the count below would be 14.
    centre_.add(foreign(QStringLiteral("tavlin.habit.gone.2026-03-07.0900")));
    const Habit habit = save(reminded(QStringLiteral("Зарядка"), QStringLiteral("07:30,21:00")));
    HabitReminders reminders(centre_, clock_);
    reminders.start(*store_);
    auto habitIds = [&] {
        QStringList ids;
        for (const auto& id : centre_.pendingIdentifiers())
            if (id.startsWith(HabitReminderPlan::prefix)) ids << id;
        return ids;
    };
    // The 13 also rests on the fixture's clock standing on 6 March, between 07:30 and 21:00.
    ASSERT_TRUE(eventually([&] { return habitIds().size() == 13; }));
    EXPECT_TRUE(centre_.pending(QStringLiteral("tavlin.signal.abc")));
    EXPECT_TRUE(centre_.pending(QStringLiteral("tavlin.carplay.x")));
    const QString tonight = HabitReminderPlan::identifier(habit.id, kRemindersFriday, ClockTime(21, 0));

    // Renaming keeps the pending requests as they are.
    Habit renamed = habit;
    renamed.title = QStringLiteral("Утренняя зарядка");
    store_->saveHabit(renamed);
    // The rename leaves nothing to wait for. The log that follows does: the fall from 13 to 12
    // shows that a pass has run since, and an unchanged count of adds shows that it placed nothing
    // anew.
    const int addsBefore = centre_.adds;
    store_->updateHabitLog(habit.id, kRemindersFriday, [](HabitLog& log) { log.count = 1; });  // done today
    ASSERT_TRUE(eventually([&] { return habitIds().size() == 12; }));
    EXPECT_FALSE(centre_.pending(tonight));
    EXPECT_EQ(centre_.adds, addsBefore);
    EXPECT_EQ(centre_.pending(HabitReminderPlan::identifier(habit.id, kRemindersFriday.plus(1), ClockTime(7, 30)))
                  ->content.title,
              QStringLiteral("Зарядка"));

    // A second start is ignored.
    TavlinStore other = TavlinStore::inMemory([] { return Instant{}; });
    reminders.start(other);
    // Archiving removes them all; the foreign ones stay.
    renamed.archived = true;
    store_->saveHabit(renamed);
    ASSERT_TRUE(eventually([&] { return habitIds().isEmpty(); }));
    // Compared as an ordered list: the two foreign requests remain in the order they were added.
    EXPECT_EQ(centre_.pendingIdentifiers(),
              (QStringList{QStringLiteral("tavlin.signal.abc"), QStringLiteral("tavlin.carplay.x")}));
}

TEST_F(HabitRemindersOnTheCentre, WithoutPermissionNothingIsAddedOrRemoved) {
    for (const Authorization status : {Authorization::denied, Authorization::notDetermined}) {
        FakeNotificationCentre centre;
        // A leftover that a pass with permission would remove, so its survival shows that removals
        // are held back as well as adds.
        centre.add(foreign(QStringLiteral("tavlin.habit.old.2026-03-06.2000")));
        centre.authorization = status;
        const Habit habit = reminded(QStringLiteral("Зарядка"), QStringLiteral("21:00"));
        HabitData data;
        data.habits = {habit};
        HabitReminders reminders(centre, clock_);
        // One pass called directly, with no store to follow. With permission it would place seven
        // requests for this habit.
        reminders.reconcile(data, kRemindersFriday, berlinInstant(2026, 3, 6, 12, 0));
        EXPECT_EQ(centre.pendingIdentifiers(), QStringList{QStringLiteral("tavlin.habit.old.2026-03-06.2000")});
        EXPECT_EQ(centre.prompts, 0);  // never asks
    }
}

TEST_F(HabitRemindersOnTheCentre, AFailedAddIsRetriedByTheNextPass) {
    const Habit habit = reminded(QStringLiteral("Зарядка"), QStringLiteral("21:00"));
    HabitData data;
    data.habits = {habit};
    HabitReminders reminders(centre_, clock_);
    centre_.failAdds = NotificationError::failed(QStringLiteral("bus down"));
    reminders.reconcile(data, kRemindersFriday, berlinInstant(2026, 3, 6, 12, 0));
    EXPECT_TRUE(centre_.pendingIdentifiers().isEmpty());
    centre_.failAdds.reset();
    // The same arguments again: a request whose add failed must not count as placed, or this pass
    // would find nothing to do.
    reminders.reconcile(data, kRemindersFriday, berlinInstant(2026, 3, 6, 12, 0));
    EXPECT_EQ(centre_.pendingIdentifiers().size(), 7);
}

TEST_F(HabitRemindersOnTheCentre, ANewDayIsPlannedAtTheNextCheck) {
    const Habit habit = save(reminded(QStringLiteral("Зарядка"), QStringLiteral("21:00")));
    // Set before start, so that the first pass already sees 21:00 as past and plans only the six
    // later days.
    clock_.setWallClock(berlinTime(2026, 3, 6, 23, 58));
    HabitReminders reminders(centre_, clock_);
    reminders.start(*store_);
    ASSERT_TRUE(eventually([&] { return centre_.pendingIdentifiers().size() == 6; }));  // tonight's is past
    EXPECT_EQ(reminders.day(), kRemindersFriday);
    // 23:58 plus five minutes is 00:03 on 7 March.
    clock_.advance(std::chrono::minutes(5));  // past midnight, and the 300 s check
    // The day has moved on as soon as advance returns, while the requests that follow from it are
    // awaited.
    EXPECT_EQ(reminders.day(), kRemindersFriday.plus(1));
    // The new window runs from 7 to 13 March. Six of its requests are already pending and only the
    // 13th is added, so waiting for that one makes the count of seven below final.
    ASSERT_TRUE(eventually([&] {
        return centre_.pending(HabitReminderPlan::identifier(habit.id, kRemindersFriday.plus(7), ClockTime(21, 0))) !=
               nullptr;
    }));
    EXPECT_EQ(centre_.pendingIdentifiers().size(), 7);
}

}  // namespace
}  // namespace tavlin

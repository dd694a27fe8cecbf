/*
 * Checks how planned signals become notification requests, and how those requests are listed,
 * cancelled and refused. Signals go through a real scheduler into a fake centre, whose permission,
 * prompt answers and failures the tests set directly. Some tests only build a request; others
 * schedule it and read it back from the centre, so the identifier and trigger must hold enough to
 * rebuild the signal. The permission test is one sequence in which each step starts from the state
 * the previous one left.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include "app/notification_scheduler.h"
#include "language_fixture.h"
#include "qt_environment.h"
#include "support/await.h"
#include "support/fake_notification_centre.h"
#include "support/fixed_calendars.h"

namespace tavlin {
namespace {

using testsupport::FakeNotificationCentre;

// The text must be a well-formed UUID, since the result is dereferenced unchecked.
EntityID id(const char* text) {
    return *EntityID::fromString(QString::fromLatin1(text));
}

PlannedSignal reminderSignal(const QString& title, ReminderLevel level, const ItemTiming& timing, Instant at) {
    // Written in upper case on purpose: the thread and the item_id expected in Contents are lower
    // case, so the request must normalise it.
    const EntityID item = id("0190A1B2-C3D4-7E5F-8A9B-0C1D2E3F4A5B");
    return PlannedSignal{EntityID::nameBased(title),
                         SignalChannel::notification,
                         level,
                         SignalSchedule::once(at),
                         SignalSource::reminder({EntityID::nameBased("r"), item, title, timing, std::nullopt}),
                         0};
}
PlannedSignal reviewSignal() {
    return PlannedSignal{EntityID::nameBased("review"),           SignalChannel::notification, ReminderLevel::notify,
                         SignalSchedule::daily(ClockTime(21, 0)), SignalSource::inboxReview(), 0};
}

// Member order matters: the scheduler is given the centre and the defaults, so both are built
// before it and destroyed after it. The settings file lies in a temporary directory, so each test
// starts without the permission flag that Authorisation sets.
class NotificationSchedulerTest : public testsupport::LanguageFixture {
protected:
    QTemporaryDir dir_;
    QSettings defaults_{dir_.filePath("defaults.ini"), QSettings::IniFormat};
    FakeNotificationCentre centre_;
    // The last function stands in for the timing text. It returns nothing for an item without
    // timing, and the body must then lose the separator too: an alarm reads "Важно · when" with
    // timing and "Важно" without.
    NotificationScheduler scheduler_{centre_, defaults_, [] { return testsupport::berlin(); },
                                     [](const ItemTiming& t) -> std::optional<QString> {
                                         if (t.isNone()) return std::nullopt;
                                         return QStringLiteral("when");
                                     }};
};

TEST_F(NotificationSchedulerTest, Contents) {
    const Instant at = testsupport::utcInstant(2025, 3, 10, 9, 0, 30.75);
    struct Case {
        const char* what;
        PlannedSignal signal;
        NotificationContent expected;
    };
    const QJsonObject itemInfo{{"item_id", "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b"}};
    const QString thread = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
    // The English checks below pick rows 0 and 1 by index, so a row added at the front would shift
    // them.
    const Case cases[] = {
        {"empty title, notify, no timing",
         reminderSignal("", ReminderLevel::notify, ItemTiming::none(), at),
         {"Напоминание", "", true, thread, itemInfo}},
        {"alarm on a timed item",
         reminderSignal("Call", ReminderLevel::alarm, ItemTiming::at(at, "Europe/Berlin"), at),
         {"Call", "Важно · when", true, thread, itemInfo}},
        {"alarm without timing",
         reminderSignal("Call", ReminderLevel::alarm, ItemTiming::none(), at),
         {"Call", "Важно", true, thread, itemInfo}},
        {"inbox review",
         reviewSignal(),
         {"Пора разобрать входящие", "Решите, что делать с записями за день", true, "inbox_review",
          QJsonObject{{"route", "inbox_review"}}}},
    };
    for (const auto& c : cases) EXPECT_EQ(scheduler_.request(c.signal).content, c.expected) << c.what;
    // The same signals are requested again: the language is read when a request is built, not when
    // the signal was planned. The word "when" stays because the fixture's function ignores the
    // language.
    choose(AppLanguage::en);
    EXPECT_EQ(scheduler_.request(cases[0].signal).content.title, "Reminder");
    EXPECT_EQ(scheduler_.request(cases[1].signal).content.body, "Important · when");
}

TEST_F(NotificationSchedulerTest, IdentifiersAndTriggers) {
    // The fraction is deliberate. The trigger holds whole seconds, so 9:00:30.75 fires at 9:00:30,
    // and the listed date is the floor of the planned one. Planned and listed dates may therefore
    // differ by less than a second.
    const Instant at = testsupport::utcInstant(2025, 3, 10, 9, 0, 30.75);
    const PlannedSignal once = reminderSignal("A", ReminderLevel::notify, ItemTiming::none(), at);
    const NotificationRequest request = scheduler_.request(once);
    EXPECT_EQ(request.identifier, "tavlin.signal." + once.id.string());
    EXPECT_EQ(request.identifier, request.identifier.toLower());
    EXPECT_EQ(request.trigger.kind, NotificationTrigger::Kind::once);
    EXPECT_EQ(request.trigger.fireAt, QDateTime(QDate(2025, 3, 10), QTime(9, 0, 30), Qt::UTC));
    EXPECT_EQ(request.trigger.timeZone, "Europe/Berlin");
    EXPECT_EQ(scheduler_.request(reviewSignal()).trigger, NotificationTrigger::daily(21, 0));

    testsupport::await(scheduler_.schedule(once));
    const auto listed = testsupport::await(scheduler_.currentSignals());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, once.id);
    EXPECT_FALSE(listed[0].isActive);
    EXPECT_EQ(listed[0].fireDate, Instant::fromUnixSeconds(std::floor(at.unixSeconds())));
}

// Requests of other features, and identifiers that are no UUID, are not ours; an upper-case identifier
// is, and is removed under the identifier the centre lists.
TEST_F(NotificationSchedulerTest, ListsAndCancelsOnlyItsOwn) {
    const EntityID mine = EntityID::nameBased("mine");
    // Puts requests straight into the centre, bypassing the scheduler, so that identifiers it
    // would not write itself can be tried.
    const auto add = [&](const QString& identifier) {
        centre_.add({identifier, {}, NotificationTrigger::daily(8, 0)});
    };
    add("tavlin.habit." + mine.string());
    add("tavlin.carplay." + mine.string());
    add("tavlin.signal.not-a-uuid");
    add("tavlin.signal." + mine.string().toUpper());
    // Of the four requests only the last has both the signal prefix and a readable UUID. Its
    // upper-case form must still parse to the same id.
    const auto listed = testsupport::await(scheduler_.currentSignals());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, mine);
    testsupport::await(scheduler_.cancel(mine));
    EXPECT_EQ(
        centre_.pendingIdentifiers(),
        (QStringList{"tavlin.habit." + mine.string(), "tavlin.carplay." + mine.string(), "tavlin.signal.not-a-uuid"}));
    // Cancelling an id that the centre does not hold is no error.
    EXPECT_NO_THROW(testsupport::await(scheduler_.cancel(EntityID::nameBased("absent"))));
}

TEST_F(NotificationSchedulerTest, Authorisation) {
    using A = NotificationCentre::Authorization;
    // Turns each result of authorize() into a string, so that success, a refusal and a failure
    // with its message can be compared alike.
    const auto outcome = [&]() -> QString {
        try {
            testsupport::await(scheduler_.authorize());
            return "ok";
        } catch (const SchedulerError& e) {
            return e.kind() == SchedulerError::Case::noPermission ? "noPermission" : "failed: " + e.message();
        }
    };
    centre_.authorization = A::authorized;
    EXPECT_EQ(outcome(), "ok");
    centre_.authorization = A::denied;
    EXPECT_EQ(outcome(), "noPermission");
    // Undetermined permission alone does not lead to a prompt: without the may_ask flag the call
    // ends as noPermission and the prompt count stays 0.
    centre_.authorization = A::notDetermined;
    EXPECT_EQ(outcome(), "noPermission") << "may not ask yet";
    EXPECT_EQ(centre_.prompts, 0);
    EXPECT_EQ(testsupport::await(scheduler_.authorization()), PermissionState::notDetermined);

    // Set after the scheduler was built and still effective, so the flag has to be read at the
    // time of the call.
    defaults_.setValue("tavlin.alerts.may_ask", true);
    centre_.promptFailure = "no window";
    EXPECT_EQ(outcome(), "failed: no window");
    centre_.promptFailure.reset();
    centre_.promptAnswer = false;
    EXPECT_EQ(outcome(), "noPermission");
    // Two calls reached the prompt, but the fake counts only the one that was answered, not the
    // one that failed.
    EXPECT_EQ(centre_.prompts, 1);
    // Back to undetermined so that the next call asks again. The test does not set the permission
    // after that; the accepted prompt alone must make it allowed.
    centre_.authorization = A::notDetermined;
    centre_.promptAnswer = true;
    EXPECT_EQ(outcome(), "ok");
    EXPECT_EQ(testsupport::await(scheduler_.authorization()), PermissionState::allowed);

    // schedule() checks permission itself, so a caller that skipped authorize() still gets
    // noPermission. If nothing is thrown, ADD_FAILURE fails the test.
    centre_.authorization = A::denied;
    try {
        testsupport::await(scheduler_.schedule(reviewSignal()));
        ADD_FAILURE() << "scheduled while denied";
    } catch (const SchedulerError& e) {
        EXPECT_EQ(e.kind(), SchedulerError::Case::noPermission);
    }
    centre_.authorization = A::authorized;
    // With permission given, an error from the centre reaches the caller as a SchedulerError with
    // the same message.
    centre_.failAdds = NotificationError::failed("disk full");
    try {
        testsupport::await(scheduler_.schedule(reviewSignal()));
        ADD_FAILURE() << "scheduled although the centre failed";
    } catch (const SchedulerError& e) {
        EXPECT_EQ(e, SchedulerError::failed("disk full"));
    }
}

}  // namespace
}  // namespace tavlin

/*
 * Checks the wording of trigger notifications and how they are posted for an event.
 * TriggerText::event turns a trigger into a line of text in a given language, and
 * TriggerNotification::deliver uses such a line as the body of one request per trigger whose event
 * matches. Requests go to a fake centre, where the tests read them back or make additions fail.
 * The returned delivery separates matches, refusals and other failures, and each test checks the
 * parts it is about.
 */
#include "alarms/trigger_notification.h"

#include "app/language_fixture.h"
#include "support/fake_notification_centre.h"
#include "support/fixed_calendars.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tavlin {
namespace {

using testsupport::utcInstant;

const Instant kTriggerNow = utcInstant(2026, 3, 9, 8);

// The ids are derived from n, so the same number gives the same item and trigger in every run. The
// two use different name prefixes and so never share an id, and the trigger points back at its
// item as a stored one would.
ActiveTrigger active(int n, TriggerEvent event, const QString& title, const QString& place = {}) {
    ActiveTrigger a;
    a.item.id = EntityID::nameBased(QStringLiteral("item %1").arg(n));
    a.item.title = title;
    a.trigger.id = EntityID::nameBased(QStringLiteral("trigger %1").arg(n));
    a.trigger.itemId = a.item.id;
    a.trigger.event = event;
    a.trigger.placeName = place;
    return a;
}

class TriggerNotificationTest : public testsupport::LanguageFixture {};

TEST_F(TriggerNotificationTest, TextOfEachEvent) {
    // The place "Дом" is given to every case. The CarPlay texts must leave it out, and the English
    // texts must carry it untranslated.
    const struct {
        TriggerEvent event;
        const char* russian;
        const char* english;
    } cases[] = {
        {TriggerEvent::arrive, "Когда приду: Дом", "When I arrive: Дом"},
        {TriggerEvent::leave, "Когда уйду: Дом", "When I leave: Дом"},
        {TriggerEvent::carplayConnect, "При подключении к CarPlay", "When CarPlay connects"},
        {TriggerEvent::carplayDisconnect, "При отключении от CarPlay", "When CarPlay disconnects"},
    };
    for (const auto& c : cases) {
        const auto trigger = active(1, c.event, {}, QStringLiteral("Дом")).trigger;
        EXPECT_EQ(TriggerText::event(trigger, QStringLiteral("ru")), QString::fromUtf8(c.russian));
        EXPECT_EQ(TriggerText::event(trigger, QStringLiteral("en")), QString::fromUtf8(c.english));
    }
    // A place name is inserted as it is, never read as a placeholder.
    const auto odd = active(1, TriggerEvent::arrive, {}, QStringLiteral("%1 & %2")).trigger;
    // Fails if the finished text goes through another QString::arg pass, which would replace the
    // %1 that came from the place name.
    EXPECT_EQ(TriggerText::event(odd, QStringLiteral("ru")), QStringLiteral("Когда приду: %1 & %2"));
}

TEST_F(TriggerNotificationTest, OneNotificationPerMatchingTrigger) {
    testsupport::FakeNotificationCentre centre;
    const std::vector<ActiveTrigger> list{
        active(1, TriggerEvent::carplayConnect, QStringLiteral("Купить хлеб")),
        active(2, TriggerEvent::carplayDisconnect, QStringLiteral("Забрать сумку")),
        active(3, TriggerEvent::arrive, QStringLiteral("Полить цветы"), QStringLiteral("Дом")),
        active(4, TriggerEvent::carplayConnect, QString()),
    };
    const auto delivery =
        TriggerNotification::deliver(TriggerEvent::carplayConnect, list, centre, kTriggerNow, QStringLiteral("ru"));
    // Triggers 1 and 4 match the event; 2 is the opposite car event and 3 is a place. Trigger 4
    // counts even though its item has no title.
    EXPECT_EQ(delivery.matched, 2);
    EXPECT_TRUE(delivery.failures.isEmpty());
    const auto pending = centre.pendingRequests();
    ASSERT_EQ(pending.size(), 2u);
    const NotificationRequest& first = pending[0].request;
    EXPECT_EQ(first.content.title, QStringLiteral("Купить хлеб"));
    EXPECT_EQ(first.content.body, QStringLiteral("При подключении к CarPlay"));
    EXPECT_TRUE(first.content.sound);
    // The thread is the item's id, not the trigger's, so notifications of several triggers on one
    // item belong together.
    EXPECT_EQ(first.content.threadIdentifier, list[0].item.id.toString().toLower());
    EXPECT_EQ(first.content.userInfo.value(QStringLiteral("item_id")).toString(), list[0].item.id.toString().toLower());
    // The identifier has the trigger's id in lower case and then a second id in upper case, which
    // is new for each request. The character classes accept only that casing.
    const QRegularExpression form(QStringLiteral(
        "^tavlin\\.carplay\\.[0-9a-f-]{36}\\.[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    EXPECT_TRUE(form.match(first.identifier).hasMatch()) << first.identifier.toStdString();
    EXPECT_TRUE(
        first.identifier.startsWith(QStringLiteral("tavlin.carplay.") + list[0].trigger.id.toString().toLower()));
    EXPECT_EQ(pending[1].request.content.title, QString());  // an empty title stays empty
}

TEST_F(TriggerNotificationTest, EveryRunPostsFreshRequests) {
    testsupport::FakeNotificationCentre centre;
    const std::vector<ActiveTrigger> list{active(1, TriggerEvent::carplayDisconnect, QStringLiteral("A"))};
    // Both runs get the same list and the same instant, so the differing identifiers cannot come
    // from the trigger or the time. With equal ones the second request would not stand beside the
    // first.
    TriggerNotification::deliver(TriggerEvent::carplayDisconnect, list, centre, kTriggerNow, QStringLiteral("ru"));
    TriggerNotification::deliver(TriggerEvent::carplayDisconnect, list, centre, kTriggerNow, QStringLiteral("ru"));
    const auto pending = centre.pendingRequests();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_NE(pending[0].request.identifier, pending[1].request.identifier);
}

// Additions refused because notifications are turned off are counted; other failures are listed.
TEST_F(TriggerNotificationTest, FailedAdditionsAreListedAndTheOthersStillPosted) {
    testsupport::FakeNotificationCentre centre;
    // Makes each later addition fail with this error until it is replaced.
    centre.failAdds = NotificationError::notAllowed();
    const std::vector<ActiveTrigger> list{active(1, TriggerEvent::carplayConnect, QStringLiteral("A")),
                                          active(2, TriggerEvent::carplayConnect, QStringLiteral("B"))};
    const auto delivery =
        TriggerNotification::deliver(TriggerEvent::carplayConnect, list, centre, kTriggerNow, QStringLiteral("ru"));
    // Matches are counted whether or not the addition works, so here all 2 are matched, all 2
    // refused and none listed as failures.
    EXPECT_EQ(delivery.matched, 2);
    EXPECT_EQ(delivery.refused, 2);
    EXPECT_TRUE(delivery.failures.isEmpty());
    centre.failAdds = NotificationError::failed(QStringLiteral("bus gone"));
    const auto failed =
        TriggerNotification::deliver(TriggerEvent::carplayConnect, list, centre, kTriggerNow, QStringLiteral("ru"));
    EXPECT_EQ(failed.refused, 0);
    // One entry is kept per failed trigger. Equal messages are not merged, so the length of the
    // list is the number of failures.
    EXPECT_EQ(failed.failures, (QStringList{QStringLiteral("bus gone"), QStringLiteral("bus gone")}));
    const auto none =
        TriggerNotification::deliver(TriggerEvent::arrive, list, centre, kTriggerNow, QStringLiteral("ru"));
    // The centre would still fail any addition, so the empty list shows that nothing was
    // attempted.
    EXPECT_EQ(none.matched, 0);
    EXPECT_TRUE(none.failures.isEmpty());
}

}  // namespace
}  // namespace tavlin

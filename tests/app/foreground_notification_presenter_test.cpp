#include "app/foreground_notification_presenter.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include "support/core_application.h"
#include "support/fake_notification_centre.h"
#include "support/wait_until.h"

namespace tavlin {
namespace {

NotificationRequest request(const QString& thread, const QJsonObject& userInfo) {
    NotificationRequest r;
    r.identifier = QStringLiteral("tavlin.signal.1");
    r.content.title = QStringLiteral("Пора разобрать входящие");
    r.content.threadIdentifier = thread;
    r.content.userInfo = userInfo;
    return r;
}

// Every answer tells the engine; a click on the inbox review opens the review, a click on any other
// notification brings the application to the front.
TEST(ForegroundNotificationPresenter, AnswersTheReviewAndOtherClicks) {
    struct Case {
        const char* what;
        QString thread;
        QJsonObject userInfo;
        QString action;
        bool opensReview;
        bool bringsToFront;
    };
    const QJsonObject reviewRoute{{"route", "inbox_review"}};
    const QJsonObject item{{"item_id", "01a271d6-3a70-757d-983b-48b743048507"}};
    const Case cases[] = {
        {"review clicked, known by its route", QStringLiteral("other"), reviewRoute,
         NotificationResponse::defaultAction, true, false},
        {"review clicked, known by its thread",
         QStringLiteral("inbox_review"),
         {},
         NotificationResponse::defaultAction,
         true,
         false},
        {"review closed", QStringLiteral("inbox_review"), reviewRoute, NotificationResponse::dismissAction, false,
         false},
        {"reminder clicked", QStringLiteral("01a271d6"), item, NotificationResponse::defaultAction, false, true},
        {"reminder closed", QStringLiteral("01a271d6"), item, NotificationResponse::dismissAction, false, false},
        {"route that is not text", QStringLiteral("x"), QJsonObject{{"route", 1}}, NotificationResponse::defaultAction,
         false, true},
        {"another route", QStringLiteral("x"), QJsonObject{{"route", "inbox"}}, NotificationResponse::defaultAction,
         false, true},
    };
    for (const auto& c : cases) {
        ForegroundNotificationPresenter presenter;
        int events = 0;
        int reviews = 0;
        int fronts = 0;
        presenter.onEvent = [&] { ++events; };
        presenter.onBringToFront = [&] { ++fronts; };
        presenter.setOnOpenReview([&] { ++reviews; });
        presenter.didReceive(
            NotificationResponse{QStringLiteral("tavlin.signal.1"), c.action, request(c.thread, c.userInfo).content});
        EXPECT_EQ(events, 1) << c.what;
        EXPECT_EQ(reviews, c.opensReview ? 1 : 0) << c.what;
        EXPECT_EQ(fronts, c.bringsToFront ? 1 : 0) << c.what;
        EXPECT_FALSE(presenter.pendingReview()) << c.what;
    }
}

// A review click before anybody can open it is kept, and opens the review once a handler comes.
TEST(ForegroundNotificationPresenter, AReviewClickWaitsForItsHandler) {
    ForegroundNotificationPresenter presenter;
    const auto review = request(QStringLiteral("inbox_review"), {});
    presenter.didReceive(NotificationResponse{review.identifier, NotificationResponse::defaultAction, review.content});
    EXPECT_TRUE(presenter.pendingReview());
    int reviews = 0;
    presenter.setOnOpenReview([&] { ++reviews; });
    EXPECT_EQ(reviews, 1);
    EXPECT_FALSE(presenter.pendingReview());
    presenter.setOnOpenReview([&] { reviews += 10; });  // nothing pending any more
    EXPECT_EQ(reviews, 1);
}

// Attached to a centre, it follows that centre's deliveries in front and its answers; a later centre
// replaces the earlier one.
TEST(ForegroundNotificationPresenter, FollowsTheAttachedCentre) {
    testsupport::FakeNotificationCentre first;
    testsupport::FakeNotificationCentre second;
    ForegroundNotificationPresenter presenter;
    int events = 0;
    int reviews = 0;
    presenter.onEvent = [&] { ++events; };
    presenter.setOnOpenReview([&] { ++reviews; });
    presenter.attach(first);

    const auto review = request(QStringLiteral("inbox_review"), {});
    first.applicationActive = true;
    first.add(review);
    first.fire(review.identifier);  // shown while the application is in front
    ASSERT_TRUE(testsupport::waitUntil([&] { return events == 1; }));
    first.respond(review);
    ASSERT_TRUE(testsupport::waitUntil([&] { return reviews == 1; }));
    EXPECT_EQ(events, 2);

    presenter.attach(second);
    first.respond(review);
    second.respond(review, NotificationResponse::dismissAction);
    ASSERT_TRUE(testsupport::waitUntil([&] { return events == 3; }));
    testsupport::waitUntil([] { return false; }, 50);  // anything still queued from the first centre arrives
    EXPECT_EQ(events, 3);
    EXPECT_EQ(reviews, 1);
}

}  // namespace
}  // namespace tavlin

#pragma once

#include <QObject>

#include <functional>

#include "platform/notification_centre.h"

namespace tavlin {

// Listens to the notification centre for the whole application: tells the reminder engine of every
// notification shown in front and every answer, turns a click on the inbox-review notification into a
// request to open the review, kept until somebody can open it, and a click on any other notification into
// bringing the application to the front. GUI thread.
class ForegroundNotificationPresenter : public QObject {
    Q_OBJECT
public:
    ForegroundNotificationPresenter() = default;

    // Follows the centre's deliveries in front and its responses (one centre; a later call replaces it).
    void attach(NotificationCentre& centre);

    std::function<void()> onEvent;
    const std::function<void()>& onOpenReview() const { return onOpenReview_; }
    // A review click that found no handler runs the new handler once, at once.
    void setOnOpenReview(std::function<void()> handler);
    bool pendingReview() const { return pendingReview_; }
    // Brings the application to the front: a click on a notification other than the review.
    std::function<void()> onBringToFront;

    void willPresent(const NotificationRequest& request);
    void didReceive(const NotificationResponse& response);

private:
    std::function<void()> onOpenReview_;
    bool pendingReview_ = false;
    QMetaObject::Connection presented_;
    QMetaObject::Connection responded_;
};

}  // namespace tavlin

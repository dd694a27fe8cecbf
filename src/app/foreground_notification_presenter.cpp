/*
 * Receives the notification centre's two signals through queued connections, so the handlers run
 * from the event loop after the emit has returned. Each event is reported through onEvent first; a
 * default click then opens the review or brings the application forward.
 */
#include "app/foreground_notification_presenter.h"

namespace tavlin {

void ForegroundNotificationPresenter::attach(NotificationCentre& centre) {
    // Without these, a second attach would handle each notification twice. On the first call the
    // connections are empty and nothing happens.
    disconnect(presented_);
    disconnect(responded_);
    presented_ = connect(
        &centre, &NotificationCentre::presentedInForeground, this,
        [this](const NotificationRequest& request) { willPresent(request); }, Qt::QueuedConnection);
    responded_ = connect(
        &centre, &NotificationCentre::responded, this,
        [this](const NotificationResponse& response) { didReceive(response); }, Qt::QueuedConnection);
}

void ForegroundNotificationPresenter::setOnOpenReview(std::function<void()> handler) {
    onOpenReview_ = std::move(handler);
    if (pendingReview_ && onOpenReview_) {
        // Cleared before the call, so a handler that sets another one does not run the review
        // twice.
        pendingReview_ = false;
        onOpenReview_();
    }
}

void ForegroundNotificationPresenter::willPresent(const NotificationRequest&) {
    if (onEvent) onEvent();
}

void ForegroundNotificationPresenter::didReceive(const NotificationResponse& response) {
    const auto& content = response.content;
    const QJsonValue route = content.userInfo.value(QStringLiteral("route"));
    const bool review = (route.isString() && route.toString() == QLatin1String("inbox_review")) ||
                        content.threadIdentifier == QLatin1String("inbox_review");
    const bool isDefault = response.actionIdentifier == NotificationResponse::defaultAction;
    if (onEvent) onEvent();
    // Review clicks without a handler share one flag: three of them open the review once.
    if (review && isDefault) {
        if (onOpenReview_)
            onOpenReview_();
        else
            pendingReview_ = true;
    } else if (isDefault && onBringToFront) {
        onBringToFront();
    }
}

}  // namespace tavlin

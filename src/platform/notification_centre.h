#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>
#include <stdexcept>
#include <vector>

namespace tavlin {

// What a notification shows and carries back when the person acts on it.
struct NotificationContent {
    QString title;
    QString body;
    bool sound = false;        // the desktop's default notification sound
    QString threadIdentifier;  // groups related notifications
    QJsonObject userInfo;      // handed back with every response
    bool operator==(const NotificationContent&) const = default;
};

// When a request fires. A once trigger fires at its exact instant; its time zone is kept only so the wall
// time can be shown (a repeated hour on a fall-back day never moves it). A daily trigger fires every day at
// the hour and minute of the machine's zone.
struct NotificationTrigger {
    enum class Kind { once, daily };
    Kind kind = Kind::once;
    QDateTime fireAt;  // once: the instant (UTC, millisecond precision)
    QString timeZone;  // once: the zone its wall time is shown in
    int hour = 0;      // daily
    int minute = 0;    // daily

    static NotificationTrigger once(const QDateTime& at, const QString& timeZone) {
        return {Kind::once, at.toUTC(), timeZone, 0, 0};
    }
    static NotificationTrigger daily(int hour, int minute) { return {Kind::daily, {}, {}, hour, minute}; }
    bool repeats() const { return kind == Kind::daily; }
    bool operator==(const NotificationTrigger&) const = default;
};

// One request the centre holds until it fires (a once trigger) or is removed.
struct NotificationRequest {
    QString identifier;
    NotificationContent content;
    NotificationTrigger trigger;
    bool operator==(const NotificationRequest&) const = default;
};

// A pending request and when it fires next, as far as the centre can tell.
struct PendingNotification {
    NotificationRequest request;
    std::optional<QDateTime> nextFireDate;
};

// The person's answer to a delivered notification.
struct NotificationResponse {
    static inline const QString defaultAction = QStringLiteral("default");  // the notification itself clicked
    static inline const QString dismissAction = QStringLiteral("dismiss");  // closed by the person

    QString requestIdentifier;
    QString actionIdentifier;
    NotificationContent content;
};

// A failure of the centre: adding while notifications are not allowed, or anything else with its text.
class NotificationError : public std::runtime_error {
public:
    enum class Case { notAllowed, failed };
    NotificationError(Case kind, const QString& message)
        : std::runtime_error(message.toStdString()), kind_(kind), message_(message) {}
    static NotificationError notAllowed() { return {Case::notAllowed, QStringLiteral("not allowed")}; }
    static NotificationError failed(const QString& message) { return {Case::failed, message}; }
    Case kind() const { return kind_; }
    const QString& message() const { return message_; }

private:
    Case kind_;
    QString message_;
};

// The desktop's notification centre as the application sees it: the decision whether it may notify, requests
// that fire at a given instant or every day, the list of pending ones, and the person's responses. Features
// keep their requests apart by identifier prefix ("tavlin.signal.", "tavlin.habit.", "tavlin.carplay.") and
// never touch each other's. Lives on the GUI thread.
class NotificationCentre : public QObject {
    Q_OBJECT
public:
    enum class Authorization { notDetermined, denied, authorized };

    using QObject::QObject;
    ~NotificationCentre() override = default;

    virtual Authorization authorizationStatus() const = 0;
    // True when notifications are allowed. Undecided, the person is asked (once; later calls return the stored
    // decision); a centre whose question waits for the person returns false at once and reports the answer
    // through authorizationChanged(). Throws NotificationError when the question cannot be asked.
    virtual QCoro::Task<bool> requestAuthorization() = 0;

    // Adds a request, replacing a pending one with the same identifier. Throws NotificationError: notAllowed
    // when the person refused notifications, failed for anything else (the request is then not pending).
    virtual void add(const NotificationRequest& request) = 0;
    // Every pending request, in the order they were added (a replaced one keeps its place).
    virtual std::vector<PendingNotification> pendingRequests() const = 0;
    // Removes the pending requests with these identifiers; unknown ones are ignored. Delivered notifications
    // stay on screen.
    virtual void removePending(const QStringList& identifiers) = 0;

Q_SIGNALS:
    // A request fired while the application was in front (it is still shown as a banner with its sound).
    void presentedInForeground(const NotificationRequest& request);
    // The person clicked or closed a delivered notification.
    void responded(const NotificationResponse& response);
    // The person answered the question whether the application may notify.
    void authorizationChanged();
};

}  // namespace tavlin

#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QHash>
#include <QSettings>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/notification_centre.h"
#include "platform/wall_clock.h"

namespace tavlin {

// The notification centre on a Linux desktop. Pending requests live in a file of the data folder (rewritten
// atomically on every change) and fire at their exact instant on a wall-clock timer, which is re-armed when
// the clock is set or the machine resumes. Each delivery is a Notify call to org.freedesktop.Notifications
// (asynchronous, with the default action, the desktop entry and the sound hint); the person's click and
// dismissal come back as ActionInvoked and NotificationClosed, accepted only from the name's current owner.
// Requests that fell due while the application was not running are delivered at start when at most 24 hours
// late, otherwise dropped with a log line. The decision whether to notify at all is the application's own,
// asked through the prompt the application installs and kept in the settings.
class DesktopNotificationCentre : public NotificationCentre, protected QDBusContext {
    Q_OBJECT
public:
    // Answers the question whether the application may notify: true for yes. May throw to say it cannot ask.
    using Prompt = std::function<QCoro::Task<bool>()>;

    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");
    // The settings key of the decision: "allowed" or "denied"; absent until the person answered.
    static inline const QString decisionKey = QStringLiteral("tavlin.notifications.decision");
    // How late a request missed while the application was not running may still be delivered.
    static constexpr qint64 lateLimitSeconds = 86400;

    // `file` is the pending list; `zone` the zone of daily triggers; `settings` keeps the decision. Loads the
    // list, delivers or drops what fell due meanwhile and arms the timer.
    DesktopNotificationCentre(QDBusConnection bus, QString file, QSettings* settings, WallClock* clock,
                              QTimeZone zone, QObject* parent = nullptr);
    ~DesktopNotificationCentre() override;

    void setPrompt(Prompt prompt) { prompt_ = std::move(prompt); }
    // Whether the application is in front: a request firing then is also reported as presented in the foreground.
    void setApplicationActive(std::function<bool()> active) { active_ = std::move(active); }
    // The unique bus name of the notification server whose signals are accepted (empty until known).
    const QString& serverOwner() const { return owner_; }

    Authorization authorizationStatus() const override;
    QCoro::Task<bool> requestAuthorization() override;
    void add(const NotificationRequest& request) override;
    std::vector<PendingNotification> pendingRequests() const override;
    void removePending(const QStringList& identifiers) override;

signals:
    // A Notify call was answered (with the server's notification id) or failed; for logs and tests.
    void notifyFinished(const QString& identifier, bool ok);

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Entry {
        NotificationRequest request;
        QDateTime next;  // the next instant it fires
    };

    std::optional<QDateTime> nextDaily(const NotificationTrigger& trigger, const QDateTime& after) const;
    void load();
    void save() const;
    void deliverDue(bool atStart);
    void deliver(const NotificationRequest& request);
    void rearm();
    void setOwner(const QString& owner);

    QDBusConnection bus_;
    QString file_;
    QSettings* settings_;
    WallClock* clock_;
    QTimeZone zone_;
    Prompt prompt_;
    std::function<bool()> active_;
    std::vector<Entry> entries_;
    QHash<uint, NotificationRequest> shown_;  // delivered notifications by the server's id
    QString owner_;
};

}  // namespace tavlin
